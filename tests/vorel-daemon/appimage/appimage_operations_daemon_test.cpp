// The real daemon on a private bus with a temporary home, a loopback server standing in for
// GitHub and a recording AppImageUpdate: InstallPackage, RunPackage, UpdatePackage, ListUpdates
// and RemovePackage of AppImages with their signals, rate-limit answers, and cancels that stop a
// download or an unpacking halfway.
#include <QDir>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "tests/vorel-daemon/appimage/appimage_update_stand_ins.h"
#include "tests/vorel-daemon/daemon_test.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the real daemon as a child on a private bus, with HOME and TMPDIR pointed at an
// AppImageWorld and its GitHub API and web addresses pointed at a loopback HttpTestServer, and
// drives it only through bus calls. SetUp writes one AppImage with GitHub update information and
// waits until the daemon's first scan has integrated it, so each test starts with appimage:Tool
// installed. transaction makes a call, waits for its transaction to finish and returns the signals
// as text, and ids picks the AppImage ids out of a JSON listing. The tests serve release JSON and
// downloads from the server and check signals, files, records, log lines and request counts.
// kToolInfo names the tools/tool repository that the routes below serve.
const std::string kToolInfo = "gh-releases-zsync|tools|tool|latest|Tool-*.AppImage.zsync";

// Holds the world, the server and the options last used to start the daemon.
class AppImageOperationsDaemon : public DaemonTest {
protected:
    // HOME and TMPDIR move all of the daemon's files into the world, the GitHub variables point at
    // the loopback server, and world.bin() on PATH supplies programs from the world.
    void SetUp() override {
        DaemonProcess::Options options;
        options.extra_env.insert("HOME", QString::fromStdString(world.home()));
        options.extra_env.insert("TMPDIR", QString::fromStdString(world.tmp()));
        options.extra_env.insert("VOREL_GITHUB_API", server.base_url());
        options.extra_env.insert("VOREL_GITHUB_WEB", server.base_url());
        options.extra_env.insert("VOREL_LOG", "debug");
        // Every request's overall limit, lowered so that a server that never finishes is met.
        options.extra_env.insert("VOREL_HTTP_TIMEOUT", "3");
        options.extra_path << QString::fromStdString(world.bin());
        // TMPDIR must exist before the daemon starts; its unpacking folders are made there.
        fs::create_directories(world.tmp());
        // One AppImage with GitHub update information is there from the start.
        world.write_appimage(world.appimages() / "Tool.AppImage", named("Tool", kToolInfo));
        // Copied before options is moved into start.
        options_ = options;
        start(std::move(options));
        // The folder watch and then the first scan follow the bus name; the scan has integrated
        // the AppImage once its record is written.
        ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("for AppImages")));
        ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("AppImage processed: Tool (Tool)")));
    }
    // Calls member with one argument, takes the returned transaction id, waits up to 60000 ms for
    // it to finish, and returns its signals described as text.
    std::vector<std::string> transaction(const QString& member, const QString& argument) {
        const QString id = client_->call_text(member, {argument});
        EXPECT_FALSE(id.isEmpty());
        EXPECT_TRUE(client_->wait_finished(id, 1, 60000)) << member.toStdString();
        return describe_signals(client_->signals_for(id));
    }
    // Parses a listing's JSON and keeps the ids of entries whose provider is AppImage, in the
    // order given.
    std::vector<std::string> ids(const QString& member) {
        std::vector<std::string> out;
        for (const auto& p : json::parse(client_->call_text(member).toStdString())) {
            if (p["provider"] == "AppImage")
                out.push_back(p["id"]);
        }
        return out;
    }
    // Serves release v2.0 of tools/tool with one asset whose download is body_script; a nonzero
    // bytes_per_second throttles that download.
    void serve_release(const std::string& body_script, qint64 bytes_per_second = 0) {
        server.route("/repos/tools/tool/releases/latest",
                     reply(200, release_body("v2.0", {{"Tool-2.0.AppImage",
                                                       server.url("/dl/tool").toStdString()}})));
        HttpResponse file = reply(200, QByteArray::fromStdString(body_script));
        file.bytes_per_second = bytes_per_second;
        server.route("/dl/tool", file);
    }
    fs::path tool() const { return world.appimages() / "Tool.AppImage"; }
    fs::path tool_record() const { return world.data() / "Tool.info"; }

    AppImageWorld world;
    HttpTestServer server;
    DaemonProcess::Options options_;  // for a start after a kill
};

