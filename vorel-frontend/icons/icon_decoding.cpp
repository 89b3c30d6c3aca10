#include "vorel-frontend/icons/icon_decoding.h"

#include <zlib.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "libvorel/file_text.h"
#include "vorel-frontend/icons/image_scaling.h"

namespace vorel::frontend::icons {

namespace fs = std::filesystem;

namespace {

// An .svgz icon is small; a stream inflating beyond this is refused rather than filling memory.
constexpr std::size_t kMaxSvgBytes = 32 * 1024 * 1024;

std::string extension_of(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

std::optional<QByteArray> gunzip(const QByteArray& data) {
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header is required.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    char chunk[64 * 1024];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
        if (static_cast<std::size_t>(out.size()) > kMaxSvgBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR;  // truncated stream
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<RawIcon> load_icon_from_path(const fs::path& path, int size) {
    const std::string ext = extension_of(path);
    if (ext == "png")
        return load_png_icon(path, size);
    if (ext == "svg" || ext == "svgz") {
        const auto bytes = read_svg_bytes(path);
        if (!bytes)
            return std::nullopt;
        return render_svg(*bytes, size);
    }
    return std::nullopt;
}

std::optional<RawIcon> load_png_icon(const fs::path& path, int size) {
    if (size <= 0)
        return std::nullopt;
    // Opened by the regular-file rule: given the path, the image reader would open a FIFO and
    // wait there for good. The reader still streams the file, so its size limit keeps working.
    const std::unique_ptr<QFile> file = open_regular_qfile(path);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get(), QByteArray("png"));
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(kImageAllocationLimitMiB);
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return fit_to_raw_icon(image, QSize(size, size));
}

std::optional<QByteArray> read_svg_bytes(const fs::path& path) {
    std::optional<QByteArray> bytes = read_file_bytes(path);
    if (bytes && extension_of(path) == "svgz")
        return gunzip(*bytes);
    return bytes;
}

void unpremultiply_rgba(std::uint8_t* rgba, std::size_t bytes) {
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        const std::uint8_t a = rgba[i + 3];
        if (a == 0 || a == 255)
            continue;
        const float factor = 255.0f / static_cast<float>(a);
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>(
                std::min(255.0f, static_cast<float>(rgba[i + c]) * factor));
    }
}

std::optional<RawIcon> render_svg(const QByteArray& svg, int size) {
    if (size <= 0)
        return std::nullopt;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return std::nullopt;

    // The drawing is stretched from its declared area onto the square. A declared size of zero
    // or less would mean dividing by zero: such a document counts as declaring none, and its
    // view box (or 100 x 100 user units without one) is the area.
    const QRectF view = renderer.viewBoxF();
    const bool usable = std::isfinite(view.width()) && std::isfinite(view.height()) &&
                        view.width() > 0 && view.height() > 0;
    if (!usable)
        renderer.setViewBox(QRectF(0, 0, 100, 100));

    QImage canvas(size, size, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }

    RawIcon icon;
    icon.width = static_cast<std::uint32_t>(size);
    icon.height = static_cast<std::uint32_t>(size);
    icon.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    const std::size_t row = static_cast<std::size_t>(size) * 4;
    for (int y = 0; y < size; ++y)
        std::copy_n(canvas.constScanLine(y), row, icon.rgba.data() + y * row);
    unpremultiply_rgba(icon.rgba.data(), icon.rgba.size());
    return icon;
}

std::optional<RawIcon> decode_image_data(const QByteArray& data, QSize box) {
    QByteArray copy = data;  // QBuffer needs a non-const array; this shares the bytes
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kImageAllocationLimitMiB);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg" && format != "webp")
        return std::nullopt;
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return fit_to_raw_icon(image, box);
}

}  // namespace vorel::frontend::icons
