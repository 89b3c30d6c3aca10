// Faults a user can meet around the real daemon process: its start-up child dying or hanging, a
// client that goes away in the middle of a call, a server that stops sending a Flatpak
// reference, and the daemon itself killed in the middle of an install.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

#include "libvorel/bus_names.h"
#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/daemon_test.h"
#include "tests/vorel-daemon/flatpak/flatpak_env.h"

namespace vorel::test {
namespace {

using nlohmann::json;

void write_executable(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

bool name_owned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(vorel::kBusName));
}

int finished_count(const std::vector<BusEvent>& events) {
    int n = 0;
    for (const auto& e : events)
        n += e.member == QLatin1String("TransactionFinished");
    return n;
}

class DaemonFaultsTest : public DaemonTest {
protected:
    // The real daemon with the real `flatpak` and this test's home.
    DaemonProcess::Options real() {
        DaemonProcess::Options options;
        options.extra_env.insert("PATH", "/usr/bin:/bin");
        options.extra_env.insert("HOME", env_.home());
        return options;
    }
    json call_json(const QString& member, const QVariantList& args = {}) {
        return json::parse(client_->call_text(member, args).toStdString());
    }
};

// The AppStream refresh at start-up is the daemon's first child. Killed, it is logged like any
// failure; hanging, it holds the bus name back (no half-started daemon answers) until it ends.
TEST_F(DaemonFaultsTest, AStartUpRefreshThatDiesOrHangsIsOutlived) {
    const QString bin = env_.root() + "/stand-in";
    QDir().mkpath(bin);
    const QString gate = env_.root() + "/refresh-gate";
    struct Case {
        const char* name;
        QByteArray script;
        const char* line;
    };
    const Case cases[] = {
        {"killed", "#!/bin/sh\necho \"stand-in flatpak $*\"\nkill -KILL $$\n",
         "WARN vorel_daemon::daemon: flatpak update --appstream exited with signal: 9 (SIGKILL)"},
        {"hanging",
         "#!/bin/sh\necho \"stand-in flatpak $*\"\nwhile [ ! -e '" + gate.toUtf8() +
             "' ]; do sleep 0.1; done\n",
         "INFO vorel_daemon::daemon: AppStream data refreshed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_executable(bin + "/flatpak", c.script);
        DaemonProcess::Options options;
        options.extra_env.insert("PATH", bin + ":/usr/bin:/bin");
        daemon_ = std::make_unique<DaemonProcess>(std::move(options));
        if (QByteArray(c.name) == "hanging") {
            ASSERT_TRUE(daemon_->wait_for_output("stand-in flatpak update --appstream"));
            EXPECT_FALSE(daemon_->output().contains("Pre-warming package cache"));
            EXPECT_FALSE(name_owned());
            touch(gate);
        }
        ASSERT_TRUE(daemon_->wait_until_serving(120000))
            << daemon_->output().toStdString() << daemon_->errors().toStdString();
        EXPECT_TRUE(daemon_->output().contains(QString::fromLatin1(c.line).section(' ', 1)))
            << daemon_->output().toStdString();
        BusClient client(QDBusConnection::sessionBus());
        EXPECT_EQ(client.call_text("ListInstalled"), "[]");
        daemon_->interrupt();
        ASSERT_TRUE(daemon_->wait_for_exit());
        EXPECT_EQ(daemon_->exit_code(), 0);
        ASSERT_TRUE(wait_for_bus_name_gone(QString::fromLatin1(vorel::kBusName)));
    }
}

// A caller that disconnects while its answer is being worked out: the daemon drops the answer and
// goes on serving everyone else, the same calls included.
TEST_F(DaemonFaultsTest, AClientThatLeavesMidCallCostsNothing) {
    const QString gate = env_.root() + "/answer-gate";
    const nlohmann::ordered_json installed =
        nlohmann::ordered_json::array({package_json("org.kept.App", "Kept", "Flatpak")});
    start_scripted({{"flatpak",
                     {{"list_installed",
                       {{"packages", json::parse(installed.dump())}, {"gate", gate.toStdString()}}},
                      {"run", {{"org.kept.App", {{"gate", gate.toStdString()}}}}}}}});
    {
        QDBusConnection leaver = QDBusConnection::connectToBus(bus_.address(), "leaver");
        BusClient leaving(leaver);
        leaving.call_async("ListInstalled");
        leaving.call_async("RunPackage", {QStringLiteral("org.kept.App")});
        ASSERT_TRUE(client_->wait_until([&] {
            const QStringList calls = daemon_->calls();
            return calls.contains("flatpak list_installed ") &&
                   calls.contains("flatpak run org.kept.App");
        })) << daemon_->calls().join('\n').toStdString();
        QDBusConnection::disconnectFromBus("leaver");
    }
    touch(gate);
    EXPECT_EQ(client_->call_text("ListInstalled").toStdString(), installed.dump());
    EXPECT_EQ(client_->call_text("RunPackage", {QStringLiteral("org.kept.App")}),
              R"({"success":true})");
    // The answers to the caller that left went nowhere, and nothing else happened to the daemon.
    EXPECT_EQ(daemon_->calls().count("flatpak list_installed "), 2);
    daemon_->interrupt();
    ASSERT_TRUE(daemon_->wait_for_exit());
    EXPECT_FALSE(daemon_->crashed());
    EXPECT_EQ(daemon_->exit_code(), 0);
    EXPECT_TRUE(daemon_->errors().isEmpty()) << daemon_->errors().toStdString();
}

// A reference server that stops sending, before its answer or in its middle: the transaction
// waits (there is no reference to install yet), the daemon answers everything else meanwhile,
// the user's cancel ends it, and the daemon still ends cleanly on an interrupt.
TEST_F(DaemonFaultsTest, AStalledReferenceServerHoldsOnlyItsOwnTransaction) {
    start(real());
    HttpTestServer server;
    HttpResponse silent;
    silent.body = "[Flatpak Ref]\nName=org.test.Hello\n";
    silent.delay_ms = 24 * 3600 * 1000;
    server.route("/silent.flatpakref", silent);
    HttpResponse half = silent;
    half.delay_ms = 0;
    half.stall_after = 10;
    server.route("/half.flatpakref", half);

    for (const char* path : {"/silent.flatpakref", "/half.flatpakref"}) {
        SCOPED_TRACE(path);
        const QString id = client_->call_text("InstallFlatpakref", {server.url(path)});
        ASSERT_TRUE(client_->wait_until([&] { return server.count(path) == 1; }));
        EXPECT_EQ(client_->call_text("ListInstalled"), "[]");
        EXPECT_EQ(client_->call_text("GetAppInfo", {QStringLiteral("org.test.Nowhere")}), "null");
        EXPECT_EQ(finished_count(client_->signals_for(id)), 0);
        EXPECT_EQ(client_->call_text("CancelTransaction", {id}), "true");
        ASSERT_TRUE(client_->wait_finished(id, 2));
        for (const auto& e : client_->signals_for(id))
            if (e.member == QLatin1String("TransactionFinished")) {
                EXPECT_EQ(e.args.value(1).toBool(), false);
                EXPECT_EQ(e.args.value(2).toString(), "Cancelled");
            }
        EXPECT_EQ(call_json("GetTransaction", {id})["status"], (json{{"Failed", "Cancelled"}}));
    }
    daemon_->interrupt();
    ASSERT_TRUE(daemon_->wait_for_exit());
    EXPECT_EQ(daemon_->exit_code(), 0);
}

// SIGKILL in the middle of a download: nothing of the daemon's runs any more, so what it leaves
// must be usable as it is. The installation takes the same app again, from `flatpak` and from
// a new daemon, and the user's settings are untouched.
TEST_F(DaemonFaultsTest, KilledMidInstallTheDaemonStartsAgainOnAUsableInstallation) {
    HttpTestServer server;
    const QString dir = build_fixture(env_, {"--large", "6"});
    server.serve_directory("/repo", dir + "/repo", 512 * 1024);
    add_remote("test", server.url("/repo"));
    const QString settings = env_.config_home() + "/vorel/settings.toml";
    const QByteArray settings_text =
        "preferred_provider = \"AppImage\"\nignore_native_preference = true\n";
    QDir().mkpath(env_.config_home() + "/vorel");
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings_text);
    }

