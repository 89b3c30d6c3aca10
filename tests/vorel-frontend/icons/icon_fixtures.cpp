/*
 * Builds the files and folders the icon tests read: raw bytes written to disk, images encoded by
 * Qt in memory, small SVG documents, gzip streams, index.theme text, and IconSandbox, a temporary
 * tree with a home folder and a system root. The sandbox computes its icon paths once, in the
 * constructor, from those two folders. Themes and icons added later are written beneath
 * usr_icons() and found through the same paths. Write failures throw, so a test never runs on a
 * half-made fixture.
 */
#include "tests/vorel-frontend/icons/icon_fixtures.h"

#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <stdexcept>

namespace vorel::test {

void write_file(const fs::path& path, const QByteArray& bytes) {
    // Creating the parent folders first lets callers name a file at any depth in a fresh sandbox.
    fs::create_directories(path.parent_path());
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.string());
}

QByteArray image_bytes(const QImage& image, const char* format) {
    // QBuffer writes into bytes, so the encoded image never touches disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        throw std::runtime_error(std::string("cannot write ") + format);
    return bytes;
}

QByteArray png_bytes(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image_bytes(image, "png");
}

void write_png(const fs::path& path, int width, int height, QColor color) {
    write_file(path, png_bytes(width, height, color));
}

// Null and empty differ here. A null width or height leaves the attribute out and sizes the
// rectangle 100, while an empty string writes an empty attribute. The view box is left out when it
// is null or empty.
QByteArray svg_bytes(const QString& width, const QString& height, const QString& view_box,
                     const QString& fill) {
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"");
    if (!width.isNull())
        svg += QStringLiteral(" width=\"%1\"").arg(width);
    if (!height.isNull())
        svg += QStringLiteral(" height=\"%1\"").arg(height);
    if (!view_box.isEmpty())
        svg += QStringLiteral(" viewBox=\"%1\"").arg(view_box);
    svg += QStringLiteral("><rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"%3\"/></svg>")
               .arg(width.isNull() ? QStringLiteral("100") : width,
                    height.isNull() ? QStringLiteral("100") : height, fill);
    return svg.toUtf8();
}

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    // 16 + MAX_WBITS asks zlib for a gzip header and trailer instead of a zlib wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(
        static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size())) + 64), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray index_theme(const std::vector<std::string>& folders, const std::string& inherits) {
    std::string text = "[Icon Theme]\nName=Fixture\n";
    if (!inherits.empty())
        text += "Inherits=" + inherits + "\n";
    text += "Directories=";
    for (const auto& folder : folders)
        text += folder + ",";
    text += "\n\n";
    for (const auto& folder : folders) {
        text += "[" + folder + "]\n";
        if (folder.starts_with("scalable")) {
            text += "Size=48\nMinSize=16\nMaxSize=512\nType=Scalable\n\n";
        } else {
            // The size is the text before the first 'x', so "48x48/apps" gives Size=48.
            text += "Size=" + folder.substr(0, folder.find('x')) + "\nType=Fixed\n\n";
        }
    }
    return QByteArray::fromStdString(text);
}

// QTemporaryDir replaces XXXXXX with a unique name and by default removes the folder when the
// sandbox is destroyed.
IconSandbox::IconSandbox() : dir(QStringLiteral("/tmp/vorel-icons-XXXXXX")) {
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    root = dir.path().toStdString();
    home = root / "home";
    system = root / "system";
    fs::create_directories(home);
    fs::create_directories(system);
    frontend::icons::IconEnvironment env;
    env.home = home.string();
    env.system_root = system;
    paths = frontend::icons::make_icon_paths(env);
}

void IconSandbox::add_theme(const std::string& name, const std::vector<std::string>& folders,
                            const std::string& inherits) {
    write_file(usr_icons() / name / "index.theme", index_theme(folders, inherits));
}

}  // namespace vorel::test
