// The AppImage source's package operations on a temporary home: installing a local file into the
// folder, removing, launching, the update checks and the three ways of updating, with a loopback
// server standing in for GitHub and a recording stand-in for AppImageUpdate.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QDateTime>
#include <algorithm>
#include <functional>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "tests/vorel-daemon/appimage/appimage_update_stand_ins.h"
#include "tests/vorel-daemon/log_capture.h"
#include "vorel-daemon/providers/appimage/appimage.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using daemon::providers::AppImageProvider;

class AppImageOperations : public ::testing::Test {
protected:
    AppImageOperations() {
        world.env().set("VOREL_GITHUB_API", server.base_url().toUtf8());
        world.env().set("VOREL_GITHUB_WEB", server.base_url().toUtf8());
    }
    std::string error_of(const Result<void>& r) { return r.ok() ? "ok" : r.error().to_string(); }
    Result<void> install(const std::string& path) { return QCoro::waitFor(provider.install(path)); }
    Result<void> update(const std::string& id) { return QCoro::waitFor(provider.update(id)); }
    std::vector<std::string> updates() {
        auto r = QCoro::waitFor(provider.list_updates());
        std::vector<std::string> ids;
        for (const auto& p : r.value())
            ids.push_back(p.id);
        return ids;
    }
    // An integrated AppImage in the folder.
    fs::path installed(const std::string& stem, const FakeTree& tree) {
        const fs::path file = world.appimages() / (stem + ".AppImage");
        world.write_appimage(file, tree);
        EXPECT_TRUE(QCoro::waitFor(provider.process_appimage(file, stem)).ok());
        return file;
    }
    std::string dl(const std::string& path) const {
        return server.url(QString::fromStdString(path)).toStdString();
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            out.push_back(r.target.toStdString());
        return out;
    }

    AppImageWorld world;
    HttpTestServer server;
    AppImageProvider provider;  // made after the world: it reads HOME
};

TEST_F(AppImageOperations, InstallMovesIntoTheFolderAndIntegrates) {
    const fs::path outside = world.root() / "Downloads/Tool-2.0.APPIMAGE";
    world.write_appimage(outside, named("Tool"));
    ASSERT_EQ(error_of(install(outside.string())), "ok");
    EXPECT_FALSE(fs::exists(outside));
    const fs::path placed = world.appimages() / "Tool-2.0.AppImage";
    EXPECT_TRUE(fs::exists(placed));
    EXPECT_TRUE(fs::exists(world.data() / "Tool-2.0.info"));
    EXPECT_TRUE(fs::exists(world.applications() / "vorel-appimage-Tool-2.0.desktop"));

    // Already in place (spelt with "." and "//"): integrated again without a move.
    fs::remove(world.data() / "Tool-2.0.info");
    ASSERT_EQ(error_of(install((world.appimages() / ".//Tool-2.0.AppImage").string())), "ok");
    EXPECT_TRUE(fs::exists(world.data() / "Tool-2.0.info"));

    // Another file of the same name replaces it, when it runs here: one built for another
    // machine leaves the working one in place.
    const fs::path other = world.root() / "Tool-2.0.AppImage";
    const std::string kept = read_file(placed);
    write_file(other, with_elf_machine(
                          elf_appimage(world.script_for(world.make_tree(named("Arm")))), 183));
    EXPECT_EQ(error_of(install(other.string())),
              "Provider error: The file to install does not run on this machine (x86_64): it is "
              "built for aarch64; the installed one is kept");
    EXPECT_TRUE(read_file(placed) == kept) << "the installed AppImage changed";
    EXPECT_TRUE(fs::exists(other));
    write_file(other, elf_appimage(world.script_for(world.make_tree(named("Newer Tool")))));
    ASSERT_EQ(error_of(install(other.string())), "ok");
    EXPECT_NE(read_file(world.data() / "Tool-2.0.info").find("NAME=Newer Tool"), std::string::npos);

    EXPECT_EQ(error_of(install("appimage:Tool-2.0")),
              "Provider error: Not an AppImage path: appimage:Tool-2.0");
    EXPECT_EQ(error_of(install((world.root() / "Missing.AppImage").string())),
              "Provider error: Failed to move AppImage to install directory");
    EXPECT_FALSE(fs::exists(world.data() / "Missing.info"));
}

TEST_F(AppImageOperations, InstallThroughALinkInstallsTheFileItNames) {
    // A desktop shortcut to the installed AppImage, opened with the install page.
    const fs::path placed = installed("Tool", named("Tool"));
    const std::string contents = read_file(placed);
    fs::create_directories(world.home() / "Desktop");
    const fs::path shortcut = world.home() / "Desktop/Tool.AppImage";
    fs::create_symlink(placed, shortcut);
    fs::remove(world.data() / "Tool.info");
    ASSERT_EQ(error_of(install(shortcut.string())), "ok");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(placed)));
    EXPECT_EQ(read_file(placed), contents);
    EXPECT_NE(read_file(world.data() / "Tool.info").find("NAME=Tool\n"), std::string::npos);

    // A relative link to a download: the downloaded file is what lands in the folder.
    fs::create_directories(world.home() / "Downloads");
    world.write_appimage(world.home() / "Downloads/Other-2.0.AppImage", named("Other"));
    const fs::path relative = world.home() / "Desktop/Other.AppImage";
    fs::create_symlink("../Downloads/Other-2.0.AppImage", relative);
    ASSERT_EQ(error_of(install(relative.string())), "ok");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(world.appimages() / "Other.AppImage")));
    EXPECT_NE(read_file(world.data() / "Other.info").find("NAME=Other\n"), std::string::npos);

    // A link that leads nowhere installs nothing and harms nothing.
    const fs::path dangling = world.home() / "Desktop/Tool-old.AppImage";
    fs::create_symlink(world.home() / "Downloads/gone.AppImage", dangling);
    world.write_appimage(world.appimages() / "Tool-old.AppImage", named("Kept"));
    EXPECT_EQ(error_of(install(dangling.string())),
              "Provider error: Failed to move AppImage to install directory");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(world.appimages() / "Tool-old.AppImage")));
    EXPECT_FALSE(fs::exists(world.data() / "Tool-old.info"));
}

