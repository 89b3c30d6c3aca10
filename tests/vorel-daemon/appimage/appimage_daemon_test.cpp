// The daemon on a private bus with a temporary home: AppImages found at start-up, dropped into
// the folder while it runs, and deleted again, as ListInstalled shows them.
#include <QDir>
#include <nlohmann/json.hpp>

#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "tests/vorel-daemon/daemon_test.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;

class AppImageDaemon : public DaemonTest {
protected:
    void start_in_world() {
        DaemonProcess::Options options;
        options.extra_env.insert(QStringLiteral("HOME"), QString::fromStdString(world.home()));
        options.extra_env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(world.tmp()));
        options.extra_path << QString::fromStdString(world.bin());
        start(std::move(options));
    }
    std::vector<std::string> appimage_ids() {
        std::vector<std::string> out;
        const auto list = nlohmann::json::parse(
            client_->call_text(QStringLiteral("ListInstalled")).toStdString());
        for (const auto& p : list) {
            if (p["provider"] == "AppImage")
                out.push_back(p["id"]);
        }
        return out;
    }
    // The ids of the AppImages a search finds.
    std::vector<std::string> found(const QString& query) {
        std::vector<std::string> out;
        const auto list = nlohmann::json::parse(
            client_->call_text(QStringLiteral("Search"), {query}).toStdString());
        for (const auto& p : list) {
            if (p["provider"] == "AppImage")
                out.push_back(p["id"]);
        }
        return out;
    }
    AppImageWorld world;
};

FakeTree named(const std::string& name) {
    return {{"a.desktop", "[Desktop Entry]\nName=" + name + "\nComment=A fake\n"},
            {"a.png", "icon"}};
}

TEST_F(AppImageDaemon, FolderChangesShowInListInstalled) {
    world.write_appimage(world.appimages() / "Early.AppImage", named("Early App"));
    write_file(world.data() / "Orphan.info", "STEM=Orphan\n");
    start_in_world();
    // The watch starts first; the scan that follows it integrates Early and drops Orphan.
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("for AppImages")));
    ASSERT_TRUE(client_->wait_until(
        [&] { return appimage_ids() == std::vector<std::string>{"appimage:Early"}; }));
    EXPECT_TRUE(daemon_->wait_for_output(QStringLiteral("AppImage processed: Early App (Early)")));
    EXPECT_TRUE(
        daemon_->wait_for_output(QStringLiteral("Orphaned AppImage info, cleaning up: Orphan")));
    const QString out = daemon_->output();
    EXPECT_TRUE(out.contains(QStringLiteral("New AppImage discovered: Early")));
    EXPECT_TRUE(out.contains(QStringLiteral("Watching \"%1\" for AppImages")
                                 .arg(QString::fromStdString(world.appimages()))));
    // The scan and the watch follow the bus name; the watch is on before the scan lists.
    EXPECT_LT(out.indexOf(QStringLiteral("D-Bus service registered")),
              out.indexOf(QStringLiteral("Scanning AppImages directory...")));
    EXPECT_LT(out.indexOf(QStringLiteral("for AppImages")),
              out.indexOf(QStringLiteral("New AppImage discovered: Early")));

    world.write_appimage(world.appimages() / "Dropped.AppImage", named("Dropped App"));
    ASSERT_TRUE(client_->wait_until([&] { return appimage_ids().size() == 2; }))
        << daemon_->output().toStdString();
    const auto list =
        nlohmann::json::parse(client_->call_text(QStringLiteral("ListInstalled")).toStdString());
    nlohmann::json dropped;
    for (const auto& p : list) {
        if (p["id"] == "appimage:Dropped")
            dropped = p;
    }
    EXPECT_EQ(dropped["name"], "Dropped App");
    EXPECT_EQ(dropped["description"], "A fake");
    EXPECT_EQ(dropped["installed"], true);
    EXPECT_EQ(dropped["icon_url"], (world.data() / "icons/Dropped.png").string());
    EXPECT_TRUE(
        daemon_->wait_for_output(QStringLiteral("AppImage detected in watch dir: Dropped")));

    fs::remove(world.appimages() / "Dropped.AppImage");
    ASSERT_TRUE(client_->wait_until([&] { return appimage_ids().size() == 1; }));
    EXPECT_EQ(appimage_ids(), std::vector<std::string>{"appimage:Early"});
    EXPECT_TRUE(
        daemon_->wait_for_output(QStringLiteral("AppImage removed from watch dir: Dropped")));
    EXPECT_FALSE(fs::exists(world.applications() / "vorel-appimage-Dropped.desktop"));
}

