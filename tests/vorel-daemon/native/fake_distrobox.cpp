#include "tests/vorel-daemon/native/fake_distrobox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "tests/support/process.h"

namespace vorel::test {

namespace {

QStringList lines_of(const QString& path) {
    QString text = QString::fromStdString(read_file(path));
    // An absent or unreadable file gives no lines, not one line reading "<missing>".
    if (text == QLatin1String("<missing>"))
        return {};
    QStringList lines = text.split('\n');
    // Splitting "a\nb\n" yields "a", "b", "" and the trailing empty piece is dropped, giving two
    // lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

std::string read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

void write_file(const QString& path, const std::string& content) {
    // Parent folders are made first, since opening the file does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QByteArray::fromStdString(content));
}

FakeDistrobox::FakeDistrobox(TempEnv& env)
    : root_(env.root()), state_(env.root() + QStringLiteral("/distrobox")) {
    QDir().mkpath(state_);
    env.set("VOREL_FAKE_DISTROBOX", QFile::encodeName(state_));
    env.set("PATH", QFile::encodeName(path_value()));
}

QString FakeDistrobox::bin_dir() {
    return source_path(QStringLiteral("tests/fixtures/distrobox/bin"));
}

QString FakeDistrobox::path_value() const {
    return QFileInfo(bin_dir()).absoluteFilePath() + QStringLiteral(":/usr/bin:/bin");
}

QString FakeDistrobox::container_dir(const QString& name) const {
    return state_ + QStringLiteral("/containers/") + name;
}

void FakeDistrobox::add_container(const QString& name) {
    RunResult r =
        run(bin_dir() + QStringLiteral("/distrobox"),
            {QStringLiteral("create"), QStringLiteral("--name"), name, QStringLiteral("--image"),
             QStringLiteral("test-image"), QStringLiteral("--yes")});
    ASSERT_TRUE(r.ok()) << r.err.toStdString();
    // Deleting the log here keeps this create call out of what calls() later reports.
    QFile::remove(state_ + QStringLiteral("/calls.log"));
}

void FakeDistrobox::touch_in_container(const QString& name, const QString& file) {
    write_file(container_dir(name) + '/' + file, "");
}

QStringList FakeDistrobox::calls() const {
    return lines_of(state_ + QStringLiteral("/calls.log"));
}

QStringList FakeDistrobox::pm_calls(const QString& container) const {
    return lines_of(container_dir(container) + QStringLiteral("/pm.log"));
}

QString FakeDistrobox::make_package(const QString& file_name,
                                    const PackageContents& contents) const {
    const QString payload =
        root_ + QStringLiteral("/payload-") + QUuid::createUuid().toString(QUuid::Id128);
    std::string info = "name=" + contents.name + "\n";
    for (const auto& flag : contents.flags)
        info += flag + "\n";
    write_file(payload + QStringLiteral("/.PKGINFO"), info);
    for (const auto& [path, content] : contents.files) {
        const QString target = payload + QString::fromStdString(path);
        write_file(target, content);
        const bool executable = std::find(contents.executables.begin(), contents.executables.end(),
                                          path) != contents.executables.end();
        // Qt permission flags are hex nibbles: 0x7755 is owner and user rwx, group and other r-x,
        // i.e. mode 755; 0x6644 likewise gives 644.
        QFile::setPermissions(target, executable ? QFile::Permissions::fromInt(0x7755)
                                                 : QFile::Permissions::fromInt(0x6644));
    }
    const QString packages = root_ + QStringLiteral("/packages");
    QDir().mkpath(packages);
    const QString out = packages + '/' + file_name;
    // With -C and ".", entries are stored relative to the payload, e.g. ./usr/bin/x.
    RunResult r = run(QStringLiteral("tar"), {QStringLiteral("-cf"), out, QStringLiteral("-C"),
                                              payload, QStringLiteral(".")});
    // EXPECT rather than ASSERT, so the payload is still removed and the path returned when tar
    // fails.
    EXPECT_TRUE(r.ok()) << r.err.toStdString();
    QDir(payload).removeRecursively();
    return out;
}

}  // namespace vorel::test