TEST_F(AppImageOperations, InstallChecksEveryNameRuleBeforeAnythingMoves) {
    // Bar is installed; Low lies in the folder under the suffix in lower case.
    const fs::path bar = installed("Bar", named("Bar"));
    const std::string bar_contents = read_file(bar);
    world.write_appimage(world.appimages() / "Low.appimage", named("Low"));
    write_file(world.appimages() / "notes.txt", "not an AppImage");
    const fs::path desktop = world.home() / "Desktop";
    const fs::path downloads = world.home() / "Downloads";
    fs::create_directories(desktop);
    fs::create_directories(downloads);
    const auto download = [&](const std::string& name) {
        world.write_appimage(downloads / name, named("Download"));
        return downloads / name;
    };
    const auto link_to = [&](const std::string& name, const fs::path& target) {
        fs::create_symlink(target, desktop / name);
        return desktop / name;
    };
    // The longest stem whose desktop entry, written first under a temporary name (".", the name,
    // ".", a 36-character UUID), still fits a 255-byte file name.
    const std::string longest(255 - 38 - std::string("vorel-appimage-.desktop").size(), 'L');

    const struct Case {
        const char* what;
        std::function<fs::path()> given;
        std::string error;   // "ok", or the text after "Provider error: ", where {} is the path
        std::string stem;    // ok: the stem whose record names `placed`
        std::string placed;  // ok: the file in the folder that is integrated
    } cases[] = {
        {"a link to another installed AppImage", [&] { return link_to("Foo.AppImage", bar); }, "ok",
         "Bar", "Bar.AppImage"},
        {"a relative link to one",
         [&] { return link_to("Rel.AppImage", "../.appimages/Bar.AppImage"); }, "ok", "Bar",
         "Bar.AppImage"},
        {"a second hard link of one",
         [&] {
             fs::create_hard_link(bar, desktop / "Hard.AppImage");
             return desktop / "Hard.AppImage";
         },
         "ok", "Bar", "Bar.AppImage"},
        {"a file of the folder named in another letter case",
         [&] { return world.appimages() / "Low.appimage"; }, "ok", "Low", "Low.appimage"},
        {"a link to a file of the folder that is no AppImage",
         [&] { return link_to("Note.AppImage", world.appimages() / "notes.txt"); },
         "Not an AppImage path: " + (world.appimages() / "notes.txt").string(), "", ""},
        {"the longest name that fits", [&] { return download(longest + ".AppImage"); }, "ok",
         longest, longest + ".AppImage"},
        {"one byte longer", [&] { return download(longest + "M.AppImage"); },
         "AppImage file name too long: {}", "", ""},
        {"a 240-byte file name", [&] { return download(std::string(240 - 9, 'N') + ".AppImage"); },
         "AppImage file name too long: {}", "", ""},
        {"the stem ..", [&] { return download("...AppImage"); }, "Not an AppImage path: {}", "",
         ""},
        {"the stem .", [&] { return download("..AppImage"); }, "Not an AppImage path: {}", "", ""},
        {"the empty stem", [&] { return download(".AppImage"); }, "Not an AppImage path: {}", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path given = c.given();
        const std::string given_contents = read_file(given);
        const std::vector<std::string> folder_before = names_in(world.appimages());
        const std::vector<std::string> data_before = names_in(world.data());
        const std::string answer = error_of(install(given.string()));
        if (c.error != "ok") {
            std::string expected = "Provider error: " + c.error;
            if (const auto at = expected.find("{}"); at != std::string::npos)
                expected.replace(at, 2, given.string());
            EXPECT_EQ(answer, expected);
            // Nothing moved, nothing written: the file is where it was.
            EXPECT_EQ(read_file(given), given_contents);
            EXPECT_EQ(names_in(world.appimages()), folder_before);
            EXPECT_EQ(names_in(world.data()), data_before);
            continue;
        }
        EXPECT_EQ(answer, "ok");
        const fs::path placed = world.appimages() / c.placed;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(placed)));
        EXPECT_NE(
            read_file(world.data() / (c.stem + ".info")).find("\nPATH=" + placed.string() + "\n"),
            std::string::npos);
        const auto package = QCoro::waitFor(provider.get_app_info("appimage:" + c.stem)).value();
        EXPECT_TRUE(package && package->installed);
        // Only a file from outside the folder arrives in it; one of the folder keeps its name.
        std::vector<std::string> folder_after = folder_before;
        if (std::find(folder_after.begin(), folder_after.end(), c.placed) == folder_after.end())
            folder_after.push_back(c.placed);
        std::sort(folder_after.begin(), folder_after.end());
        EXPECT_EQ(names_in(world.appimages()), folder_after);
    }
    EXPECT_EQ(read_file(bar), bar_contents);
    EXPECT_TRUE(fs::exists(world.applications() / "vorel-appimage-Bar.desktop"));
    for (const char* stem : {"Foo", "Rel", "Hard", "Note"})
        EXPECT_FALSE(fs::exists(world.data() / (std::string(stem) + ".info"))) << stem;
}

TEST_F(AppImageOperations, RemoveAndRun) {
    const fs::path file = installed("Tool", named("Tool"));
    for (const char* id :
         {"lutris:tool", "APPIMAGE:Tool", "appimage:..", "appimage:a/b", "appimage:"}) {
        EXPECT_EQ(error_of(QCoro::waitFor(provider.remove(id))),
                  std::string("Provider error: Invalid AppImage id: ") + id);
        EXPECT_EQ(error_of(QCoro::waitFor(provider.run(id))),
                  std::string("Provider error: Invalid AppImage id: ") + id);
    }
    // Launched without arguments and not waited for.
    const fs::path marker = world.root() / "ran";
    write_file(file, "#!/bin/sh\necho \"run $#\" >> '" + marker.string() + "'\nsleep 5\n");
    ::chmod(file.c_str(), 0755);
    ASSERT_EQ(error_of(QCoro::waitFor(provider.run("appimage:Tool"))), "ok");
    ASSERT_EQ(error_of(QCoro::waitFor(provider.run("appimage:Tool"))), "ok");
    for (int i = 0; i < 200 && read_file(marker) != "run 0\nrun 0\n"; ++i)
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(25)));
    EXPECT_EQ(read_file(marker), "run 0\nrun 0\n");

    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(error_of(QCoro::waitFor(provider.run("appimage:Tool"))),
              "Provider error: Failed to launch AppImage: Permission denied (os error 13)");

    world.clear_tool_calls();
    ASSERT_EQ(error_of(QCoro::waitFor(provider.remove("appimage:Tool"))), "ok");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(world.data() / "Tool.info"));
    EXPECT_FALSE(fs::exists(world.applications() / "vorel-appimage-Tool.desktop"));
    EXPECT_EQ(error_of(QCoro::waitFor(provider.run("appimage:Tool"))),
              "Package not found: appimage:Tool");
    // Nothing left to remove: still a success, and the caches are refreshed.
    world.clear_tool_calls();
    EXPECT_EQ(error_of(QCoro::waitFor(provider.remove("appimage:Tool"))), "ok");
    EXPECT_EQ(world.tool_calls().size(), 2u);
}