TEST_F(AppImageDaemon, SearchFindsWhatTheScanAndTheWatchChange) {
    // The package cache is filled before the scan integrates Early, and kept for 15 minutes.
    world.write_appimage(world.appimages() / "Early.AppImage", named("Early App"));
    start_in_world();
    using Ids = std::vector<std::string>;
    ASSERT_TRUE(client_->wait_until([&] {
        return found(QStringLiteral("early app")) == Ids{"appimage:Early"};
    })) << daemon_->output().toStdString();
    EXPECT_EQ(found(QStringLiteral("dropped app")), Ids{});

    world.write_appimage(world.appimages() / "Dropped.AppImage", named("Dropped App"));
    ASSERT_TRUE(client_->wait_until([&] {
        return found(QStringLiteral("dropped app")) == Ids{"appimage:Dropped"};
    })) << daemon_->output().toStdString();
    fs::remove(world.appimages() / "Dropped.AppImage");
    ASSERT_TRUE(client_->wait_until([&] { return found(QStringLiteral("dropped app")).empty(); }));
    EXPECT_EQ(found(QStringLiteral("app")), Ids{"appimage:Early"});
}

TEST_F(AppImageDaemon, TheNameIsOwnedWhileTheScanUnpacks) {
    // Unpacking can take seconds per AppImage: the daemon answers meanwhile.
    const fs::path gate = world.root() / "gate";
    world.write_appimage(world.appimages() / "Slow.AppImage", named("Slow App"), 0, gate);
    start_in_world();
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("New AppImage discovered: Slow")));
    EXPECT_EQ(appimage_ids(), std::vector<std::string>{});
    EXPECT_FALSE(daemon_->output().contains(QStringLiteral("AppImage processed")));
    write_file(gate, "");
    ASSERT_TRUE(client_->wait_until([&] { return appimage_ids().size() == 1; }));
    EXPECT_TRUE(daemon_->wait_for_output(QStringLiteral("for AppImages")));
}

TEST_F(AppImageDaemon, AnAppImageDroppedWhileTheScanUnpacksIsTaken) {
    const fs::path gate = world.root() / "gate";
    world.write_appimage(world.appimages() / "Slow.AppImage", named("Slow App"), 0, gate);
    start_in_world();
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("New AppImage discovered: Slow")));
    // The scan has listed the folder already: only the watch can see this one.
    world.write_appimage(world.appimages() / "Dropped.AppImage", named("Dropped App"));
    ASSERT_TRUE(client_->wait_until([&] {
        return appimage_ids() == std::vector<std::string>{"appimage:Dropped"};
    })) << daemon_->output().toStdString();
    write_file(gate, "");
    ASSERT_TRUE(client_->wait_until([&] { return appimage_ids().size() == 2; }));
}

TEST_F(AppImageDaemon, WatchFailureIsOnlyAWarning) {
    // A file where the folder should be: the scan finds nothing and the watch cannot start.
    write_file(world.appimages(), "not a folder");
    start_in_world();
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("AppImage watcher failed to start")));
    EXPECT_TRUE(daemon_->output().contains(
        QStringLiteral("AppImage watcher failed to start: Not a directory (os error 20)")));
    EXPECT_EQ(appimage_ids(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorel::test
