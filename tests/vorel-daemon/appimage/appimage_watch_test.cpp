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
#include "tests/vorel-daemon/log_capture.h"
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
    // A folder is not an AppImage, whatever its name.
    EXPECT_EQ(names_in(world.data()), (std::vector<std::string>{"One.info", "Two.info", "icons"}));
    EXPECT_EQ(world.extractions(), 2);

    // A second scan extracts nothing again; a vanished AppImage's integration goes.
    fs::remove(world.appimages() / "Two.appimage");
    write_file(world.data() / "Ghost.info", "STEM=Ghost\n");
    write_file(world.applications() / "vorel-appimage-Ghost.desktop", "x");
    scan();
    EXPECT_EQ(world.extractions(), 2);
    EXPECT_EQ(names_in(world.data()), (std::vector<std::string>{"One.info", "icons"}));
    EXPECT_EQ(names_in(world.applications()),
              (std::vector<std::string>{"vorel-appimage-One.desktop"}));
}

TEST_F(AppImageScan, OnlyRegularFilesAreTakenAndNoneIsOpenedBeforehand) {
    LogCapture log("vorel_daemon::providers::appimage");
    const KnockedFifo fifo(world.appimages() / "Pipe.AppImage");
    ASSERT_TRUE(fifo.made());
    fs::create_directories(world.appimages() / "Dir.AppImage");
    fs::create_symlink(world.root() / "nowhere", world.appimages() / "Gone.AppImage");
    // A link to a regular file is what it leads to.
    world.write_appimage(world.root() / "real-tool", named("Linked"));
    fs::create_symlink(world.root() / "real-tool", world.appimages() / "Linked.AppImage");
    world.write_appimage(world.appimages() / "Fine.AppImage", named("Fine"));
    scan();
    EXPECT_FALSE(fifo.opened());
    EXPECT_EQ(names_in(world.data()),
              (std::vector<std::string>{"Fine.info", "Linked.info", "icons"}));
    EXPECT_EQ(record_name("Linked"), "Linked");
    for (const char* name : {"Pipe.AppImage", "Dir.AppImage", "Gone.AppImage"}) {
        const std::string line =
            "Skipping \"" + (world.appimages() / name).string() + "\": not a regular file";
        EXPECT_EQ(log.lines_with(line), std::vector<std::string>{line}) << name;
    }
}

TEST_F(AppImageScan, ARecordOfAGoneFileGivesWayToAnotherFileOfItsStem) {
    world.write_appimage(world.appimages() / "Dup.AppImage", named("First"));
    scan();
    ASSERT_EQ(record_name("Dup"), "First");
    // While the daemon was not running, the integrated file went and another of its stem came.
    fs::remove(world.appimages() / "Dup.AppImage");
    world.write_appimage(world.appimages() / "Dup.appimage", named("Second"));
    scan();
    EXPECT_EQ(record_name("Dup"), "Second");
    EXPECT_NE(read_file(world.data() / "Dup.info")
                  .find("\nPATH=" + (world.appimages() / "Dup.appimage").string() + "\n"),
              std::string::npos);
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

TEST_F(AppImageWatch, ArrivingWhileStillWrittenIsTakenWhenClosed) {
    const struct {
        const char* stem;
        // How the file comes into the folder while its writer, outside, still has it open. A
        // hard link leaves the writer's name outside: its close is reported under that name.
        std::function<void(const fs::path& outside, const fs::path& inside)> arrive;
    } cases[] = {
        {"Busy", [](const fs::path& from, const fs::path& to) { fs::rename(from, to); }},
        {"Linked",
         [](const fs::path& from, const fs::path& to) { fs::create_hard_link(from, to); }},
    };
    int markers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string stem = c.stem;
        const fs::path outside = world.root() / (stem + "-1.0.AppImage");
        const std::string script = world.script_for(world.make_tree(named(stem + " App")));
        {
            std::ofstream out(outside, std::ios::binary);
            out << script.substr(0, script.size() / 2);
            out.flush();
            c.arrive(outside, world.appimages() / (stem + ".AppImage"));
            const std::string marker = "Marker" + std::to_string(++markers);
            world.write_appimage(world.appimages() / (marker + ".AppImage"), named(marker));
            ASSERT_TRUE(spin_until([&] { return has_record(marker); }));
            EXPECT_FALSE(has_record(stem));
            out << script.substr(script.size() / 2);
        }
        ASSERT_TRUE(spin_until([&] { return has_record(stem); }));
        EXPECT_EQ(record_name(stem), stem + " App");
    }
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

TEST_F(AppImageWatch, FolderMadeInPlaceIsSkipped) {
    fs::create_directories(world.appimages() / "Folder.AppImage");
    world.write_appimage(world.appimages() / "Marker.AppImage", named("Marker"));
    ASSERT_TRUE(spin_until([&] { return has_record("Marker"); }));
    EXPECT_FALSE(has_record("Folder"));
}

TEST_F(AppImageWatch, AFifoHoldsUpNothing) {
    // A reader that opened it would wait, and every report behind it, until someone wrote.
    const KnockedFifo fifo(world.appimages() / "Pipe.AppImage");
    ASSERT_TRUE(fifo.made());
    world.write_appimage(world.appimages() / "Next.AppImage", named("Next"));
    ASSERT_TRUE(spin_until([&] { return has_record("Next"); }));
    EXPECT_FALSE(fifo.opened());
    EXPECT_FALSE(has_record("Pipe"));
}

TEST_F(AppImageWatch, TwoFilesOfOneStemKeepOneIntegrated) {
    const fs::path upper = world.appimages() / "Dup.AppImage";
    const fs::path lower = world.appimages() / "Dup.appimage";
    const auto recorded_path = [&] {
        const std::string text = read_file(world.data() / "Dup.info");
        const auto at = text.find("\nPATH=");
        return at == std::string::npos ? std::string()
                                       : text.substr(at + 6, text.find('\n', at + 1) - at - 6);
    };
    int markers = 0;
    // Waits until every report before now has been handled.
    const auto settle = [&] {
        const std::string marker = "Marker" + std::to_string(++markers);
        world.write_appimage(world.appimages() / (marker + ".AppImage"), named(marker));
        ASSERT_TRUE(spin_until([&] { return has_record(marker); }));
    };
    world.write_appimage(upper, named("First"));
    ASSERT_TRUE(spin_until([&] { return has_record("Dup"); }));

    // A second file of the stem comes and goes: the first one stays integrated.
    world.write_appimage(lower, named("Second"));
    settle();
    EXPECT_EQ(recorded_path(), upper.string());
    fs::remove(lower);
    settle();
    EXPECT_EQ(recorded_path(), upper.string());
    EXPECT_EQ(record_name("Dup"), "First");
    EXPECT_TRUE(fs::exists(world.applications() / "vorel-appimage-Dup.desktop"));

    // The integrated one goes while the other is there: the other takes its place.
    world.write_appimage(lower, named("Second"));
    settle();
    fs::remove(upper);
    ASSERT_TRUE(spin_until([&] { return recorded_path() == lower.string(); }));
    EXPECT_EQ(record_name("Dup"), "Second");
    EXPECT_TRUE(fs::exists(world.applications() / "vorel-appimage-Dup.desktop"));

    // The last one goes: so does the integration.
    fs::remove(lower);
    ASSERT_TRUE(spin_until([&] { return !has_record("Dup"); }));
    EXPECT_FALSE(fs::exists(world.applications() / "vorel-appimage-Dup.desktop"));
}

}  // namespace
}  // namespace vorel::test
