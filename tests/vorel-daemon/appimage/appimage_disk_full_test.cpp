// The AppImage source on a full file system (a small tmpfs taken up to its last block or inode):
// integrating and updating report the failure, keep the previous record, entry and AppImage whole,
// leave no stray file, and go through once space is freed.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>

#include "tests/support/http_test_server.h"
#include "tests/support/small_tmpfs.h"
#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "tests/vorel-daemon/appimage/appimage_update_stand_ins.h"
#include "vorel-daemon/providers/appimage/appimage.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using daemon::providers::AppImageProvider;

struct Fill {
    const char* name;
    int (*fill)(const fs::path&);
};
const Fill kFills[] = {{"no free blocks", fill_blocks}, {"no free inodes", fill_inodes}};

std::string error_of(const Result<void>& r) {
    return r.ok() ? "ok" : r.error().to_string();
}

// Every file and folder below `dir`, as paths relative to it.
std::set<std::string> tree_of(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        out.insert(fs::relative(entry.path(), dir).string());
    return out;
}

HttpResponse ok_reply(const QByteArray& body) {
    HttpResponse r;
    r.body = body;
    return r;
}

// Every block but 64 KiB taken, so a larger download is cut off partway.
int fill_leaving_64k(const fs::path& dir) {
    const int error = fill_blocks(dir);
    fs::resize_file(dir / "filler", fs::file_size(dir / "filler") - 64 * 1024);
    return error;
}

FakeTree release_tree(const std::string& name, const std::string& version,
                      const std::string& icon) {
    return {
        {"a.desktop", "[Desktop Entry]\nName=" + name + "\nX-AppImage-Version=" + version + "\n"},
        {"a.png", icon}};
}