// One AppImage goes through the bus calls in turn: install from a download folder, a failing
// install, RunPackage, ListUpdates and UpdatePackage against a newer release, then RemovePackage
// and a refused id.
TEST_F(AppImageOperationsDaemon, InstallRunUpdateAndRemoveOverTheBus) {
    const fs::path download = world.root() / "Downloads/Paint-3.1-x86_64.appimage";
    world.write_appimage(download, named("Paint"));
    const std::string path = download.string();
    EXPECT_EQ(transaction("InstallPackage", QString::fromStdString(path)),
              (std::vector<std::string>{"Started " + path, "Progress 10", "Progress 100",
                                        "Progress 100", "Finished true Installation successful"}));
    // The installed name keeps the stem and spells the extension .AppImage.
    EXPECT_TRUE(fs::exists(world.appimages() / "Paint-3.1-x86_64.AppImage"));
    std::vector<std::string> listed = ids("ListInstalled");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"appimage:Paint-3.1-x86_64", "appimage:Tool"}));

    // A failed install reports the provider's text after 10 and 100.
    EXPECT_EQ(transaction("InstallPackage", "/nowhere/X.AppImage"),
              (std::vector<std::string>{
                  "Started /nowhere/X.AppImage", "Progress 10", "Progress 100",
                  "Finished false Provider error: Failed to move AppImage to install directory"}));

    // RunPackage answers at once; the child runs on by itself.
    const fs::path marker = world.root() / "ran";
    // Runner exits 1 when asked to unpack, so its record comes from the file name; run in any
    // other way, it appends ran to the marker.
    write_file(world.appimages() / "Runner.AppImage",
               "#!/bin/sh\n[ \"$1\" = --appimage-extract ] && exit 1\necho ran >> '" +
                   marker.string() + "'\n");
    // Made executable so RunPackage can start it.
    fs::permissions(world.appimages() / "Runner.AppImage", static_cast<fs::perms>(0755));
    // RunPackage needs the record, so the test waits until the folder watch has integrated Runner.
    ASSERT_TRUE(client_->wait_until([&] { return fs::exists(world.data() / "Runner.info"); }));
    EXPECT_EQ(json::parse(client_->call_text("RunPackage", {"appimage:Runner"}).toStdString()),
              (json{{"success", true}}));
    ASSERT_TRUE(client_->wait_until([&] { return read_file(marker) == "ran\n"; }));
    const json refused =
        json::parse(client_->call_text("RunPackage", {"appimage:Missing"}).toStdString());
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["error"], "Package not found: appimage:Missing");

    // The GitHub release is newer than the installed 1.0: listed, then downloaded and integrated.
    serve_release(fake_release(world, "Tool Two", "2.0", kToolInfo));
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{"appimage:Tool"});
    EXPECT_EQ(transaction("UpdatePackage", "appimage:Tool"),
              (std::vector<std::string>{"Started appimage:Tool", "Progress 10", "Progress 100",
                                        "Progress 100", "Finished true Update successful"}));
    EXPECT_NE(read_file(tool_record()).find("NAME=Tool Two\nVERSION=2.0\n"), std::string::npos);
    // The log names the release tag and the download address.
    EXPECT_TRUE(daemon_->output().contains(
        QStringLiteral("Downloading Tool update from GitHub (v2.0) — ") + server.url("/dl/tool")));
    // Now current: not listed.
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{});
    const auto requests = server.requests();
    // Every request, however many, carries the daemon's User-Agent.
    ASSERT_GE(requests.size(), 4);
    for (const auto& r : requests)
        EXPECT_EQ(r.header("User-Agent"), "vorel-daemon/1.0") << r.target.toStdString();

    EXPECT_EQ(transaction("RemovePackage", "appimage:Tool"),
              (std::vector<std::string>{"Started appimage:Tool", "Progress 10", "Progress 100",
                                        "Finished true Removal successful"}));
    EXPECT_FALSE(fs::exists(tool()));
    EXPECT_FALSE(fs::exists(world.applications() / "vorel-appimage-Tool.desktop"));
    // An id holding '/' fails right after Progress 10, with no Progress 100.
    EXPECT_EQ(transaction("RemovePackage", "appimage:a/b"),
              (std::vector<std::string>{
                  "Started appimage:a/b", "Progress 10",
                  "Finished false Provider error: Invalid AppImage id: appimage:a/b"}));
}