TEST_F(AppImageOperations, RemoveDeletesOnlyFromTheFolder) {
    // A record naming a file elsewhere (edited by hand, or left from another home) does not make
    // that file the provider's to delete.
    const fs::path elsewhere = world.home() / "Documents/Tool.AppImage";
    write_file(elsewhere, "the user's own");
    fs::create_directories(world.appimages());
    for (const fs::path& recorded : {elsewhere, world.appimages() / "../Documents/Tool.AppImage"}) {
        SCOPED_TRACE(recorded.string());
        write_file(world.data() / "Tool.info", "STEM=Tool\nPATH=" + recorded.string() + "\n");
        ASSERT_EQ(error_of(QCoro::waitFor(provider.remove("appimage:Tool"))), "ok");
        EXPECT_EQ(read_file(elsewhere), "the user's own");
        EXPECT_FALSE(fs::exists(world.data() / "Tool.info"));
    }
}

TEST_F(AppImageOperations, ARecordPathCutShortByANulNamesNoFile) {
    // The system would read the path only up to the NUL: a file the record does not name.
    const fs::path victim = world.home() / "precious";
    write_file(victim, "#!/bin/sh\necho ran > '" + (world.root() / "ran").string() + "'\n");
    ::chmod(victim.c_str(), 0755);
    write_file(world.data() / "Tool.info",
               "STEM=Tool\nPATH=" + victim.string() + std::string(1, '\0') + "/Tool.AppImage\n");
    EXPECT_EQ(error_of(QCoro::waitFor(provider.run("appimage:Tool"))),
              "Package not found: appimage:Tool");
    EXPECT_EQ(QCoro::waitFor(provider.resolve_appimage_path("Tool")),
              world.appimages() / "Tool.AppImage");
    ASSERT_EQ(error_of(QCoro::waitFor(provider.remove("appimage:Tool"))), "ok");
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(world.root() / "ran"));
}

TEST_F(AppImageOperations, UpdateFromTheReleaseOfTheUpdateInformation) {
    const std::string info = "gh-releases-zsync|tools|tool|latest|Tool-*.AppImage.zsync";
    installed("Tool-1.0", named("Tool", info));
    server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                 reply(200, release_body("v2.0", {{"Tool-2.0.AppImage.zsync", dl("/z")},
                                                  {"Tool-2.0.AppImage", dl("/dl/tool")}})));
    server.route(
        QStringLiteral("/dl/tool"),
        reply(200, QByteArray::fromStdString(fake_release(world, "Tool Two", "2.0", info))));
    write_update_tool(world, {});
    ASSERT_EQ(error_of(update("appimage:Tool-1.0")), "ok");
    EXPECT_EQ(targets(),
              (std::vector<std::string>{"/repos/tools/tool/releases/latest", "/dl/tool"}));
    // Same file name, new contents, integrated again (executable, new record).
    const std::string record = read_file(world.data() / "Tool-1.0.info");
    EXPECT_NE(record.find("NAME=Tool Two\nVERSION=2.0\n"), std::string::npos) << record;
    EXPECT_TRUE(fs::status(world.appimages() / "Tool-1.0.AppImage").permissions() ==
                static_cast<fs::perms>(0755));
    EXPECT_TRUE(update_tool_calls(world).empty());

    // A download that fails keeps the old file and does not try the tool.
    server.route(QStringLiteral("/dl/tool"), reply(404, "gone"));
    const std::string before = read_file(world.appimages() / "Tool-1.0.AppImage");
    EXPECT_EQ(error_of(update("appimage:Tool-1.0")), "Provider error: Download HTTP 404 Not Found");
    EXPECT_EQ(read_file(world.appimages() / "Tool-1.0.AppImage"), before);
    EXPECT_TRUE(update_tool_calls(world).empty());
}

TEST_F(AppImageOperations, TwoUpdatesOfOneAppImageTakeTurns) {
    const std::string info = "gh-releases-zsync|tools|tool|latest|Tool-*.AppImage";
    installed("Tool", named("Tool", info));
    server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                 reply(200, release_body("v2.0", {{"Tool-2.0.AppImage", dl("/dl/tool")}})));
    const std::string release = fake_release(world, "Tool Two", "2.0", info);
    HttpResponse slow = reply(200, QByteArray::fromStdString(release + std::string(20000, '#')));
    slow.bytes_per_second = 40000;  // half a second each
    server.route(QStringLiteral("/dl/tool"), slow);
    // Both downloads would write Tool.download.tmp: the second waits for the first.
    auto first = provider.update("appimage:Tool");
    auto second = provider.update("appimage:Tool");
    EXPECT_EQ(error_of(QCoro::waitFor(std::move(first))), "ok");
    EXPECT_EQ(error_of(QCoro::waitFor(std::move(second))), "ok");
    EXPECT_EQ(read_file(world.appimages() / "Tool.AppImage"), release + std::string(20000, '#'));
    EXPECT_EQ(server.count(QStringLiteral("/dl/tool")), 2);
}

TEST_F(AppImageOperations, ChangesToOneAppImageTakeTurnsAndARemovalStays) {
    const std::string info = "gh-releases-zsync|tools|tool|latest|Tool-*.AppImage";
    const fs::path file = installed("Tool", named("Tool", info));
    server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                 reply(200, release_body("v2.0", {{"Tool-2.0.AppImage", dl("/dl/tool")}})));
    HttpResponse held = reply(200, QByteArray::fromStdString(fake_release(world, "Two", "2.0")));
    held.held = true;
    server.route(QStringLiteral("/dl/tool"), held);
    // An update downloading, then a removal and another update of the same AppImage.
    auto updating = provider.update("appimage:Tool");
    while (server.count(QStringLiteral("/dl/tool")) == 0)
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
    auto removing = provider.remove("appimage:Tool");
    auto updating_again = provider.update("appimage:Tool");
    server.release(QStringLiteral("/dl/tool"));
    EXPECT_EQ(error_of(QCoro::waitFor(std::move(updating))), "ok");
    EXPECT_EQ(error_of(QCoro::waitFor(std::move(removing))), "ok");
    // Judged at its turn: what it would update is gone.
    EXPECT_EQ(error_of(QCoro::waitFor(std::move(updating_again))),
              "Package not found: appimage:Tool");
    EXPECT_EQ(server.count(QStringLiteral("/dl/tool")), 1);
    // What the user removed stays removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_FALSE(fs::exists(world.data() / "Tool.info"));
    EXPECT_FALSE(fs::exists(world.applications() / "vorel-appimage-Tool.desktop"));
    EXPECT_TRUE(QCoro::waitFor(provider.list_installed()).value().empty());

    // Deleted by hand while its update downloads: not brought back.
    installed("Tool", named("Tool", info));
    server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                 reply(200, release_body("v2.0", {{"Tool-2.0.AppImage", dl("/dl/again")}})));
    server.route(QStringLiteral("/dl/again"), held);
    auto overtaken = provider.update("appimage:Tool");
    while (server.count(QStringLiteral("/dl/again")) == 0)
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
    fs::remove(file);
    server.release(QStringLiteral("/dl/again"));
    EXPECT_EQ(error_of(QCoro::waitFor(std::move(overtaken))),
              "Provider error: The AppImage " + file.string() +
                  " was removed or replaced while its update downloaded: the update is not "
                  "installed");
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_TRUE(download_temps(world.appimages()).empty());
}

