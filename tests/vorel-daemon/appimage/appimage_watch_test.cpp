// The start-up scan and the folder watch over a temporary home: what gets integrated when, what
// gets cleaned up, and what must never be cleaned up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QThread>
#include <fstream>
#include <functional>

#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "vorel-daemon/providers/appimage/appimage.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using daemon::providers::AppImageProvider;

FakeTree named(const std::string& name) {
    return {{"a.desktop", "[Desktop Entry]\nName=" + name + "\n"}, {"a.png", "icon"}};
}

bool spin_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class AppImageScan : public ::testing::Test {
protected:
    AppImageWorld world;
    std::shared_ptr<AppImageProvider> provider = std::make_shared<AppImageProvider>();

    void scan() { QCoro::waitFor(provider->scan_and_sync()); }
    bool has_record(const std::string& stem) const {
        return fs::exists(world.data() / (stem + ".info"));
    }
    std::string record_name(const std::string& stem) const {
        const std::string text = read_file(world.data() / (stem + ".info"));
        const auto at = text.find("\nNAME=");
        return at == std::string::npos ? "" : text.substr(at + 6, text.find('\n', at + 1) - at - 6);
    }
};

TEST_F(AppImageScan, IntegratesNewAndCleansUpOrphans) {
    world.write_appimage(world.appimages() / "One.AppImage", named("One"));
    world.write_appimage(world.appimages() / "Two.appimage", named("Two"));
    write_file(world.appimages() / "readme.txt", "not an AppImage");
    fs::create_directories(world.appimages() / "Dir.AppImage");
    scan();
    EXPECT_EQ(names_in(world.data()),
              (std::vector<std::string>{"Dir.info", "One.info", "Two.info", "icons"}));
    EXPECT_EQ(record_name("Dir"), "Dir");  // nothing to run: named after the folder
    EXPECT_EQ(world.extractions(), 2);

    // A second scan extracts nothing again; a vanished AppImage's integration goes.
    fs::remove(world.appimages() / "Two.appimage");
    write_file(world.data() / "Ghost.info", "STEM=Ghost\n");
    write_file(world.applications() / "vorel-appimage-Ghost.desktop", "x");
    scan();
    EXPECT_EQ(world.extractions(), 2);
    EXPECT_EQ(names_in(world.data()), (std::vector<std::string>{"Dir.info", "One.info", "icons"}));
    EXPECT_EQ(
        names_in(world.applications()),
        (std::vector<std::string>{"vorel-appimage-Dir.desktop", "vorel-appimage-One.desktop"}));
}

TEST_F(AppImageScan, AnAppImageThatHangsIsSkippedAndTheScanGoesOn) {
    world.env().set("VOREL_APPIMAGE_EXTRACT_TIMEOUT", "1");
    write_file(world.appimages() / "Hang.AppImage", "#!/bin/sh\nexec sleep 600\n");
    world.write_appimage(world.appimages() / "Fine.AppImage", named("Fine"));
    scan();
    EXPECT_EQ(names_in(world.data()), (std::vector<std::string>{"Fine.info", "icons"}));
    EXPECT_EQ(record_name("Fine"), "Fine");
}

TEST_F(AppImageScan, UnreadableFolderCleansUpNothing) {
    world.write_appimage(world.appimages() / "One.AppImage", named("One"));
    scan();
    ASSERT_TRUE(has_record("One"));
    // The folder cannot be listed (a file stands in its place): nothing is known to be gone.
    fs::rename(world.appimages(), world.root() / "moved-away");
    write_file(world.appimages(), "a file, not a folder");
    scan();
    EXPECT_TRUE(has_record("One"));
    EXPECT_TRUE(fs::exists(world.applications() / "vorel-appimage-One.desktop"));
    EXPECT_TRUE(fs::exists(world.data() / "icons/One.png"));
}

TEST_F(AppImageScan, AnAppImageArrivingDuringTheScanKeepsItsRecord) {
    // While the scan unpacks Slow, Late arrives with its record, as an install over the bus
    // would bring it: the scan's listing predates it, yet its record is not an orphan.
    const fs::path gate = world.root() / "gate";
    world.write_appimage(world.appimages() / "Slow.AppImage", named("Slow"), 0, gate);
    auto scanning = provider->scan_and_sync();
    ASSERT_TRUE(spin_until([&] { return world.extractions() == 1; }));
    write_file(world.appimages() / "Late.AppImage", "x");
    write_file(world.data() / "Late.info",
               "STEM=Late\nPATH=" + (world.appimages() / "Late.AppImage").string() + "\n");
    write_file(gate, "");
    QCoro::waitFor(std::move(scanning));
    EXPECT_TRUE(has_record("Slow"));
    EXPECT_TRUE(has_record("Late"));
}

class AppImageWatch : public AppImageScan {
protected:
    void SetUp() override {
        scan();
        auto started = AppImageProvider::start_watcher(provider);
        ASSERT_TRUE(started.ok()) << started.error();
        handle = std::move(started).value();
    }
    AppImageProvider::WatcherHandle handle;
};