// A cut download keeps the old file and never tries the update tool; a missing release falls back
// to the tool, which works on a copy in a folder of the daemon's that goes away afterwards.
TEST_F(AppImageOperationsDaemon, UpdateWaysAndTheirFailures) {
    // Cut body: the old file stays and the tool is not tried.
    write_update_tool(world, {1, 0, {}});
    const std::string before = read_file(tool());
    server.route(
        "/repos/tools/tool/releases/latest",
        reply(200,
              release_body("v2.0", {{"Tool-2.0.AppImage", server.url("/dl/tool").toStdString()}})));
    HttpResponse cut = reply(200, QByteArray(200 * 1024, 'x'));
    // The server stops after 50 KiB of 200 KiB, so the error reads 51200 of 204800 bytes.
    cut.cut_after = 50 * 1024;
    server.route("/dl/tool", cut);
    const auto cut_signals = transaction("UpdatePackage", "appimage:Tool");
    // Four signals here, against five for a successful update.
    ASSERT_EQ(cut_signals.size(), 4u);
    EXPECT_EQ(cut_signals.back(),
              "Finished false Provider error: Download incomplete: 51200 of 204800 bytes");
    EXPECT_EQ(read_file(tool()), before);
    EXPECT_TRUE(update_tool_calls(world).empty());

    // 404 for the release: a warning, then the tool, which fails.
    server.route("/repos/tools/tool/releases/latest", reply(404, "{}"));
    // Sets the tool up again, this time to fail.
    write_update_tool(world, {1, 3, {}});
    EXPECT_EQ(transaction("UpdatePackage", "appimage:Tool").back(),
              "Finished false Provider error: AppImageUpdate failed");
    EXPECT_TRUE(daemon_->output().contains("GitHub release lookup failed for Tool"));
    // The tool works on a copy in a folder of the daemon's, which goes with the update.
    const auto calls = update_tool_calls(world);
    ASSERT_EQ(calls.size(), 1u);
    const std::string work = (world.home() / ".local/share/vorel/appimage-updates").string();
    // The tool gets --overwrite and the path of Tool.AppImage inside a Tool.update-<suffix> folder
    // under appimage-updates.
    EXPECT_TRUE(calls[0].starts_with("appimageupdatetool --overwrite " + work + "/Tool.update-"))
        << calls[0];
    EXPECT_TRUE(calls[0].ends_with("/Tool.AppImage")) << calls[0];
    // The work folder empties once the update is over.
    EXPECT_TRUE(client_->wait_until([&] { return names_in(work).empty(); }));
    EXPECT_EQ(read_file(tool()), before);
}