// The update holds the AppImage it begins with from its turn on, and gives the name to the new
// version only while the name still leads there: a file deleted by hand meanwhile is not brought
// back, and whatever the user puts at the name stays, even a new file or link that got the
// deleted one's inode number.
TEST_F(AppImageOperations, WhatTheUserPutsAtTheNameDuringAnUpdateStays) {
    enum class When { Lookup, Download, Tool };
    enum class Does { Delete, SaveANewFile, MakeALink };
    const struct {
        const char* stem;
        When when;
        Does does;
    } cases[] = {
        {"LookupDelete", When::Lookup, Does::Delete},
        {"LookupNewFile", When::Lookup, Does::SaveANewFile},
        {"DownloadNewFile", When::Download, Does::SaveANewFile},
        {"DownloadLink", When::Download, Does::MakeALink},
        {"ToolDelete", When::Tool, Does::Delete},
        {"ToolNewFile", When::Tool, Does::SaveANewFile},
    };
    const fs::path notes = world.home() / "notes.txt";
    write_file(notes, "the user's notes");
    const fs::path replacement = world.root() / "replacement";
    const std::string zsync = "zsync|https://example.org/x.zsync";
    write_file(replacement, fake_release(world, "Tool Two", "2.0", zsync));
    const fs::path gate = world.root() / "gate";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string stem = c.stem;
        const std::string info =
            c.when == When::Tool ? zsync : "gh-releases-zsync|tools|" + stem + "|latest|*.AppImage";
        const fs::path file = installed(stem, named(stem, info));
        const QString api = QString::fromStdString("/repos/tools/" + stem + "/releases/latest");
        const QString asset = QString::fromStdString("/dl/" + stem);
        HttpResponse release =
            reply(200, release_body("v2.0", {{stem + "-2.0.AppImage", dl(asset.toStdString())}}));
        HttpResponse body =
            reply(200, QByteArray::fromStdString(fake_release(world, "Two", "2.0", info)));
        (c.when == When::Lookup ? release : body).held = true;
        server.route(api, release);
        server.route(asset, body);
        fs::remove(gate);
        fs::remove(world.root() / "appimageupdate.log");
        UpdateToolScript tool;
        tool.replacement = replacement;
        tool.gate = gate;
        tool.editions = UpdateToolScript::Editions::Both;
        write_update_tool(world, tool);

        auto updating = provider.update("appimage:" + stem);
        const auto reached = [&] {
            switch (c.when) {
                case When::Lookup:
                    return server.count(api) > 0;
                case When::Download:
                    return server.count(asset) > 0;
                case When::Tool:
                    return !update_tool_calls(world).empty();
            }
            return false;
        };
        for (int i = 0; i < 1000 && !reached(); ++i)
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
        ASSERT_TRUE(reached());
        bool reused = false;
        if (c.does == Does::Delete) {
            fs::remove(file);
        } else if (c.does == Does::SaveANewFile) {
            reused = replace_by_hand(file, [](const fs::path& p) { write_file(p, "newer"); });
        } else {
            reused =
                replace_by_hand(file, [&](const fs::path& p) { fs::create_symlink(notes, p); });
        }
        SCOPED_TRACE(reused ? "the user's file got the old number" : "a new number");
        server.release(c.when == When::Lookup ? api : asset);
        write_file(gate, "");
        EXPECT_EQ(error_of(QCoro::waitFor(std::move(updating))),
                  "Provider error: The AppImage " + file.string() +
                      " was removed or replaced while its update downloaded: the update is not "
                      "installed");
        switch (c.does) {
            case Does::Delete:
                EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
                break;
            case Does::SaveANewFile:
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
                EXPECT_TRUE(read_file(file) == "newer") << "the user's file is overwritten";
                break;
            case Does::MakeALink:
                ASSERT_TRUE(fs::is_symlink(file)) << "the user's link is overwritten";
                EXPECT_EQ(fs::read_symlink(file), notes);
                break;
        }
        EXPECT_EQ(read_file(notes), "the user's notes");
        EXPECT_TRUE(download_temps(world.appimages()).empty());
        EXPECT_TRUE(unnamed_files(::getpid(), world.appimages()).empty());
        EXPECT_FALSE(fs::exists(world.appimages() / kToolReleaseName));
    }
}