// The record and the desktop entry of a stem are replaced whole or not at all: with the shared
// data folder full, integrating again fails with the system's reason, the earlier record, entry
// and icons stay as they were (and are still listed), nothing half-written is left, and the same
// integration goes through once the space is back.
TEST(AppImageDiskFull, IntegrationKeepsTheEarlierRecordAndEntry) {
    for (const auto& c : kFills) {
        SCOPED_TRACE(c.name);
        AppImageWorld world;
        const fs::path share = world.home() / ".local/share";
        SmallTmpfs tmpfs(share, "size=64k,nr_inodes=64,mode=0700");
        if (!tmpfs.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.why_not()
                         << "); run as root to test the AppImage source on a full disk";
        AppImageProvider provider;  // made after the world: it reads HOME
        auto process = [&](const fs::path& file) {
            return QCoro::waitFor(provider.process_appimage(file, "Tool"));
        };

        const fs::path file = world.appimages() / "Tool.AppImage";
        world.write_appimage(file, release_tree("Tool One", "1.0", "icon-one"));
        ASSERT_EQ(error_of(process(file)), "ok");
        const fs::path record = world.data() / "Tool.info";
        const fs::path entry = world.applications() / "vorel-appimage-Tool.desktop";
        const std::string record_before = read_file(record);
        const std::string entry_before = read_file(entry);
        ASSERT_NE(record_before.find("NAME=Tool One\nVERSION=1.0\n"), std::string::npos);
        const std::set<std::string> files_before = tree_of(share);

        ASSERT_EQ(c.fill(share), ENOSPC);
        world.write_appimage(file, release_tree("Tool Two", "2.0", "icon-two"));
        const std::string error = error_of(process(file));
        EXPECT_TRUE(error.starts_with("Provider error: ")) << error;
        EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
        EXPECT_EQ(read_file(record), record_before);
        EXPECT_EQ(read_file(entry), entry_before);
        EXPECT_EQ(read_file(world.data() / "icons/Tool.png"), "icon-one");
        auto listed = QCoro::waitFor(provider.list_installed());
        ASSERT_TRUE(listed.ok());
        ASSERT_EQ(listed.value().size(), 1u);
        EXPECT_EQ(listed.value()[0].name, "Tool One");
        EXPECT_EQ(listed.value()[0].version, "1.0");

        remove_fillers(share);
        EXPECT_EQ(tree_of(share), files_before);
        ASSERT_EQ(error_of(process(file)), "ok");
        EXPECT_NE(read_file(record).find("NAME=Tool Two\nVERSION=2.0\n"), std::string::npos);
        EXPECT_NE(read_file(entry).find("Name=Tool Two\n"), std::string::npos);
        EXPECT_EQ(read_file(world.data() / "icons/Tool.png"), "icon-two");
        EXPECT_EQ(tree_of(share), files_before);
    }
}

// An update from a GitHub release into a full AppImage folder: the download fails with the
// system's reason and is not integrated, the installed AppImage and its record stay as they were;
// what was written stays under the temporary name (the next download to the AppImage replaces
// it), never under the AppImage's name. With space again the same update goes through and
// leaves only the new AppImage.
TEST(AppImageDiskFull, UpdateDownloadKeepsTheInstalledAppImage) {
    const std::string info = "gh-releases-zsync|tools|tool|latest|Tool-*.AppImage";
    const struct {
        const char* name;
        int (*fill)(const fs::path&);
        const char* error;
    } cases[] = {
        {"no free blocks", fill_blocks, "Provider error: Write error: "},
        {"room for part of the download", fill_leaving_64k, "Provider error: Write error: "},
        {"no free inodes", fill_inodes, "Provider error: Failed to create temp file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppImageWorld world;
        HttpTestServer server;
        world.env().set("VOREL_GITHUB_API", server.base_url().toUtf8());
        world.env().set("VOREL_GITHUB_WEB", server.base_url().toUtf8());
        SmallTmpfs tmpfs(world.appimages(), "size=1m,nr_inodes=16,mode=0700");
        if (!tmpfs.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.why_not()
                         << "); run as root to test the AppImage source on a full disk";
        AppImageProvider provider;  // made after the world: it reads HOME

        const fs::path file = world.appimages() / "Tool-1.0.AppImage";
        world.write_appimage(file, {{"a.desktop",
                                     "[Desktop Entry]\nName=Tool\nX-AppImage-Version=1.0\n"
                                     "X-AppImage-Update-Information=" +
                                         info + "\n"}});
        ASSERT_EQ(error_of(QCoro::waitFor(provider.process_appimage(file, "Tool-1.0"))), "ok");
        const std::string installed = read_file(file);
        const std::string record = read_file(world.data() / "Tool-1.0.info");

        const std::string release =
            fake_release(world, "Tool Two", "2.0", info) + std::string(300 * 1024, '#');
        server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                     ok_reply(release_body(
                         "v2.0", {{"Tool-2.0.AppImage", server.url("/dl/tool").toStdString()}})));
        server.route(QStringLiteral("/dl/tool"), ok_reply(QByteArray::fromStdString(release)));

        ASSERT_EQ(c.fill(world.appimages()), ENOSPC);
        const std::string error = error_of(QCoro::waitFor(provider.update("appimage:Tool-1.0")));
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
        EXPECT_EQ(read_file(file), installed);
        EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0755));
        EXPECT_EQ(read_file(world.data() / "Tool-1.0.info"), record);
        // A part written under a name of its own would never be taken up again: it goes.
        EXPECT_TRUE(download_temps(world.appimages()).empty());

        remove_fillers(world.appimages());
        ASSERT_EQ(error_of(QCoro::waitFor(provider.update("appimage:Tool-1.0"))), "ok");
        EXPECT_EQ(read_file(file), release);
        EXPECT_NE(read_file(world.data() / "Tool-1.0.info").find("NAME=Tool Two\nVERSION=2.0\n"),
                  std::string::npos);
        EXPECT_EQ(names_in(world.appimages()), std::vector<std::string>{"Tool-1.0.AppImage"});
    }
}

}  // namespace
}  // namespace vorel::test