// Each case serves a different asset list and checks whether ListUpdates offers it and how
// UpdatePackage ends; a failure must leave the file, the record and the listing as they were.
TEST_F(AppImageOperationsDaemon, UpdateTakesOnlyAFileForThisMachine) {
    // Many projects publish one file per architecture, in no particular order.
    const std::string x86_64 = fake_release(world, "Tool Two", "2.0", kToolInfo);
    // with_elf_machine rewrites the release file's machine field so it reads as built for another
    // architecture, aarch64 in the error text.
    const std::string aarch64 = with_elf_machine(fake_release(world, "Tool Arm", "2.0"), 183);
    server.route("/dl/x86_64", reply(200, QByteArray::fromStdString(x86_64)));
    server.route("/dl/aarch64", reply(200, QByteArray::fromStdString(aarch64)));
    // An AppImage in the fixture's script form, which is not an ELF executable.
    server.route("/dl/script", reply(200, QByteArray::fromStdString(world.script_for(
                                              world.make_tree(named("Tool Script", kToolInfo))))));
    using Assets = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        Assets assets;  // name and download path
        bool listed;    // offered by ListUpdates
        // Expected last signal.
        const char* finished;
    } cases[] = {
        {"only an AArch64 file", Assets{{"Tool-2.0-aarch64.AppImage", "/dl/aarch64"}}, false,
         "Finished false Provider error: The latest release of tools/tool has no AppImage for "
         "this machine (x86_64)"},
        {"a name without architecture, the file for AArch64",
         Assets{{"Tool-2.0.AppImage", "/dl/aarch64"}}, true,
         "Finished false Provider error: Downloaded update does not run on this machine (x86_64): "
         "it is built for aarch64"},
        {"a shell script in place of the AppImage",
         Assets{{"Tool-2.0-x86_64.AppImage", "/dl/script"}}, true,
         "Finished false Provider error: Downloaded update does not run on this machine (x86_64): "
         "it is not an ELF executable"},
        {"the AArch64 file listed first",
         Assets{{"Tool-2.0-aarch64.AppImage", "/dl/aarch64"},
                {"Tool-2.0-x86_64.AppImage", "/dl/x86_64"}},
         true, "Finished true Update successful"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Assets assets;
        for (const auto& [name, path] : c.assets)
            assets.emplace_back(name, server.url(QString::fromStdString(path)).toStdString());
        server.route("/repos/tools/tool/releases/latest", reply(200, release_body("v2.0", assets)));
        const std::string before = read_file(tool());
        const std::string record = read_file(tool_record());
        EXPECT_EQ(ids("ListUpdates"), c.listed ? std::vector<std::string>{"appimage:Tool"}
                                               : std::vector<std::string>{});
        EXPECT_EQ(transaction("UpdatePackage", "appimage:Tool").back(), c.finished);
        // No download file or other entry stays in the folder, whatever the outcome.
        EXPECT_EQ(names_in(world.appimages()), std::vector<std::string>{"Tool.AppImage"});
        EXPECT_EQ(ids("ListInstalled"), std::vector<std::string>{"appimage:Tool"});
        if (std::string_view(c.finished).starts_with("Finished false")) {
            // Comparing with == inside EXPECT_TRUE keeps a failure from printing both whole files.
            EXPECT_TRUE(read_file(tool()) == before) << "the installed AppImage changed";
            EXPECT_EQ(read_file(tool_record()), record);
        }
    }
    // The file for this machine took the old one's place.
    EXPECT_TRUE(read_file(tool()) == x86_64) << "not the x86-64 release file";
    EXPECT_NE(read_file(tool_record()).find("NAME=Tool Two\nVERSION=2.0\n"), std::string::npos);
    // Each file was downloaded once: aarch64 in the second case only, since the first case refused
    // before downloading and the last case took x86_64.
    EXPECT_EQ(server.count("/dl/x86_64"), 1);
    EXPECT_EQ(server.count("/dl/aarch64"), 1);
    // The update tool was never used, because GitHub answered in every case.
    EXPECT_TRUE(update_tool_calls(world).empty());
}