TEST_F(AppImageOperations, AnUpdatedAppImageKnowsTheReleaseItHas) {
    // File names that carry the version; the update keeps the name.
    const struct {
        const char* stem;
        const char* info;      // update information; none: the record's repository
        const char* version;   // the new file's own version
        const char* recorded;  // VERSION afterwards
    } cases[] = {
        {"Loop-1.0", "gh-releases-zsync|o|Loop|latest|Loop-*.AppImage", "", "v2.0"},
        {"Knot-1.0", "", "2.0", "2.0"},
        {"Bend-1.0", "", "", "v2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string stem = c.stem;
        const std::string repo = stem.substr(0, 4);
        installed(stem, named(repo, c.info));
        if (std::string(c.info).empty()) {
            write_file(world.data() / (stem + ".info"),
                       read_file(world.data() / (stem + ".info")) + "GITHUB_REPO=o/" + repo + "\n");
        }
        // The integration drops the remembered repository: the search finds it again.
        server.route(QStringLiteral("/search/repositories"),
                     reply(200, QByteArray::fromStdString(R"({"items":[{"name":")" + repo +
                                                          R"(","owner":{"login":"o"}}]})")));
        const QString release_path =
            QString::fromStdString("/repos/o/" + repo + "/releases/latest");
        const std::string asset = "/dl/" + repo;
        server.route(release_path,
                     reply(200, release_body("v2.0", {{repo + "-2.0.AppImage", dl(asset)}})));
        server.route(QString::fromStdString(asset),
                     reply(200, QByteArray::fromStdString(
                                    fake_release(world, repo + " Two", c.version, c.info))));
        EXPECT_EQ(updates(), std::vector<std::string>{"appimage:" + stem});
        ASSERT_EQ(error_of(update("appimage:" + stem)), "ok");
        const std::string record = read_file(world.data() / (stem + ".info"));
        EXPECT_NE(record.find(std::string("\nVERSION=") + c.recorded + "\n"), std::string::npos)
            << record;
        EXPECT_NE(record.find("\nRELEASE=v2.0\n"), std::string::npos) << record;
        // Never offered what it already has: not by the asset's build under the tag, and not by
        // the version either, which alone decides for a record that knows no build (one an
        // update wrote before builds were kept).
        EXPECT_TRUE(updates().empty());
        const auto build = record.find("RELEASE_ASSET_ID=");
        ASSERT_NE(build, std::string::npos) << record;
        write_file(world.data() / (stem + ".info"), record.substr(0, build));
        EXPECT_TRUE(updates().empty());
        EXPECT_EQ(error_of(QCoro::waitFor(provider.remove("appimage:" + stem))), "ok");
    }
}

TEST_F(AppImageOperations, UpdateInformationNamingATagFollowsThatRelease) {
    // The repository's latest release is an older stable build; its "continuous" release is
    // newer. Update information that names the tag, in either form, follows that release; an
    // address of the latest release's file follows the latest.
    const std::string web = server.base_url().toStdString();
    const struct {
        const char* what;
        std::string info;
        bool continuous;  // false: the latest release
    } cases[] = {
        {"a tag in the releases form",
         "gh-releases-zsync|tools|tool|continuous|Tool-*.AppImage.zsync", true},
        {"a release file's address",
         "zsync|" + web + "/tools/tool/releases/download/continuous/Tool-x86_64.AppImage.zsync",
         true},
        {"the latest release's file address",
         "zsync|" + web + "/tools/tool/releases/latest/download/Tool-x86_64.AppImage.zsync", false},
    };
    const QString latest = QStringLiteral("/repos/tools/tool/releases/latest");
    const QString tagged = QStringLiteral("/repos/tools/tool/releases/tags/continuous");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString followed = c.continuous ? tagged : latest;
        const QString other = c.continuous ? latest : tagged;
        const QString other_file =
            c.continuous ? QStringLiteral("/dl/stable") : QStringLiteral("/dl/build");
        const int followed_before = server.count(followed);
        const int other_before = server.count(other) + server.count(other_file);
        installed("Tool", named("Tool", c.info));
        server.route(
            latest, reply(200, release_body("v1.5", {{"Tool-x86_64.AppImage", dl("/dl/stable")}})));
        server.route(tagged, reply(200, release_body("continuous",
                                                     {{"Tool-x86_64.AppImage", dl("/dl/build")}})));
        const std::string build = fake_release(world, "Tool Build", "", c.info);
        const std::string stable = fake_release(world, "Tool Stable", "1.5", c.info);
        server.route(QStringLiteral("/dl/build"), reply(200, QByteArray::fromStdString(build)));
        server.route(QStringLiteral("/dl/stable"), reply(200, QByteArray::fromStdString(stable)));
        EXPECT_EQ(updates(), std::vector<std::string>{"appimage:Tool"});
        ASSERT_EQ(error_of(update("appimage:Tool")), "ok");
        EXPECT_TRUE(read_file(world.appimages() / "Tool.AppImage") ==
                    (c.continuous ? build : stable))
            << "not the release followed";
        const std::string record = read_file(world.data() / "Tool.info");
        EXPECT_NE(record.find(c.continuous ? "\nRELEASE=continuous\n" : "\nRELEASE=v1.5\n"),
                  std::string::npos)
            << record;
        EXPECT_TRUE(updates().empty());
        // Checks and updates alike ask for that release alone.
        EXPECT_EQ(server.count(followed) - followed_before, 3);
        EXPECT_EQ(server.count(other) + server.count(other_file) - other_before, 0);
        EXPECT_EQ(error_of(QCoro::waitFor(provider.remove("appimage:Tool"))), "ok");
    }
}

TEST_F(AppImageOperations, ANewBuildUnderTheInstalledTagIsOfferedOnce) {
    // The same tag, asset name and address for every build; each upload has its own id and time.
    const struct {
        const char* what;
        const char* stem;
        const char* info;  // update information; none: the record's repository
        const char* release_path;
        const char* tag;
    } cases[] = {
        {"update information naming a moving tag", "Cont",
         "gh-releases-zsync|o|Cont|continuous|Cont-*.AppImage",
         "/repos/o/Cont/releases/tags/continuous", "continuous"},
        {"the repository's latest release, rebuilt", "Knot-1.0", "",
         "/repos/o/Knot/releases/latest", "v2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = c.stem;
        const std::string repo = stem.substr(0, 4);
        const fs::path record = world.data() / (stem + ".info");
        installed(stem, named(repo, c.info));
        if (std::string(c.info).empty())
            write_file(record, read_file(record) + "GITHUB_REPO=o/" + repo + "\n");
        // The integration drops the remembered repository: the search finds it again.
        server.route(QStringLiteral("/search/repositories"),
                     reply(200, QByteArray::fromStdString(R"({"items":[{"name":")" + repo +
                                                          R"(","owner":{"login":"o"}}]})")));
        const std::string name = repo + "-x86_64.AppImage";
        const std::string asset = "/dl/" + repo + "/" + c.tag + "/" + name;
        const auto serve_build = [&](std::uint64_t id, const std::string& updated_at) {
            server.route(c.release_path,
                         reply(200, release_body_with(c.tag, {{name, dl(asset), id, updated_at}})));
            const std::string file =
                fake_release(world, repo + " " + std::to_string(id), "", c.info);
            server.route(QString::fromStdString(asset),
                         reply(200, QByteArray::fromStdString(file)));
            return file;
        };
        serve_build(11, "2026-12-01T10:00:00Z");
        EXPECT_EQ(updates(), std::vector<std::string>{"appimage:" + stem});
        ASSERT_EQ(error_of(update("appimage:" + stem)), "ok");
        const std::string with_build = read_file(record);
        EXPECT_NE(with_build.find(std::string("\nRELEASE=") + c.tag +
                                  "\nRELEASE_ASSET_ID=11\n"
                                  "RELEASE_ASSET_UPDATED=2026-12-01T10:00:00Z\n"),
                  std::string::npos)
            << with_build;
        EXPECT_TRUE(updates().empty());

        const std::string build_12 = serve_build(12, "2026-12-08T10:00:00Z");
        // A record written before builds were kept knows the tag alone: as before, nothing new.
        const auto cut = with_build.find("RELEASE_ASSET_ID=");
        write_file(record, with_build.substr(0, cut));
        EXPECT_TRUE(updates().empty());
        write_file(record, with_build);
        // With the build: the new one is offered, installed, and then current.
        EXPECT_EQ(updates(), std::vector<std::string>{"appimage:" + stem});
        ASSERT_EQ(error_of(update("appimage:" + stem)), "ok");
        EXPECT_NE(read_file(record).find("\nRELEASE_ASSET_ID=12\n"), std::string::npos)
            << read_file(record);
        EXPECT_TRUE(read_file(world.appimages() / (stem + ".AppImage")) == build_12)
            << "not the new build";
        EXPECT_TRUE(updates().empty());
        EXPECT_EQ(server.count(QString::fromStdString(asset)), 2);
        EXPECT_EQ(error_of(QCoro::waitFor(provider.remove("appimage:" + stem))), "ok");
    }
}

