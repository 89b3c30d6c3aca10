// The real daemon with the real native source over a private bus, on the stand-in containers of
// tests/fixtures/distrobox: a local .deb goes in with InstallPackage, shows in ListInstalled and
// goes out with RemovePackage; a failed install leaves no record, an install refuses a cancel once
// its script runs, a removal queued behind an install is judged at its turn, and an install or
// removal cut off by a killed daemon is settled by the next one.
#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "tests/vorel-daemon/daemon_test.h"
#include "tests/vorel-daemon/native/fake_distrobox.h"

namespace vorel::test {
namespace {

using nlohmann::json;

FakeDistrobox::PackageContents hello(std::vector<std::string> flags = {}) {
    return {"hello",
            {{"/usr/bin/hello", "#!/bin/sh\necho hello\n"},
             {"/usr/share/applications/hello.desktop", "[Desktop Entry]\nExec=hello\n"}},
            {"/usr/bin/hello"},
            std::move(flags)};
}

class DistroboxDaemonTest : public DaemonTest {
protected:
    void SetUp() override { start(options()); }
    DaemonProcess::Options options() const {
        DaemonProcess::Options options;
        options.extra_env.insert("PATH", fake_.path_value());
        options.extra_env.insert("HOME", env_.home());
        options.extra_env.insert("VOREL_DEBIAN_IMAGE", "test-debian-image");
        return options;
    }
    std::vector<std::string> transaction(const QString& member, const QString& argument) {
        const QString id = client_->call_text(member, {argument});
        EXPECT_FALSE(id.isEmpty());
        EXPECT_TRUE(client_->wait_finished(id, 1, 60000)) << member.toStdString();
        return describe_signals(client_->signals_for(id));
    }
    json installed() { return json::parse(client_->call_text("ListInstalled").toStdString()); }
    QString records() const { return env_.home() + "/.local/share/vorel/packages"; }

    FakeDistrobox fake_{env_};
};

TEST_F(DistroboxDaemonTest, LocalDebInstallsListsAndRemoves) {
    const QString deb = fake_.make_package("hello_1.0-1_amd64.deb", hello());
    EXPECT_EQ(transaction("InstallPackage", deb),
              (std::vector<std::string>{"Started " + deb.toStdString(), "Progress 100",
                                        "Finished true Installation successful"}));
    EXPECT_TRUE(
        daemon_->wait_for_output("Creating distrobox container vorel-debian (test-debian-image)"));
    EXPECT_TRUE(daemon_->wait_for_output("Container vorel-debian ready"));
    EXPECT_TRUE(QFileInfo(env_.home() + "/.local/bin/hello").isExecutable());

    const json expected =
        json::parse(R"JSON({"id":"distrobox:vorel-debian:hello:deb","name":"hello",
        "version":"","description":"Installed in Debian container (vorel-debian)",
        "provider":"Distrobox","installed":true,"icon_url":null,"remote":null,"screenshots":[]})JSON");
    EXPECT_EQ(installed(), json::array({expected}));
    EXPECT_EQ(
        json::parse(
            client_->call_text("GetAppInfo", {"distrobox:vorel-debian:hello:deb"}).toStdString()),
        expected);
    // The search cache was emptied by the install, so the new package is found.
    EXPECT_EQ(json::parse(client_->call_text("Search", {"hello"}).toStdString()),
              json::array({expected}));