    start(real());
    const QString id = client_->call_text("InstallPackage", {QStringLiteral("org.test.Large")});
    ASSERT_TRUE(client_->wait_until(
        [&] {
            const auto values = percentages(client_->signals_for(id));
            return std::any_of(values.begin(), values.end(),
                               [](unsigned v) { return v > 0 && v < 100; });
        },
        120000));
    daemon_->kill_hard();
    ASSERT_TRUE(wait_for_bus_name_gone(QString::fromLatin1(vorel::kBusName)));

    // Nothing was installed half-way, and the installation takes orders at once (no lock left).
    EXPECT_FALSE(flatpak_user_apps().contains("org.test.Large"));
    server.serve_directory("/repo", dir + "/repo");
    flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Hello"});

    // A new daemon finds what is there and finishes what the old one started.
    client_.reset();
    start(real());
    EXPECT_EQ(call_json("ListInstalled").size(), 1u);
    EXPECT_EQ(call_json("ListInstalled")[0]["id"], "org.test.Hello");
    const QString again = client_->call_text("InstallPackage", {QStringLiteral("org.test.Large")});
    ASSERT_TRUE(client_->wait_finished(again, 1, 240000));
    const auto end = client_->signals_for(again).back();
    EXPECT_EQ(end.args.value(2).toString(), "Installation successful");
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Large"));
    // The old daemon's transaction is not the new one's to know.
    EXPECT_EQ(client_->call_text("GetTransaction", {id}), "null");

    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), settings_text);
}

}  // namespace
}  // namespace vorel::test