TEST_F(AppImageOperations, ALookupThatCouldNotBeMadeIsSaidSo) {
    // GitHub's own answers for a refusal: its rate limits with the time to wait, any other
    // refusal with its message, failures on its side, an answer that is not GitHub's; and no
    // answer at all. None of them falls back to the tool.
    const qint64 reset = QDateTime::currentSecsSinceEpoch() + 3600;
    const std::string reset_text =
        QDateTime::fromSecsSinceEpoch(reset, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss").toStdString();
    const std::string limited = "GitHub refused the request for now (rate limit); ";
    const struct {
        const char* what;
        HttpResponse answer;
        std::string error;  // after "Provider error: "
    } cases[] = {
        {"primary rate limit", primary_rate_limit(reset),
         limited + "try again after " + reset_text + " UTC (in "},
        // Requests remain: only the message tells this limit, and the reset is not its end.
        {"secondary rate limit", secondary_rate_limit(),
         limited + "try again in a minute at the earliest"},
        {"secondary rate limit with retry-after", secondary_rate_limit(60),
         limited + "try again in 60 seconds"},
        {"secondary rate limit as 429", secondary_rate_limit(1, 429),
         limited + "try again in 1 second"},
        {"another refusal", reply(403, R"({"message":"Repository access blocked"})"),
         "GitHub refused the request: 403 Forbidden (Repository access blocked)"},
        {"failure on GitHub's side", reply(503, "<html>busy</html>"),
         "GitHub could not answer: 503 Service Unavailable"},
        {"an answer that is not GitHub's", reply(200, "<html>Sign in to the network</html>"),
         "GitHub's answer could not be read"},
    };
    installed("Tool", named("Tool", "gh-releases-zsync|tools|tool|latest|Tool-*.AppImage"));
    installed("Seek-1.0", named("Seek"));
    write_update_tool(world, {1, 0, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log("vorel_daemon::providers::appimage");
        server.route(QStringLiteral("/repos/tools/tool/releases/latest"), c.answer);
        server.route(QStringLiteral("/search/repositories"), c.answer);
        for (const char* id : {"appimage:Tool", "appimage:Seek-1.0"}) {
            const std::string error = error_of(update(id));
            EXPECT_TRUE(error.starts_with("Provider error: " + c.error)) << id << ": " << error;
        }
        EXPECT_TRUE(update_tool_calls(world).empty());
        // The checks say which AppImages could not be checked.
        EXPECT_TRUE(updates().empty());
        for (const char* stem : {"Tool", "Seek-1.0"}) {
            const auto lines =
                log.lines_with("Update check for " + std::string(stem) + " could not be made: ");
            ASSERT_EQ(lines.size(), 1u) << stem;
            EXPECT_NE(lines.front().find(c.error), std::string::npos) << lines.front();
        }
    }
    // Nothing listening where GitHub should be.
    world.env().set("VOREL_GITHUB_API", "http://127.0.0.1:1");
    for (const char* id : {"appimage:Tool", "appimage:Seek-1.0"}) {
        const std::string error = error_of(update(id));
        EXPECT_TRUE(error.starts_with("Provider error: GitHub could not be asked: ")) << error;
    }
    EXPECT_TRUE(update_tool_calls(world).empty());
}

TEST_F(AppImageOperations, UpdateThroughTheSearchedRepository) {
    installed("Tool-1.0", named("Tool"));
    // A repository whose name only contains the AppImage's is not the AppImage's: its release is
    // never downloaded (and run), the tool is asked instead.
    server.route(QStringLiteral("/search/repositories"),
                 reply(200, R"({"items":[{"name":"tool-nightly","owner":{"login":"someone"}}]})"));
    server.route(QStringLiteral("/repos/someone/tool-nightly/releases/latest"),
                 reply(200, release_body("v9.9", {{"Tool-9.9.AppImage", dl("/dl/nightly")}})));
    server.route(QStringLiteral("/dl/nightly"),
                 reply(200, QByteArray::fromStdString(fake_release(world, "Nightly", "9.9"))));
    write_update_tool(world, {0, 1, {}});
    EXPECT_EQ(error_of(update("appimage:Tool-1.0")), "Provider error: AppImageUpdate failed");
    EXPECT_EQ(
        targets(),
        (std::vector<std::string>{"/search/repositories?q=tool&sort=stars&order=desc&per_page=5"}));
    EXPECT_EQ(read_file(world.data() / "Tool-1.0.info").find("GITHUB_REPO="), std::string::npos);
    fs::remove(world.bin() / "AppImageUpdate");

    // Tag and address go into the log on one line each.
    LogCapture log("vorel_daemon::providers::appimage");
    server.route(QStringLiteral("/search/repositories"),
                 reply(200, R"({"items":[{"name":"tool","owner":{"login":"tools"}}]})"));
    server.route(
        QStringLiteral("/repos/tools/tool/releases/latest"),
        reply(200, release_body("v2.0\x1b]0;owned\x07", {{"Tool-2.0.AppImage", dl("/dl/tool")}})));
    server.route(QStringLiteral("/dl/tool"),
                 reply(200, QByteArray::fromStdString(fake_release(world, "Tool Two", "2.0"))));
    ASSERT_EQ(error_of(update("appimage:Tool-1.0")), "ok");
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/search/repositories?q=tool&sort=stars&order=desc&per_page=5",
                             "/search/repositories?q=tool&sort=stars&order=desc&per_page=5",
                             "/repos/tools/tool/releases/latest",
                             "/repos/tools/tool/releases/latest", "/dl/tool"}));
    EXPECT_EQ(
        log.lines_with("Downloading Tool-1.0 update via GitHub search"),
        std::vector<std::string>{
            "Downloading Tool-1.0 update via GitHub search (v2.0 ]0;owned ) — " + dl("/dl/tool")});
    // The integration rewrote the record: the remembered repository is gone again.
    const std::string record = read_file(world.data() / "Tool-1.0.info");
    EXPECT_EQ(record.find("GITHUB_REPO="), std::string::npos);
    EXPECT_NE(record.find("NAME=Tool Two"), std::string::npos);

    // An address that breaks the line is logged on one line (and not fetched).
    server.route(
        QStringLiteral("/repos/tools/tool/releases/latest"),
        reply(200, release_body("v3.0", {{"Tool-3.0.AppImage", "https://x.test/a\nFAKE"}})));
    EXPECT_EQ(error_of(update("appimage:Tool-1.0")),
              "Provider error: Download request failed: only https addresses are fetched");
    EXPECT_EQ(log.lines_with("Downloading Tool-1.0 update via GitHub search (v3.0)"),
              std::vector<std::string>{
                  "Downloading Tool-1.0 update via GitHub search (v3.0) — https://x.test/a FAKE"});
}