    EXPECT_EQ(transaction("RemovePackage", "distrobox:vorel-debian:hello:deb"),
              (std::vector<std::string>{"Started distrobox:vorel-debian:hello:deb", "Progress 10",
                                        "Progress 100", "Finished true Removal successful"}));
    EXPECT_EQ(installed(), json::array());
    EXPECT_FALSE(QFileInfo::exists(env_.home() + "/.local/bin/hello"));
    EXPECT_FALSE(QFileInfo::exists(env_.home() + "/.local/share/applications/hello.desktop"));
}

TEST_F(DistroboxDaemonTest, FailedInstallLeavesNoRecordAndALateCancelIsRefused) {
    const QString refused = fake_.make_package("hello_1_all.deb", hello({"refuse=all"}));
    EXPECT_EQ(transaction("InstallPackage", refused),
              (std::vector<std::string>{"Started " + refused.toStdString(),
                                        "Finished false Provider error: Installation of " +
                                            refused.toStdString() + " failed"}));
    EXPECT_EQ(installed(), json::array());

    const QString gate = env_.root() + "/gate";
    const QString gated =
        fake_.make_package("hello_2_all.deb", hello({"gate=" + gate.toStdString()}));
    const QString id = client_->call_text("InstallPackage", {gated});
    ASSERT_TRUE(client_->wait_until([&] { return QFileInfo::exists(gate + ".waiting"); }, 60000));
    // The package manager is never stopped mid-transaction: the cancel is refused, the
    // transaction stays open and is reported as it ends.
    EXPECT_EQ(client_->call("CancelTransaction", {id}).arguments().value(0).toBool(), false);
    EXPECT_EQ(json::parse(client_->call_text("GetTransaction", {id}).toStdString())["status"],
              "Pending");
    write_file(gate, "");
    ASSERT_TRUE(client_->wait_finished(id, 1, 60000));
    EXPECT_EQ(describe_signals(client_->signals_for(id)),
              (std::vector<std::string>{"Started " + gated.toStdString(), "Progress 100",
                                        "Finished true Installation successful"}));
    EXPECT_EQ(json::parse(client_->call_text("GetTransaction", {id}).toStdString())["status"],
              "Success");
    EXPECT_TRUE(fake_.pm_calls("vorel-debian").contains("apt-get hello installed"));
    EXPECT_EQ(QDir(records()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"vorel-debian___hello.info"});
    EXPECT_EQ(transaction("RemovePackage", "distrobox:vorel-debian:hello:deb").back(),
              "Finished true Removal successful");
    EXPECT_TRUE(fake_.pm_calls("vorel-debian").contains("removed hello"));
    EXPECT_FALSE(QFileInfo::exists(env_.home() + "/.local/bin/hello"));
    EXPECT_EQ(installed(), json::array());
}

// A removal sent right after an install's answer into the same container is judged when its
// turn comes, after the install: it finds the record the install writes. Cancelled while it
// waits, it never happens.
TEST_F(DistroboxDaemonTest, ARemovalIsJudgedAtItsTurnInTheContainer) {
    struct Case {
        const char* name;
        bool cancel_removal;
        std::vector<std::string> removal_signals;
        bool listed_after;
    };
    const std::vector<Case> cases{
        {"install then removal",
         false,
         {"Progress 10", "Progress 100", "Finished true Removal successful"},
         false},
        {"install then a removal cancelled while it waits",
         true,
         {"Finished false Cancelled", "Finished false Cancelled"},
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "pkg" + std::to_string(n++);
        const QString gate = env_.root() + "/gate-" + QString::fromStdString(name);
        FakeDistrobox::PackageContents contents{name,
                                                {{"/usr/bin/" + name, "#!/bin/sh\n"}},
                                                {"/usr/bin/" + name},
                                                {"gate=" + gate.toStdString()}};
        const QString package =
            fake_.make_package(QString::fromStdString(name) + "_1.0_all.deb", contents);
        const QString package_id =
            QString::fromStdString("distrobox:vorel-debian:" + name + ":deb");

        const QString install = client_->call_text("InstallPackage", {package});
        const QString removal = client_->call_text("RemovePackage", {package_id});
        ASSERT_TRUE(
            client_->wait_until([&] { return QFileInfo::exists(gate + ".waiting"); }, 60000));
        if (c.cancel_removal) {
            EXPECT_TRUE(
                client_->call("CancelTransaction", {removal}).arguments().value(0).toBool());
        }
        write_file(gate, "");
        ASSERT_TRUE(client_->wait_finished(install, 1, 60000));
        EXPECT_EQ(describe_signals(client_->signals_for(install)).back(),
                  "Finished true Installation successful");
        ASSERT_TRUE(client_->wait_finished(removal, c.cancel_removal ? 2 : 1, 60000));
        std::vector<std::string> removal_signals = describe_signals(client_->signals_for(removal));
        ASSERT_FALSE(removal_signals.empty());
        EXPECT_EQ(removal_signals.front(), "Started " + package_id.toStdString());
        removal_signals.erase(removal_signals.begin());
        EXPECT_EQ(removal_signals, c.removal_signals);

        bool listed = false;
        for (const auto& p : installed())
            listed = listed || p["id"] == package_id.toStdString();
        EXPECT_EQ(listed, c.listed_after);
        EXPECT_EQ(QFileInfo::exists(env_.home() + "/.local/bin/" + QString::fromStdString(name)),
                  c.listed_after);
        EXPECT_EQ(
            fake_.pm_calls("vorel-debian").contains(QString::fromStdString("removed " + name)),
            !c.listed_after);
    }
}

// The daemon killed (SIGKILL) while the package manager runs in the container: the install
// script runs on by itself, and the next daemon finds the package recorded from before the
// script started. Once the script has ended, that record is settled from what the container
// has: the package with the commands and menu entries the script exported, which its removal
// removes, or nothing when the package manager refused it. A removal killed the same way is
// finished by the next daemon once the package is gone: record and exports go.
TEST_F(DistroboxDaemonTest, InstallsAndRemovalsAreSettledAfterAKilledDaemon) {
    struct Case {
        const char* name;
        bool refused;  // the package manager refuses the package after the kill
        bool removal;  // killed during the removal instead, which then goes on
    };
    const Case cases[] = {{"killed while the package manager installs", false, false},
                          {"killed before the package manager put the package in", true, false},
                          {"killed while the package manager removes", false, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "killed" + std::to_string(n++);
        const QString qname = QString::fromStdString(name);
        const QString gate = env_.root() + "/gate-" + qname;
        FakeDistrobox::PackageContents contents{name,
                                                {{"/usr/bin/" + name, "#!/bin/sh\n"},
                                                 {"/usr/share/applications/" + name + ".desktop",
                                                  "[Desktop Entry]\nExec=" + name + "\n"}},
                                                {"/usr/bin/" + name},
                                                {"gate=" + gate.toStdString()}};
        if (c.refused)
            contents.flags.push_back("refuse=all");
        if (c.removal)
            contents.flags.clear();
        const QString package = fake_.make_package(qname + "_1.0_all.deb", contents);
        const std::string id = "distrobox:vorel-debian:" + name + ":deb";
        const QString record = records() + "/vorel-debian___" + qname + ".info";
        const QString command = env_.home() + "/.local/bin/" + qname;
        const QString entry = env_.home() + "/.local/share/applications/" + qname + ".desktop";
        auto listed = [&] {
            for (const auto& p : installed()) {
                if (p["id"] == id)
                    return true;
            }
            return false;
        };

        if (c.removal) {
            EXPECT_EQ(transaction("InstallPackage", package).back(),
                      "Finished true Installation successful");
            write_file(fake_.container_dir("vorel-debian") + "/remove-gate", gate.toStdString());
            ASSERT_FALSE(
                client_->call_text("RemovePackage", {QString::fromStdString(id)}).isEmpty());
        } else {
            ASSERT_FALSE(client_->call_text("InstallPackage", {package}).isEmpty());
        }
        ASSERT_TRUE(
            client_->wait_until([&] { return QFileInfo::exists(gate + ".waiting"); }, 60000));
        daemon_->kill_hard();

        start(options());
        // The script still runs: the package may go in, or stay, so it is listed.
        EXPECT_TRUE(listed());
        write_file(gate, "");
        // Settled by a listing once the script has ended.
        EXPECT_TRUE(client_->wait_until(
            [&] {
                (void)installed();
                return read_file(record).find("UNFINISHED=") == std::string::npos;
            },
            60000))
            << read_file(record);
        EXPECT_EQ(listed(), !c.refused && !c.removal);
        EXPECT_TRUE(QDir(env_.home())
                        .entryList({".vorel-distrobox-*"}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
        if (c.refused || c.removal) {
            EXPECT_FALSE(QFileInfo::exists(record));
            EXPECT_FALSE(QFileInfo::exists(command));
            EXPECT_FALSE(QFileInfo::exists(entry));
            EXPECT_EQ(
                fake_.pm_calls("vorel-debian").contains(QString::fromStdString("removed " + name)),
                c.removal);
            QFile::remove(fake_.container_dir("vorel-debian") + "/remove-gate");
            continue;
        }
        EXPECT_EQ(read_file(record), "GUESSED_NAME=" + name + "\nREAL_NAME=" + name +
                                         "\nPKG_TYPE=deb\nCONTAINER=vorel-debian\nEXPORTED_APPS=" +
                                         name + "\nEXPORTED_BINS=" + name + "\nFORMAT=2\n");
        EXPECT_TRUE(QFileInfo(command).isExecutable());
        EXPECT_TRUE(QFileInfo::exists(entry));
        EXPECT_EQ(transaction("RemovePackage", QString::fromStdString(id)).back(),
                  "Finished true Removal successful");
        EXPECT_TRUE(
            fake_.pm_calls("vorel-debian").contains(QString::fromStdString("removed " + name)));
        EXPECT_FALSE(QFileInfo::exists(command));
        EXPECT_FALSE(QFileInfo::exists(entry));
        EXPECT_FALSE(QFileInfo::exists(record));
        EXPECT_FALSE(listed());
    }
}

}  // namespace
}  // namespace vorel::test