TEST_F(AppImageWatch, FileIsTakenWhenClosedAfterWriting) {
    const fs::path file = world.appimages() / "Slow.AppImage";
    const std::string script = world.script_for(world.make_tree(named("Slow App")));
    {
        std::ofstream out(file, std::ios::binary);
        out << script.substr(0, script.size() / 2);
        out.flush();
        // While the copy is unfinished another AppImage arrives and is handled: the events
        // before it, the half file's creation among them, have been handled by then.
        world.write_appimage(world.appimages() / "Marker.AppImage", named("Marker"));
        ASSERT_TRUE(spin_until([&] { return has_record("Marker"); }));
        EXPECT_FALSE(has_record("Slow"));
        EXPECT_EQ(world.extractions(), 1);
        out << script.substr(script.size() / 2);
    }
    ASSERT_TRUE(spin_until([&] { return has_record("Slow"); }));
    EXPECT_EQ(record_name("Slow"), "Slow App");
}

TEST_F(AppImageWatch, RenamedIntoTheFolderIsTaken) {
    // A browser finishes its download by renaming the partial file.
    world.write_appimage(world.appimages() / "Dl.AppImage.part", named("Downloaded"));
    world.write_appimage(world.root() / "Moved.AppImage", named("Moved"));
    fs::rename(world.appimages() / "Dl.AppImage.part", world.appimages() / "Dl.AppImage");
    fs::rename(world.root() / "Moved.AppImage", world.appimages() / "Moved.AppImage");
    ASSERT_TRUE(spin_until([&] { return has_record("Dl") && has_record("Moved"); }));
    EXPECT_EQ(record_name("Dl"), "Downloaded");
    EXPECT_EQ(record_name("Moved"), "Moved");
    EXPECT_FALSE(has_record("Dl.AppImage"));
}

TEST_F(AppImageWatch, AHardLinkIsTaken) {
    // `ln` or `cp -l`: the whole file arrives at once, and nobody ever closes it after writing.
    world.write_appimage(world.root() / "Linked-1.0.AppImage", named("Linked"));
    ASSERT_EQ(::link((world.root() / "Linked-1.0.AppImage").c_str(),
                     (world.appimages() / "Linked.AppImage").c_str()),
              0);
    ASSERT_TRUE(spin_until([&] { return has_record("Linked"); }));
    EXPECT_EQ(record_name("Linked"), "Linked");
}

TEST_F(AppImageWatch, RenamedInWhileStillWrittenIsTakenWhenClosed) {
    const fs::path outside = world.root() / "Busy.AppImage";
    const std::string script = world.script_for(world.make_tree(named("Busy App")));
    {
        std::ofstream out(outside, std::ios::binary);
        out << script.substr(0, script.size() / 2);
        out.flush();
        fs::rename(outside, world.appimages() / "Busy.AppImage");
        world.write_appimage(world.appimages() / "Marker.AppImage", named("Marker"));
        ASSERT_TRUE(spin_until([&] { return has_record("Marker"); }));
        EXPECT_FALSE(has_record("Busy"));
        out << script.substr(script.size() / 2);
    }
    ASSERT_TRUE(spin_until([&] { return has_record("Busy"); }));
    EXPECT_EQ(record_name("Busy"), "Busy App");
}

TEST_F(AppImageWatch, DeletionCleansUpAndOtherFilesAreIgnored) {
    world.write_appimage(world.appimages() / "Gone.AppImage", named("Gone"));
    ASSERT_TRUE(spin_until([&] { return has_record("Gone"); }));
    write_file(world.appimages() / "notes.txt", "x");
    fs::remove(world.appimages() / "notes.txt");
    fs::remove(world.appimages() / "Gone.AppImage");
    ASSERT_TRUE(spin_until([&] { return !has_record("Gone"); }));
    EXPECT_EQ(names_in(world.applications()), std::vector<std::string>{});
    EXPECT_EQ(names_in(world.data() / "icons"), std::vector<std::string>{});
}

TEST_F(AppImageWatch, DeletedAndRecreatedAtOnceEndsWithItsRecord) {
    world.write_appimage(world.appimages() / "Again.AppImage", named("First"));
    ASSERT_TRUE(spin_until([&] { return has_record("Again"); }));
    fs::remove(world.appimages() / "Again.AppImage");
    world.write_appimage(world.appimages() / "Again.AppImage", named("Second"));
    ASSERT_TRUE(spin_until([&] { return world.extractions() == 2 && has_record("Again"); }));
    ASSERT_TRUE(spin_until([&] { return record_name("Again") == "Second"; }));
    EXPECT_TRUE(fs::exists(world.applications() / "vorel-appimage-Again.desktop"));
}

TEST_F(AppImageWatch, FolderMadeInPlaceIsTaken) {
    fs::create_directories(world.appimages() / "Folder.AppImage");
    ASSERT_TRUE(spin_until([&] { return has_record("Folder"); }));
    EXPECT_EQ(record_name("Folder"), "Folder");
}

}  // namespace
}  // namespace vorel::test