// Rate-limit answers give one summary log line and one line per skipped AppImage with its wait,
// while the other checks still report their updates.
TEST_F(AppImageOperationsDaemon, RateLimitIsLoggedOnceAndTheChecksGoOn) {
    for (const char* stem : {"Aaa", "Bbb", "Ccc"}) {
        world.write_appimage(
            world.appimages() / (std::string(stem) + ".AppImage"),
            named(stem, std::string("gh-releases-zsync|o|") + stem + "|latest|*.AppImage.zsync"));
    }
    // Other has plain zsync information and no GitHub repository, and ListUpdates still reports
    // it.
    world.write_appimage(world.appimages() / "Other.AppImage",
                         named("Other", "zsync|https://example.org/other.zsync"));
    // Five is Tool from SetUp plus the four written here.
    ASSERT_TRUE(client_->wait_until([&] { return ids("ListInstalled").size() == 5; }));
    // GitHub's secondary limit leaves requests remaining: only its message tells it.
    server.route("/repos/tools/tool/releases/latest", secondary_rate_limit());
    // A plain 429 for Aaa.
    server.route("/repos/o/Aaa/releases/latest", reply(429, "{}"));
    // A wait of 30 is logged as 30 seconds, while the limits without one are logged as a minute at
    // the earliest.
    server.route("/repos/o/Bbb/releases/latest", secondary_rate_limit(30));
    // Ccc's v9 release is newer, so Ccc is listed.
    server.route("/repos/o/Ccc/releases/latest",
                 reply(200, release_body("v9", {{"Ccc.AppImage", "u"}})));
    write_update_tool(world, {1, 0, {}});
    std::vector<std::string> found = ids("ListUpdates");
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"appimage:Ccc", "appimage:Other"}));
    EXPECT_TRUE(daemon_->wait_for_output(QStringLiteral("(rate limit); the other checks go on")));
    EXPECT_EQ(count_lines(QStringLiteral("(rate limit); the other checks go on")), 1);
    // Each AppImage left out says why, in its own line.
    const QString limited = QStringLiteral(
        "could not be made: GitHub refused the request for now "
        "(rate limit); try again in ");
    EXPECT_EQ(count_lines("Update check for Tool " + limited + "a minute at the earliest"), 1);
    EXPECT_EQ(count_lines("Update check for Aaa " + limited + "a minute at the earliest"), 1);
    EXPECT_EQ(count_lines("Update check for Bbb " + limited + "30 seconds"), 1);
    // Three in all, for Tool, Aaa and Bbb; Ccc and Other log no such line.
    EXPECT_EQ(count_lines(QStringLiteral("Update check for")), 3);
}

// GitHub answers a release asset's address with a redirect to its file storage, which the
// update follows to the file.
TEST_F(AppImageOperationsDaemon, UpdateFollowsTheAssetRedirectToFileStorage) {
    // The asset address has GitHub's download form; the server answers it with a 302 to a storage
    // address that carries a query string.
    const std::string asset = "/tools/tool/releases/download/v2.0/Tool-2.0.AppImage";
    server.route(
        "/repos/tools/tool/releases/latest",
        reply(200,
              release_body("v2.0", {{"Tool-2.0.AppImage",
                                     server.url(QString::fromStdString(asset)).toStdString()}})));
    server.route(QString::fromStdString(asset),
                 HttpResponse::redirect(302, server.url("/storage/objects/1?signature=s")));
    server.route(
        "/storage/objects/1",
        reply(200, QByteArray::fromStdString(fake_release(world, "Tool Two", "2.0", kToolInfo))));
    EXPECT_EQ(transaction("UpdatePackage", "appimage:Tool"),
              (std::vector<std::string>{"Started appimage:Tool", "Progress 10", "Progress 100",
                                        "Progress 100", "Finished true Update successful"}));
    EXPECT_NE(read_file(tool_record()).find("NAME=Tool Two\nVERSION=2.0\n"), std::string::npos);
    // The storage address was hit once, so the redirect was followed for the download.
    EXPECT_EQ(server.count("/storage/objects/1"), 1);
}