// The tool's command-line edition is run when it can be started, else the graphical one, which
// writes the new version beside the old file; either works on a copy in a folder of the
// daemon's, so that what it writes reaches the AppImage folder only as the finished update.
TEST_F(AppImageOperations, UpdateWithTheTool) {
    // Update information of another kind: the tool at once, no GitHub request.
    const std::string info = "zsync|https://example.org/o.zsync";
    const fs::path file = installed("Other", named("Other", info));
    const fs::path replacement = world.root() / "replacement";
    write_file(replacement, fake_release(world, "Other Two", "2.0", info));
    const std::string work = (world.home() / ".local/share/vorel/appimage-updates").string();
    // The tool's folder goes with the update, whatever the tool wrote there.
    const auto work_left = [&] {
        for (int i = 0; i < 500 && !names_in(work).empty(); ++i)
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
        return names_in(work);
    };
    using Editions = UpdateToolScript::Editions;
    const struct {
        const char* what;
        Editions editions;
        std::string call;  // the program and its options before the copy's path
    } editions[] = {
        {"command line", Editions::CommandLine, "appimageupdatetool --overwrite "},
        {"graphical", Editions::Graphical, "AppImageUpdate "},
        {"both", Editions::Both, "appimageupdatetool --overwrite "},
    };
    for (const auto& c : editions) {
        SCOPED_TRACE(c.what);
        world.write_appimage(file, named("Other", info));
        fs::remove(world.root() / "appimageupdate.log");
        UpdateToolScript script;
        script.replacement = replacement;
        script.editions = c.editions;
        write_update_tool(world, script);
        ASSERT_EQ(error_of(update("appimage:Other")), "ok");
        const auto calls = update_tool_calls(world);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].starts_with(c.call + work + "/Other.update-")) << calls[0];
        EXPECT_TRUE(calls[0].ends_with("/Other.AppImage")) << calls[0];
        EXPECT_EQ(read_file(file), read_file(replacement));
        EXPECT_NE(read_file(world.data() / "Other.info").find("NAME=Other Two"), std::string::npos);
        EXPECT_EQ(names_in(world.appimages()), std::vector<std::string>{"Other.AppImage"})
            << "a second package";
        EXPECT_TRUE(work_left().empty());
    }
    EXPECT_TRUE(server.requests().isEmpty()) << testing::PrintToString(targets());

    // Failures leave the installed file as it was and nothing the tool wrote.
    const std::string before = read_file(file);
    write_file(replacement, with_elf_machine(fake_release(world, "Other Arm", "3.0", info), 183));
    const struct {
        const char* what;
        Editions editions;
        int update_exit;
        bool writes;
        std::string error;
    } failures[] = {
        {"ends well but writes nothing", Editions::CommandLine, 0, false,
         "AppImageUpdate did not replace " + file.string() + ": nothing was updated"},
        {"leaves a file that cannot run here", Editions::Graphical, 0, true,
         "The file AppImageUpdate left does not run on this machine (x86_64): it is built for "
         "aarch64"},
        {"fails after writing beside", Editions::Graphical, 1, true, "AppImageUpdate failed"},
        {"fails after overwriting", Editions::CommandLine, 1, true, "AppImageUpdate failed"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        UpdateToolScript script;
        script.update_exit = c.update_exit;
        script.editions = c.editions;
        if (c.writes)
            script.replacement = replacement;
        write_update_tool(world, script);
        EXPECT_EQ(error_of(update("appimage:Other")), "Provider error: " + c.error);
        EXPECT_EQ(read_file(file), before);
        EXPECT_EQ(names_in(world.appimages()), std::vector<std::string>{"Other.AppImage"});
        EXPECT_TRUE(work_left().empty());
        EXPECT_NE(read_file(world.data() / "Other.info").find("NAME=Other Two"), std::string::npos);
    }

    // A GitHub release that cannot be found: the tool; its failure is the update's.
    installed("Gone", named("Gone", "gh-releases-zsync|o|gone|latest|*.AppImage.zsync"));
    write_update_tool(world, {0, 1, {}});
    EXPECT_EQ(error_of(update("appimage:Gone")), "Provider error: AppImageUpdate failed");
    UpdateToolScript none;
    none.editions = Editions::Both;
    write_update_tool(world, none);
    fs::remove(world.bin() / "AppImageUpdate");
    fs::remove(world.bin() / "appimageupdatetool");
    EXPECT_EQ(error_of(update("appimage:Gone")),
              "Provider error: AppImageUpdate not found. Install it to enable AppImage updates.");

    EXPECT_EQ(error_of(update("appimage:Missing")), "Package not found: appimage:Missing");
    EXPECT_EQ(error_of(update("appimage:")), "Package not found: appimage:");
    EXPECT_EQ(error_of(update("/x/Tool.AppImage")),
              "Provider error: Invalid AppImage id: /x/Tool.AppImage");
}