// A tag that moves ("continuous") is rebuilt in place: the same tag and the same asset name and
// address for every build, each upload with an id and a time of its own. Each new build is
// offered once; the one installed never again.
TEST_F(AppImageOperationsDaemon, AMovingTagOffersEachNewBuildOnce) {
    // Update information naming the continuous tag instead of latest.
    const std::string info = "gh-releases-zsync|tools|cont|continuous|Cont-*.AppImage.zsync";
    world.write_appimage(world.appimages() / "Cont.AppImage", named("Cont", info));
    ASSERT_TRUE(daemon_->wait_for_output(QStringLiteral("AppImage processed: Cont (Cont)")));
    const fs::path cont = world.appimages() / "Cont.AppImage";
    const fs::path record = world.data() / "Cont.info";
    const std::string asset = "/tools/cont/releases/download/continuous/Cont-x86_64.AppImage";
    // The tag's release lists a .zsync asset with id one less and the AppImage asset with the
    // given id and update time, always at the same address.
    const auto serve_build = [&](std::uint64_t id, const std::string& updated_at,
                                 const std::string& file) {
        server.route(
            "/repos/tools/cont/releases/tags/continuous",
            reply(200, release_body_with("continuous",
                                         {{"Cont-x86_64.AppImage.zsync",
                                           server.url("/z").toStdString(), id - 1, updated_at},
                                          {"Cont-x86_64.AppImage",
                                           server.url(QString::fromStdString(asset)).toStdString(),
                                           id, updated_at}})));
        server.route(QString::fromStdString(asset), reply(200, QByteArray::fromStdString(file)));
    };
    const auto update = [&] { return transaction("UpdatePackage", "appimage:Cont").back(); };

    // Build A, taken by the first update.
    const std::string build_a = fake_release(world, "Cont A", "", info);
    serve_build(1001, "2026-12-01T10:00:00Z", build_a);
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{"appimage:Cont"});
    ASSERT_EQ(update(), "Finished true Update successful");
    EXPECT_TRUE(read_file(cont) == build_a) << "not build A";
    // The record keeps the tag, the asset id and the update time, which is what tells later builds
    // apart under one tag.
    EXPECT_NE(read_file(record).find("\nRELEASE=continuous\nRELEASE_ASSET_ID=1001\n"
                                     "RELEASE_ASSET_UPDATED=2026-12-01T10:00:00Z\n"),
              std::string::npos)
        << read_file(record);
    // Same id and time as the installed build, so nothing is offered.
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{});

    // Build B under the same tag: offered, installed, and then current.
    const std::string build_b = fake_release(world, "Cont B", "", info);
    serve_build(2002, "2026-12-08T10:00:00Z", build_b);
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{"appimage:Cont"});
    ASSERT_EQ(update(), "Finished true Update successful");
    EXPECT_TRUE(read_file(cont) == build_b) << "not build B";
    EXPECT_NE(read_file(record).find("\nRELEASE_ASSET_ID=2002\n"), std::string::npos)
        << read_file(record);
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{});
    // Asked a second time, it still offers nothing.
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{});
    // The asset was downloaded twice, once for each build; the listings did not download it.
    EXPECT_EQ(server.count(QString::fromStdString(asset)), 2);
}

// Release queries to a GitHub that trickles for ever end with the overall limit: ListUpdates
// answers, and an AppImage whose release answers is still listed.
TEST_F(AppImageOperationsDaemon, ListUpdatesAnswersThoughGitHubTrickles) {
    // Six slow repositories plus Tool's, each answered by a body that never ends.
    std::vector<std::string> stems = {"Slow1", "Slow2", "Slow3", "Slow4", "Slow5", "Slow6"};
    for (const std::string& stem : stems) {
        world.write_appimage(
            world.appimages() / (stem + ".AppImage"),
            named(stem, "gh-releases-zsync|o|" + stem + "|latest|*.AppImage.zsync"));
    }
    world.write_appimage(world.appimages() / "Quick.AppImage",
                         named("Quick", "gh-releases-zsync|o|Quick|latest|*.AppImage.zsync"));
    ASSERT_TRUE(client_->wait_until([&] { return ids("ListInstalled").size() == 8; }));
    // A 200 with '{' and no length, trickled out (trickle_ms 200), so only VOREL_HTTP_TIMEOUT ends
    // each request.
    HttpResponse trickle = reply(200, "{");
    trickle.trickle_ms = 200;
    trickle.without_length = true;
    server.route("/repos/tools/tool/releases/latest", trickle);
    for (const std::string& stem : stems)
        server.route(QString::fromStdString("/repos/o/" + stem + "/releases/latest"), trickle);
    server.route("/repos/o/Quick/releases/latest",
                 reply(200, release_body("v9", {{"Quick.AppImage", "u"}})));
    // Quick is still listed, and the call answers, although the other lookups run until the limit.
    EXPECT_EQ(ids("ListUpdates"), std::vector<std::string>{"appimage:Quick"});
}

// Cancelling a throttled update download ends the transaction Cancelled, removes the partial
// download, and leaves the AppImage and its record as they were.
TEST_F(AppImageOperationsDaemon, CancelStopsAThrottledDownload) {
    // Ten seconds of download; the cancel comes once part of it is on disk.
    serve_release(fake_release(world, "Tool Two", "2.0", kToolInfo) + std::string(400 * 1024, '#'),
                  40 * 1024);
    const std::string before = read_file(tool());
    const std::string record = read_file(tool_record());
    const QString id = client_->call_text("UpdatePackage", {"appimage:Tool"});
    // Waits until the first unnamed file the daemon holds in the folder has data, so part of the
    // download is on disk.
    ASSERT_TRUE(client_->wait_until([&] {
        const auto written = unnamed_files(daemon_->pid(), world.appimages());
        return !written.empty() && written.front() > 0;
    }));
    // CancelTransaction answers true when it cancels.
    EXPECT_TRUE(client_->call("CancelTransaction", {id}).arguments().value(0).toBool());
    ASSERT_TRUE(client_->wait_finished(id));
    EXPECT_EQ(describe_signals(client_->signals_for(id)).back(), "Finished false Cancelled");
    // The download stops and its file goes; nothing is integrated afterwards.
    ASSERT_TRUE(client_->wait_until([&] {
        return download_temps(world.appimages()).empty() &&
               unnamed_files(daemon_->pid(), world.appimages()).empty();
    }));
    EXPECT_EQ(read_file(tool()), before);
    EXPECT_EQ(read_file(tool_record()), record);
    EXPECT_FALSE(daemon_->output().contains("AppImage processed: Tool Two"));
    EXPECT_EQ(client_->call_text("GetTransaction", {id}).contains("Cancelled"), true);
}

// However the daemon ends during an update (here a kill), nothing of the update is left once it
// has started again: the download has no name to leave, and what has one of the daemon's own name
// forms (a download of a file system without unnamed files, the tool's folder) goes at the start.
// Nothing of another name or kind is touched.
TEST_F(AppImageOperationsDaemon, AKilledUpdateLeavesNothingAfterTheNextStart) {
    // Throttled to 20 KiB/s, so the kill lands well before the download ends.
    serve_release(fake_release(world, "Tool Two", "2.0", kToolInfo) + std::string(400 * 1024, '#'),
                  20 * 1024);
    const std::string before = read_file(tool());
    const fs::path dir = world.appimages();
    const fs::path work = world.home() / ".local/share/vorel/appimage-updates";
    // Thirty-two lowercase hex digits, the suffix the daemon's own leftovers carry.
    const std::string hex = "0123456789abcdef0123456789abcdef";
    const fs::path notes = world.home() / "notes.txt";
    write_file(notes, "the user's notes");
    // Leftovers in the daemon's exact name forms, expected to be gone after the restart.
    const fs::path left_download = dir / ("Old.download-" + hex + ".tmp");
    const fs::path left_tool = work / ("Tool.update-" + hex);
    write_file(left_download, "left by an earlier daemon");
    fs::create_directories(left_tool);
    write_file(left_tool / "Tool.AppImage", "a copy");
    // Near misses that must survive: a short suffix, an uppercase one, more after .tmp, 33 digits,
    // another extension, and a short folder suffix.
    const fs::path users[] = {
        dir / "Tool.download-1234.tmp",
        dir / "Tool.download-0123456789ABCDEF0123456789ABCDEF.tmp",
        dir / ("Tool.download-" + hex + ".tmp.part"),
        dir / ("Tool.download-" + hex + "0.tmp"),
        dir / ("notes.download-" + hex + ".txt"),
        work / "Tool.update-1234",
    };
    for (const auto& path : users)
        write_file(path, "the user's");
    // A link and a folder with the download name form are kept, because they are not regular
    // files.
    const fs::path link = dir / ("Link.download-" + hex + ".tmp");
    fs::create_symlink(notes, link);
    const fs::path folder = dir / ("Folder.download-" + hex + ".tmp");
    fs::create_directories(folder);
    write_file(folder / "inside", "the user's");

    // Killed once part of the download is on disk.
    const auto written = [&] {
        std::uintmax_t size = 0;
        for (const auto part : unnamed_files(daemon_->pid(), dir))
            size += part;
        for (const auto& temp : download_temps(dir)) {
            std::error_code ec;
            if (temp.filename().string().starts_with("Tool.download-") && fs::is_regular_file(temp))
                size += fs::file_size(temp, ec);
        }
        return size;
    };
    client_->call_text("UpdatePackage", {"appimage:Tool"});
    ASSERT_TRUE(client_->wait_until([&] { return written() > 0; }));
    // A hard kill gives the daemon no chance to clean up.
    daemon_->kill_hard();
    client_.reset();
    daemon_.reset();

    // Starts again with the saved options, the same environment and folders as before.
    start(options_);
    ASSERT_TRUE(
        client_->wait_until([&] { return !fs::exists(left_download) && !fs::exists(left_tool); }));
    EXPECT_TRUE(daemon_->wait_for_output(QStringLiteral("left by an update that did not finish")));
    // Any regular file with .download- in its name that is still in the folder must be one of the
    // near misses.
    for (const auto& name : names_in(dir)) {
        const fs::path path = dir / name;
        EXPECT_FALSE(name.find(".download-") != std::string::npos &&
                     fs::is_regular_file(fs::symlink_status(path)) &&
                     std::find(std::begin(users), std::end(users), path) == std::end(users))
            << name << " is left";
    }
    for (const auto& path : users)
        EXPECT_EQ(read_file(path), "the user's") << path;
    EXPECT_EQ(fs::read_symlink(link), notes);
    EXPECT_EQ(read_file(notes), "the user's notes");
    EXPECT_EQ(read_file(folder / "inside"), "the user's");
    EXPECT_TRUE(read_file(tool()) == before) << "the installed AppImage changed";
}