TEST_F(AppImageOperations, UpdateWritesOnlyInTheFolder) {
    // A record naming a file elsewhere, or a link in the folder leading there, does not make
    // that file the provider's to write over, whichever way the new release would come.
    const std::string github = "gh-releases-zsync|tools|tool|latest|Tool-*.AppImage";
    const std::string zsync = "zsync|https://example.org/tool.zsync";
    server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                 reply(200, release_body("v2.0", {{"Tool-2.0.AppImage", dl("/dl/tool")}})));
    server.route(QStringLiteral("/dl/tool"),
                 reply(200, QByteArray::fromStdString(fake_release(world, "Tool Two", "2.0"))));
    const fs::path replacement = world.root() / "replacement";
    write_file(replacement, fake_release(world, "Tool Two", "2.0"));
    write_update_tool(world, {0, 0, replacement});
    fs::create_directories(world.home() / "Documents");

    enum class Names { InFolder, RecordElsewhere, LinkElsewhere };
    const struct {
        const char* stem;
        Names names;
        const std::string& info;
    } cases[] = {
        {"InFolder-GitHub", Names::InFolder, github},
        {"InFolder-Tool", Names::InFolder, zsync},
        {"Record-GitHub", Names::RecordElsewhere, github},
        {"Record-Tool", Names::RecordElsewhere, zsync},
        {"Link-GitHub", Names::LinkElsewhere, github},
        {"Link-Tool", Names::LinkElsewhere, zsync},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string stem = c.stem;
        const fs::path file = installed(stem, named("Tool", c.info));
        const fs::path elsewhere = world.home() / "Documents" / (stem + "-report.pdf");
        write_file(elsewhere, "the user's own");
        if (c.names == Names::RecordElsewhere) {
            write_file(
                world.data() / (stem + ".info"),
                "STEM=" + stem + "\nPATH=" + elsewhere.string() + "\nUPDATE_INFO=" + c.info + "\n");
        } else if (c.names == Names::LinkElsewhere) {
            fs::remove(file);
            fs::create_symlink(elsewhere, file);
        }
        const auto asked = server.requests().size();
        fs::remove(world.root() / "appimageupdate.log");
        const Result<void> result = update("appimage:" + stem);
        EXPECT_EQ(read_file(elsewhere), "the user's own");
        if (c.names == Names::InFolder) {
            EXPECT_EQ(error_of(result), "ok");
            EXPECT_NE(read_file(world.data() / (stem + ".info")).find("NAME=Tool Two"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(error_of(result), "Provider error: The file " +
                                        fs::canonical(elsewhere).string() +
                                        " is not in the AppImage folder " +
                                        world.appimages().string() + ": it is left as it is");
        // Refused before anything is asked or run.
        EXPECT_EQ(server.requests().size(), asked);
        EXPECT_TRUE(update_tool_calls(world).empty());
        if (c.names == Names::LinkElsewhere) {
            EXPECT_TRUE(fs::is_symlink(file));
        }
    }
}

TEST_F(AppImageOperations, ListUpdates) {
    EXPECT_TRUE(updates().empty());
    EXPECT_TRUE(server.requests().isEmpty());

    // Read in the order: without, with, without (the folder order is not fixed, the result's is).
    installed("Aaa-1.0", named("A"));
    installed("Bbb", named("B", "gh-releases-zsync|o|bbb|latest|*.AppImage.zsync"));
    installed("Ccc-3.0", named("C"));
    installed("Ddd", named("D", "zsync|https://example.org/d.zsync"));
    installed("Eee", named("E", "zsync|https://example.org/e.zsync"));
    installed("Gone-1.0", named("Gone"));
    fs::remove(world.appimages() / "Gone-1.0.AppImage");
    write_file(world.data() / "Aaa-1.0.info",
               read_file(world.data() / "Aaa-1.0.info") + "GITHUB_REPO=o/aaa\n");
    server.route(QStringLiteral("/repos/o/aaa/releases/latest"),
                 reply(200, release_body("v1.1", {{"Aaa.AppImage", "u"}})));
    server.route(QStringLiteral("/repos/o/bbb/releases/latest"),
                 reply(200, release_body("v1.5", {{"Bbb.AppImage", "u"}})));
    server.route(QStringLiteral("/search/repositories"),
                 reply(200, R"({"items":[{"name":"ccc","owner":{"login":"o"}}]})"));
    server.route(QStringLiteral("/repos/o/ccc/releases/latest"),
                 reply(200, release_body("v3.0", {{"Ccc.AppImage", "u"}})));
    // The tool says yes (exit 1) for every AppImage it is asked about.
    write_update_tool(world, {1, 0, {}});
    // Those with update information first, each group in the order the records are read.
    std::vector<std::string> with_info;
    std::vector<std::string> expected;
    const auto listed = QCoro::waitFor(provider.list_installed());
    for (const auto& p : listed.value()) {
        if (p.id == "appimage:Bbb" || p.id == "appimage:Ddd" || p.id == "appimage:Eee")
            with_info.push_back(p.id);
    }
    expected = with_info;
    expected.push_back("appimage:Aaa-1.0");
    EXPECT_EQ(updates(), expected);
    // Ccc is current; its repository was found and remembered.
    EXPECT_NE(read_file(world.data() / "Ccc-3.0.info").find("GITHUB_REPO=o/ccc\n"),
              std::string::npos);
    // The check asks the tool's command-line edition when it is there, else the graphical one.
    for (const auto& call : update_tool_calls(world))
        EXPECT_TRUE(call.starts_with("appimageupdatetool --check-for-update ")) << call;
    EXPECT_EQ(update_tool_calls(world).size(), 2u);
    UpdateToolScript graphical;
    graphical.check_exit = 1;
    graphical.editions = UpdateToolScript::Editions::Graphical;
    write_update_tool(world, graphical);
    fs::remove(world.root() / "appimageupdate.log");
    EXPECT_EQ(updates(), expected);
    for (const auto& call : update_tool_calls(world))
        EXPECT_TRUE(call.starts_with("AppImageUpdate --check-for-update ")) << call;
    EXPECT_EQ(update_tool_calls(world).size(), 2u);

    // Exit 2 is not an update; a rate-limited GitHub is no update either, and no error.
    write_update_tool(world, {2, 0, {}});
    server.route(QStringLiteral("/repos/o/aaa/releases/latest"), reply(403, "{}"));
    server.route(QStringLiteral("/repos/o/bbb/releases/latest"), reply(429, "{}"));
    EXPECT_TRUE(updates().empty());
}

}  // namespace
}  // namespace vorel::test