// Cancelling an install while its unpacking hangs kills and collects the unpacking process and
// removes its temporary folder; the moved-in AppImage stays.
TEST_F(AppImageOperationsDaemon, CancelStopsAnUnpacking) {
    // The install's unpacking hangs; later ones (the folder watch takes the moved-in file up once
    // the install has let go of it) fail at once.
    const fs::path pids = world.root() / "unpack-pids";
    const fs::path slow = world.root() / "Slow.AppImage";
    // The script exits 64 unless asked to unpack; the first unpacking writes its pid and becomes
    // sleep 60, and any later one finds the pid file and exits 1.
    write_file(slow,
               "#!/bin/sh\n[ \"$1\" = --appimage-extract ] || exit 64\n"
               "if [ -e '" +
                   pids.string() +
                   "' ]; then exit 1; fi\n"
                   "echo $$ > '" +
                   pids.string() + "'\nexec sleep 60\n");
    const QString id =
        client_->call_text("InstallPackage", {QString::fromStdString(slow.string())});
    ASSERT_TRUE(client_->wait_until([&] { return !read_file(pids).empty(); }));
    // The first line of the pid file; exec kept the pid, so it is the sleep's.
    const std::string pid = read_file(pids).substr(0, read_file(pids).find('\n'));
    EXPECT_TRUE(fs::exists("/proc/" + pid));
    EXPECT_TRUE(client_->call("CancelTransaction", {id}).arguments().value(0).toBool());
    ASSERT_TRUE(client_->wait_finished(id));
    EXPECT_EQ(describe_signals(client_->signals_for(id)).back(), "Finished false Cancelled");
    // The unpacking is killed (and collected) and its folder removed.
    EXPECT_TRUE(client_->wait_until([&] { return !fs::exists("/proc/" + pid); }));
    // Unpacking folders in TMPDIR start with vorel-appimage-.
    EXPECT_TRUE(client_->wait_until([&] {
        for (const auto& name : names_in(world.tmp())) {
            if (name.starts_with("vorel-appimage-"))
                return false;
        }
        return true;
    }));
    // The install had already moved the file in, and the cancel leaves it there.
    EXPECT_TRUE(fs::exists(world.appimages() / "Slow.AppImage"));
}

}  // namespace
}  // namespace vorel::test
