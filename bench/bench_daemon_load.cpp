#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libvorel/bus_names.h"
#include "tests/support/http_test_server.h"
#include "tests/support/private_bus.h"
#include "tests/support/process.h"
#include "tests/support/temp_env.h"
#include "tests/vorel-daemon/bus_client.h"
#include "tests/vorel-daemon/daemon_process.h"
#include "tests/vorel-daemon/lutris/lutris_fixture.h"
#include "tests/vorel-daemon/native/fake_distrobox.h"

// The real vorel-daemon under load, over a private session bus, on the Flatpak fixture's demo
// remote (13 apps, tests/fixtures/flatpak/make-repo --demo) in a throw-away home and system
// installation. Each case is one run (one iteration); it checks every answer and reports its
// figures as counters. A run that breaks a rule is reported as an error and the program ends
// with status 1; the rules broken are listed on standard error.
//
//   concurrent_queries:     1,000 Search / ListInstalled / GetAppInfo calls sent at once from 50
//                           client connections, each answer compared with the one the daemon
//                           gave to the same call made alone beforehand. Counters: answered,
//                           wrong, p50_ms / p99_ms / max_ms (from the send to the reply),
//                           rss_start_MiB / rss_end_MiB of the daemon.
//   cancelled_transactions: 100 InstallPackage / UpdatePackage / RemovePackage transactions over
//                           the 13 apps, served over HTTP (throttled so that an install lasts a
//                           while), four Lutris games (the stand-in client and a real games
//                           database), three native .deb packages (the stand-in containers of
//                           tests/fixtures/distrobox, which need root) and three AppImages (fake
//                           ones that unpack a desktop entry and an icon); one at a time per
//                           package and all packages at once, a third of them cancelled after a
//                           random delay. Checked: every transaction starts once and ends once
//                           (twice when CancelTransaction answered true: the cancel's own
//                           "Cancelled" and the task's end, which can still be its real outcome;
//                           a removal's task ends "Cancelled" only when it was called off while
//                           it waited for its turn, before its progress 10, and the app stays),
//                           GetTransaction holds what the task announced, each outcome is the one
//                           the installation's state calls for, the installation (read by `flatpak`
//                           itself) matches what the signals said, ListInstalled matches it too,
//                           every AppImage in the folder has its record and desktop entry and none
//                           is left of one that is gone, no stray native record or unpacking
//                           folder, and the daemon's resident memory after the run is within 5 %
//                           of its value before (taken after a warm-up, see below). Counters: the
//                           counts of outcomes and cancels, applied_despite_cancel (installs whose
//                           task ended "Cancelled" while libflatpak had already committed them),
//                           rss_*_MiB, threads_start / threads_end (the daemon's threads).
//
// The memory rule needs a build without sanitizers: their allocator holds freed memory back in
// quarantine, so the resident size only grows. Part of the growth is by design: the registry
// keeps the record of every transaction for the daemon's life (bench_transaction_registry gives
// its bytes per record), which is what a long VOREL_LOAD_TRANSACTIONS run adds per transaction.
//
// The demo repository is built once and cached in $VOREL_FIXTURE_CACHE (default: the build
// tree's fixture-cache, shared with the tests). The random choices (operations, which to
// cancel, when) come from the seed in VOREL_LOAD_SEED (default 23), so a failing run can be
// repeated.

namespace {

using nlohmann::json;
using vorel::test::BusClient;
using vorel::test::BusEvent;
using vorel::test::DaemonProcess;

bool g_failed = false;

const QStringList kDemoApps = {"org.demo.Notes",   "org.demo.Paint",      "org.demo.Music",
                               "org.demo.Video",   "org.demo.Chess",      "org.demo.Puzzle",
                               "org.demo.Code",    "org.demo.Terminal",   "org.demo.Mail",
                               "org.demo.Browser", "org.demo.Calculator", "org.demo.Atlas",
                               "org.demo.Photos"};

struct Memory {
    double rss_mib = 0;
    double hwm_mib = 0;
    double threads = 0;
};

Memory memory_of(qint64 pid) {
    Memory m;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const auto value = [&] {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        };
        if (line.startsWith("VmRSS:"))
            m.rss_mib = value();
        else if (line.startsWith("VmHWM:"))
            m.hwm_mib = value();
        else if (line.startsWith("Threads:"))
            m.threads = line.mid(8).trimmed().toDouble();
    }
    return m;
}

bool flatpak(const QStringList& args, QString* error) {
    const auto r = vorel::test::run(QStringLiteral("flatpak"), args);
    if (!r.ok() && error)
        *error = "flatpak " + args.join(' ') + ": " + r.out + r.err;
    return r.ok();
}

std::set<QString> installed_apps() {
    const auto r = vorel::test::run(QStringLiteral("flatpak"),
                                    {"--user", "list", "--app", "--columns=application"});
    std::set<QString> out;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
        out.insert(line.trimmed());
    return out;
}

// The ids in a package list, only those of `provider` when one is given.
std::set<QString> ids_of(const QString& package_list, const std::string& provider = {}) {
    std::set<QString> out;
    const json list = json::parse(package_list.toStdString(), nullptr, false);
    if (list.is_array())
        for (const auto& p : list)
            if (p.contains("id") && p["id"].is_string() &&
                (provider.empty() || p.value("provider", "") == provider))
                out.insert(QString::fromStdString(p["id"].get<std::string>()));
    return out;
}

QString join(const std::set<QString>& s) {
    QStringList l(s.begin(), s.end());
    return l.join(',');
}

bool wait_for(const std::function<bool()>& done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QDBusMessage method(const QString& member, const QVariantList& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QString::fromLatin1(vorel::kBusName), QString::fromLatin1(vorel::kObjectPath),
        QString::fromLatin1(vorel::kInterfaceName), member);
    m.setArguments(args);
    return m;
}

void write_text(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

void write_script(const QString& path, const QString& text) {
    write_text(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The names in `dir` that end in `suffix`, without it (and without `prefix`).
std::set<QString> stems_in(const QString& dir, const QString& prefix, const QString& suffix) {
    std::set<QString> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(prefix) && name.endsWith(suffix))
            out.insert(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()));
    return out;
}

// A desktop session of its own: folders, Flatpak installations and a session bus, the demo
// repository as the user remote "demo", the daemon once `start_daemon` is called.
class Session {
public:
    // The error text, or empty when ready. Without a server the remote is the repository's
    // file:// address; with one, the server serves it at `bytes_per_second`.
    QString prepare(vorel::test::HttpTestServer* server, qint64 bytes_per_second) {
        const QString dir = env_.root() + "/fixture";
        auto made = vorel::test::make_flatpak_repo(dir, {"--demo"});
        if (!made.ok())
            return "make-repo: " + made.out + made.err;
        repo_dir_ = dir;
        QString url = "file://" + dir + "/repo";
        if (server) {
            server->serve_directory("/repo", dir + "/repo", bytes_per_second);
            url = server->url("/repo");
        }
        QString error;
        if (!flatpak({"--user", "remote-add", "--no-gpg-verify", "demo", url}, &error) ||
            !flatpak({"--user", "update", "--appstream", "demo"}, &error))
            return error;
        return {};
    }
    QString install(const QStringList& refs) {
        QString error;
        QStringList args = {"--user", "install", "-y", "--noninteractive", "demo"};
        flatpak(args + refs, &error);
        return error;
    }
    QString commit_updates(const QStringList& apps) {
        QStringList args;
        for (const QString& app : apps)
            args << "--update" << app;
        auto r = vorel::test::make_flatpak_repo(repo_dir_, args);
        return r.ok() ? QString() : "make-repo --update: " + r.out + r.err;
    }
    // The Lutris and native sources on the stand-ins their tests use: a curated list of four
    // games served by `server` (the first two installed in the client's database, each in its
    // folder), the recording `lutris` client, and the stand-in containers with three local
    // .deb packages; the Debian container exists already. Returns the package files.
    QStringList add_other_sources(vorel::test::HttpTestServer& server) {
        lutris_ = std::make_unique<vorel::test::LutrisStandIns>(env_.root() + "/lutris");
        vorel::test::serve_list(server, "g1\ng2\ng3\ng4\n");
        std::vector<vorel::test::GameRow> rows;
        // Texts are built from QStrings: g++ 12 at -O3 reports a false -Wrestrict on chained
        // std::string additions.
        for (int i = 1; i <= 4; ++i) {
            const std::string slug = QStringLiteral("g%1").arg(i).toStdString();
            vorel::test::serve_game(
                server, {slug,
                         vorel::test::game_record(QStringLiteral("Game g%1").arg(i).toStdString(),
                                                  "A game", ""),
                         ""});
            if (i <= 2) {
                const QString folder = env_.home() + "/Games/" + QString::fromStdString(slug);
                QDir().mkpath(folder + "/drive_c");
                rows.push_back({slug, 1, folder.toStdString()});
            }
        }
        vorel::test::make_pga_db(lutris_db(), rows);
        distrobox_ = std::make_unique<vorel::test::FakeDistrobox>(env_);
        distrobox_->add_container("vorel-debian");
        QStringList packages;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("p%1").arg(i);
            const std::string program = ("/usr/bin/" + name).toStdString();
            packages << distrobox_->make_package(
                name + "_1_all.deb", {name.toStdString(),
                                      {{program, ("#!/bin/sh\necho " + name + "\n").toStdString()}},
                                      {program},
                                      {}});
        }
        // AppImages to install: scripts that unpack a desktop entry and an icon when asked with
        // --appimage-extract, beside stand-ins for the two desktop refresh programs.
        const QString tools = env_.root() + "/appimage-tools";
        QDir().mkpath(tools);
        for (const char* tool : {"update-desktop-database", "gtk-update-icon-cache"})
            write_script(tools + '/' + tool, "#!/bin/sh\nexit 0\n");
        for (int i = 1; i <= 3; ++i) {
            const QString tree = env_.root() + QStringLiteral("/appimage-tree-%1").arg(i);
            QDir().mkpath(tree);
            write_text(tree + "/a.desktop",
                       QStringLiteral("[Desktop Entry]\nName=App %1\nComment=A fake\n").arg(i));
            write_text(tree + "/a.png", "icon");
            const QString file = env_.root() + QStringLiteral("/downloads/App%1.AppImage").arg(i);
            QDir().mkpath(env_.root() + "/downloads");
            write_script(file,
                         "#!/bin/sh\n[ \"$1\" = --appimage-extract ] || exit 64\n"
                         "mkdir squashfs-root && cp -a '" +
                             tree + "/.' squashfs-root/\n");
            QFile::copy(file, file + ".template");
            appimage_files_ << file;
        }
        other_env_.insert("PATH", tools + ':' + lutris_->bin() + ':' + distrobox_->path_value());
        other_env_.insert("VOREL_DEBIAN_IMAGE", "test-debian-image");
        other_env_.insert("VOREL_LUTRIS_URL", server.base_url());
        other_env_.insert("VOREL_LUTRIS_LIST_URL", server.base_url());
        return packages;
    }
    QStringList appimage_files() const { return appimage_files_; }
    QString lutris_db() const { return env_.home() + "/.config/lutris/pga.db"; }
    QString records_dir() const { return env_.home() + "/.local/share/vorel/packages"; }
    QString home() const { return env_.home(); }

    QString start_daemon() {
        DaemonProcess::Options options;
        options.extra_env.insert("PATH", "/usr/bin:/bin");
        options.extra_env.insert("HOME", env_.home());
        for (const QString& key : other_env_.keys())
            options.extra_env.insert(key, other_env_.value(key));
        daemon_ = std::make_unique<DaemonProcess>(std::move(options));
        if (!daemon_->wait_until_serving(600000))
            return "the daemon did not come up: " + daemon_->output() + daemon_->errors();
        return {};
    }
    DaemonProcess& daemon() { return *daemon_; }
    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(bus_.address(), name);
    }

private:
    vorel::test::TempEnv env_;
    vorel::test::PrivateBus bus_;
    QString repo_dir_;
    std::unique_ptr<vorel::test::LutrisStandIns> lutris_;
    std::unique_ptr<vorel::test::FakeDistrobox> distrobox_;
    QProcessEnvironment other_env_;
    QStringList appimage_files_;
    std::unique_ptr<DaemonProcess> daemon_;
};

// The counters on standard error as well: a run with problems shows no counters in the table.
void print_counters(const char* name, const benchmark::State& state) {
    std::fprintf(stderr, "%s:", name);
    for (const auto& [key, counter] : state.counters)
        std::fprintf(stderr, " %s=%g", key.c_str(), counter.value);
    std::fprintf(stderr, "\n");
}

void fail(benchmark::State& state, const QStringList& problems) {
    g_failed = true;
    for (const QString& p : problems)
        std::fprintf(stderr, "  %s\n", qPrintable(p));
    state.SkipWithError(
        qPrintable(QStringLiteral("%1 problem(s), listed above").arg(problems.size())));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

// --- concurrent queries --------------------------------------------------------------------

constexpr int kClients = 50;
constexpr int kQueries = 1000;

void BM_ConcurrentQueries(benchmark::State& state) {
    for (auto _ : state) {
        Session session;
        QString error = session.prepare(nullptr, 0);
        if (error.isEmpty())
            error = session.install({"org.demo.Notes", "org.demo.Chess", "org.demo.Atlas"});
        if (error.isEmpty())
            error = session.start_daemon();
        if (!error.isEmpty()) {
            fail(state, {error});
            break;
        }

        struct Request {
            QString member;
            QVariantList args;
            QString expected;
        };
        std::vector<Request> requests;
        for (const char* term : {"notes", "music", "player", "o", "no-such-app"})
            requests.push_back({"Search", {QString::fromLatin1(term)}, {}});
        requests.push_back({"ListInstalled", {}, {}});
        for (const QString& app : kDemoApps)
            requests.push_back({"GetAppInfo", {app}, {}});
        requests.push_back({"GetAppInfo", {QStringLiteral("org.demo.Nowhere")}, {}});

        // What each call answers alone; checked for sense, then the reference for the load.
        QDBusConnection baseline = session.connect("baseline");
        BusClient reference(baseline);
        QStringList problems;
        for (auto& r : requests) {
            r.expected = reference.call_text(r.member, r.args);
            if (r.expected.startsWith("<error"))
                problems << r.member + " alone: " + r.expected;
        }
        if (ids_of(requests[0].expected) != std::set<QString>{"org.demo.Notes"})
            problems << "Search notes alone: " + requests[0].expected;
        if (ids_of(requests[5].expected) !=
            std::set<QString>{"org.demo.Atlas", "org.demo.Chess", "org.demo.Notes"})
            problems << "ListInstalled alone: " + requests[5].expected;
        for (size_t i = 0; i < static_cast<size_t>(kDemoApps.size()); ++i)
            if (ids_of("[" + requests[6 + i].expected + "]") != std::set<QString>{kDemoApps[i]})
                problems << "GetAppInfo alone: " + requests[6 + i].expected;
        if (requests.back().expected != "null")
            problems << "GetAppInfo of an unknown id alone: " + requests.back().expected;

        const qint64 pid = session.daemon().pid();
        const Memory before = memory_of(pid);

        std::vector<QDBusConnection> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.push_back(session.connect(QStringLiteral("load-%1").arg(c)));
            if (!clients.back().isConnected())
                problems << QStringLiteral("client %1 could not connect").arg(c);
        }

        std::vector<double> latencies;
        int answered = 0;
        int wrong = 0;
        QObject owner;
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < kQueries; ++i) {
            const Request& r = requests[static_cast<size_t>(i) % requests.size()];
            const qint64 sent = wall.nsecsElapsed();
            auto* watcher =
                new QDBusPendingCallWatcher(clients[static_cast<size_t>(i % kClients)].asyncCall(
                                                method(r.member, r.args), 600000),
                                            &owner);
            QObject::connect(
                watcher, &QDBusPendingCallWatcher::finished, &owner,
                [&, sent, i](QDBusPendingCallWatcher* w) {
                    latencies.push_back(static_cast<double>(wall.nsecsElapsed() - sent) / 1e6);
                    const QDBusMessage reply = w->reply();
                    const Request& req = requests[static_cast<size_t>(i) % requests.size()];
                    if (reply.type() == QDBusMessage::ReplyMessage &&
                        !reply.arguments().isEmpty()) {
                        ++answered;
                        if (reply.arguments().first().toString() != req.expected) {
                            ++wrong;
                            if (wrong <= 5)
                                problems << req.member + " under load answered " +
                                                reply.arguments().first().toString();
                        }
                    } else if (problems.size() < 20) {
                        problems << req.member + " under load: " + reply.errorMessage();
                    }
                    w->deleteLater();
                });
        }
        if (!wait_for([&] { return static_cast<int>(latencies.size()) == kQueries; }, 600000))
            problems << QStringLiteral("only %1 of %2 calls came back")
                            .arg(latencies.size())
                            .arg(kQueries);
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const Memory after = memory_of(pid);

        if (answered != kQueries)
            problems << QStringLiteral("%1 of %2 calls answered").arg(answered).arg(kQueries);
        if (wrong != 0)
            problems
                << QStringLiteral("%1 answers differ from the daemon's answer alone").arg(wrong);

        state.SetIterationTime(seconds);
        state.counters["calls"] = kQueries;
        state.counters["clients"] = kClients;
        state.counters["answered"] = answered;
        state.counters["wrong"] = wrong;
        state.counters["calls_per_s"] = kQueries / seconds;
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["max_ms"] = percentile(latencies, 1.0);
        state.counters["rss_start_MiB"] = before.rss_mib;
        state.counters["rss_end_MiB"] = after.rss_mib;
        print_counters("concurrent_queries", state);
        if (!problems.isEmpty())
            fail(state, problems);
    }
}

// --- cancelled transactions ----------------------------------------------------------------

// VOREL_LOAD_TRANSACTIONS changes the count, to tell a leak (growth with the count) from memory
// the first transactions take for good.
int transaction_count() {
    const int n = qEnvironmentVariableIntValue("VOREL_LOAD_TRANSACTIONS");
    return n > 0 ? n : 100;
}

enum class Op { Install, Update, Remove };

QString member_of(Op op) {
    switch (op) {
        case Op::Install:
            return QStringLiteral("InstallPackage");
        case Op::Update:
            return QStringLiteral("UpdatePackage");
        case Op::Remove:
            break;
    }
    return QStringLiteral("RemovePackage");
}

struct Outcome {
    bool success = false;
    QString message;
};

enum class Source { Flatpak, Lutris, Native, AppImage };

// One package the run works on: its id, and what InstallPackage takes for it (the id, or the
// package file of a native package).
struct Target {
    QString id;
    Source source = Source::Flatpak;
    QString install_argument;
};

// One transaction as this run follows it.
struct Tx {
    QString app;
    Source source = Source::Flatpak;
    Op op = Op::Install;
    std::optional<bool> installed_before;  // the model's view; nullopt: not known
    QString id;
    bool cancel_planned = false;
    std::optional<bool> cancel_reply;
    bool closed = false;
};

Outcome outcome_of(const BusEvent& e) {
    return {e.args.value(1).toBool(), e.args.value(2).toString()};
}

void BM_CancelledTransactions(benchmark::State& state) {
    const int transactions_wanted = transaction_count();
    for (auto _ : state) {
        vorel::test::HttpTestServer server;
        Session session;
        // A slow server: an install of a demo app then takes a few seconds, so cancels land
        // before, during and after the work.
        QString error = session.prepare(&server, 32 * 1024);
        if (error.isEmpty())
            error = session.install({"org.test.Platform"});
        // Half the apps start installed at 1.0; every app gets a 2.0 to update to after the
        // warm-up below.
        const QStringList preinstalled = kDemoApps.mid(0, 6);
        if (error.isEmpty())
            error = session.install(preinstalled);
        std::vector<Target> targets;
        for (const QString& app : kDemoApps)
            targets.push_back({app, Source::Flatpak, app});
        if (error.isEmpty()) {
            for (int i = 1; i <= 4; ++i) {
                const QString id = QStringLiteral("lutris:g%1").arg(i);
                targets.push_back({id, Source::Lutris, id});
            }
            int n = 0;
            const QStringList native_files = session.add_other_sources(server);
            for (const QString& file : session.appimage_files())
                targets.push_back(
                    {"appimage:" + QFileInfo(file).completeBaseName(), Source::AppImage, file});
            for (const QString& file : native_files)
                targets.push_back({QStringLiteral("distrobox:vorel-debian:p%1:deb").arg(++n),
                                   Source::Native, file});
            error = session.start_daemon();
        }
        if (!error.isEmpty()) {
            fail(state, {error});
            break;
        }

        QDBusConnection calls = session.connect("tx-calls");
        BusClient client(calls, session.connect("tx-signals"));
        const qint64 pid = session.daemon().pid();
        // The start is measured once the daemon has done each kind of work of every source, as
        // many at once as the run will do: libflatpak and its fetcher set up for good on their
        // first use, as do SQLite and the Lutris, native and AppImage code, and the blocking pool
        // grows to the threads the run keeps busy. Every package changes state, all at once, and
        // changes back, all at once (Lutris games are installed, which changes nothing, and the
        // two that are not in the database removed); the updates are published after.
        client.call_text("Search", {"a"});
        client.call_text("ListInstalled");
        const Memory after_start_up = memory_of(pid);
        for (bool back : {false, true}) {
            QStringList ids;
            for (const QString& app : kDemoApps) {
                const bool remove = preinstalled.contains(app) != back;
                ids << client.call_text(remove ? "RemovePackage" : "InstallPackage", {app});
            }
            for (const Target& t : targets) {
                const bool in_database = t.id == "lutris:g1" || t.id == "lutris:g2";
                if (t.source == Source::Flatpak ||
                    (t.source == Source::Lutris && back && in_database))
                    continue;
                ids << client.call_text(back ? "RemovePackage" : "InstallPackage",
                                        {back ? t.id : t.install_argument});
            }
            for (const QString& id : ids) {
                if (!client.wait_finished(id, 1, 600000) ||
                    !client.signals_for(id).back().args.value(1).toBool()) {
                    const auto seen = client.signals_for(id);
                    fail(state, {"warm-up transaction " + id + " did not succeed: " +
                                 (seen.empty() ? QStringLiteral("no signal")
                                               : seen.back().args.value(2).toString())});
                    return;
                }
            }
        }
        if (const QString failed = session.commit_updates(kDemoApps); !failed.isEmpty()) {
            fail(state, {failed});
            return;
        }
        const Memory before = memory_of(pid);

        std::mt19937 random(
            static_cast<unsigned>(qEnvironmentVariableIsSet("VOREL_LOAD_SEED")
                                      ? qEnvironmentVariableIntValue("VOREL_LOAD_SEED")
                                      : 23));
        std::map<QString, std::optional<bool>> model;
        std::map<QString, Target> target_of;
        for (const Target& t : targets) {
            target_of[t.id] = t;
            model[t.id] = t.source == Source::Flatpak ? preinstalled.contains(t.id)
                          : t.source == Source::Lutris
                              ? (t.id == "lutris:g1" || t.id == "lutris:g2")
                              : false;
        }

        QStringList problems;
        std::vector<Tx> txs;
        txs.reserve(transactions_wanted);
        std::map<QString, int> busy;  // app -> index of its open transaction
        int started = 0;
        int cancels_true = 0;
        int cancels_false = 0;
        int applied_despite_cancel = 0;
        int outcome_checked = 0;
        QObject owner;

        // Only Flatpak apps are updated here: the other sources answer every update with an
        // error of their own.
        const auto choose_op = [&](const std::optional<bool>& installed, Source source) {
            std::uniform_int_distribution<int> pick(0, 99);
            const int p = pick(random);
            Op op = Op::Install;
            if (installed.value_or(p % 2 == 0))
                op = p < 50 ? Op::Remove : p < 85 ? Op::Update : Op::Install;
            else
                op = p < 70 ? Op::Install : p < 85 ? Op::Remove : Op::Update;
            if (op == Op::Update && source != Source::Flatpak)
                op = installed.value_or(false) ? Op::Remove : Op::Install;
            return op;
        };

        std::function<void(const QString&)> start_next;
        start_next = [&](const QString& app) {
            if (started >= transactions_wanted)
                return;
            ++started;
            Tx tx;
            tx.app = app;
            tx.source = target_of[app].source;
            tx.installed_before = model[app];
            tx.op = choose_op(tx.installed_before, tx.source);
            tx.cancel_planned = std::uniform_int_distribution<int>(0, 2)(random) == 0;
            // Installing an AppImage moves its file into the folder: a fresh download each time.
            const QString argument = target_of[app].install_argument;
            if (tx.op == Op::Install && tx.source == Source::AppImage && !QFile::exists(argument))
                QFile::copy(argument + ".template", argument);
            tx.id = client.call_text(
                member_of(tx.op), {tx.op == Op::Install ? target_of[app].install_argument : app});
            if (tx.id.size() != 36)
                problems << member_of(tx.op) + " " + app + " gave no id: " + tx.id;
            const size_t index = txs.size();
            txs.push_back(tx);
            busy[app] = static_cast<int>(index);
            if (tx.cancel_planned) {
                const int delay = std::uniform_int_distribution<int>(0, 700)(random);
                QTimer::singleShot(delay, &owner, [&, index] {
                    auto* w = new QDBusPendingCallWatcher(
                        calls.asyncCall(method("CancelTransaction", {txs[index].id}), 600000),
                        &owner);
                    QObject::connect(w, &QDBusPendingCallWatcher::finished, &owner,
                                     [&, index](QDBusPendingCallWatcher* w) {
                                         const QDBusMessage reply = w->reply();
                                         txs[index].cancel_reply =
                                             reply.type() == QDBusMessage::ReplyMessage &&
                                             reply.arguments().value(0).toBool();
                                         w->deleteLater();
                                     });
                });
            }
        };

        // Decides a transaction once all its ends (and its cancel's answer) are in.
        const auto settle = [&](Tx& tx) {
            const auto events = client.signals_for(tx.id);
            std::vector<Outcome> ends;
            int starts = 0;
            bool progressed = false;
            for (const auto& e : events) {
                if (e.member == "TransactionFinished")
                    ends.push_back(outcome_of(e));
                starts += e.member == "TransactionStarted";
                progressed |= e.member == "TransactionProgress";
            }
            const size_t expected_ends = tx.cancel_reply.value_or(false) ? 2 : 1;
            if (tx.cancel_planned && !tx.cancel_reply)
                return false;
            if (ends.size() < expected_ends)
                return false;
            tx.closed = true;
            const QString name = member_of(tx.op) + " " + tx.app + " " + tx.id;
            if (starts != 1)
                problems << name + QStringLiteral(": %1 TransactionStarted").arg(starts);
            if (ends.size() != expected_ends)
                problems << name + QStringLiteral(": %1 TransactionFinished, %2 expected")
                                       .arg(ends.size())
                                       .arg(expected_ends);
            // The task's own end: with a cancel answered true, the one that is not the cancel's
            // "Cancelled" (both are, when the task noticed the cancel first).
            Outcome task = ends.back();
            if (expected_ends == 2) {
                auto is_cancel = [](const Outcome& o) {
                    return !o.success && o.message == "Cancelled";
                };
                if (!is_cancel(ends[0]) && !is_cancel(ends[1]))
                    problems << name + ": no \"Cancelled\" end after a true CancelTransaction";
                task = is_cancel(ends[0]) ? ends[1] : ends[0];
                ++cancels_true;
            } else if (tx.cancel_planned) {
                ++cancels_false;
            }
            // GetTransaction holds the task's end.
            const json record = json::parse(
                client.call_text("GetTransaction", {tx.id}).toStdString(), nullptr, false);
            const json status =
                task.success ? json("Success") : json{{"Failed", task.message.toStdString()}};
            if (!record.is_object() || record["status"] != status || record["progress"] != 100)
                problems << name + ": GetTransaction " + QString::fromStdString(record.dump()) +
                                " after " + (task.success ? "success" : task.message);

            const bool task_cancelled = !task.success && task.message == "Cancelled";
            // A removal can be called off only while it waits for its turn: it has not begun
            // (no progress), and the app is as it was.
            if (task_cancelled && tx.op == Op::Remove && progressed)
                problems << name + ": a removal's task reported \"Cancelled\" after it had begun";
            std::optional<bool>& state_now = model[tx.app];
            if (tx.source != Source::Flatpak) {
                // Lutris: the client installs on its own (the stand-in does nothing), so an
                // install always succeeds and changes no state; a removal deletes the game's
                // folder and row, and succeeds also when there is none. Native: a package not
                // there installs, one there is removed; once an install's script runs, its
                // cancel answers false and the install ends as it really does.
                const bool lutris = tx.source == Source::Lutris;
                std::optional<bool> should_succeed;
                if (lutris)
                    should_succeed = true;
                else if (tx.installed_before)
                    should_succeed = (tx.op == Op::Remove) == *tx.installed_before;
                if (should_succeed && !*should_succeed)
                    should_succeed.reset();  // how a native refusal reads is not checked here
                if (should_succeed && !task_cancelled) {
                    ++outcome_checked;
                    if (task.success != *should_succeed)
                        problems << name + QStringLiteral(": %1 (%2)")
                                               .arg(task.success ? "succeeded" : "failed",
                                                    task.message);
                }
                // A cancelled AppImage install may have copied the file already, and the folder's
                // watcher then integrates it: only the folders can say. A native install ends
                // "Cancelled" only before its script runs, with nothing installed; it is left to
                // the folders as well.
                if (task_cancelled && (tx.source == Source::AppImage ||
                                       (tx.source == Source::Native && tx.op == Op::Install))) {
                    state_now.reset();
                    return true;
                }
                if (tx.op == Op::Remove && (task.success || tx.installed_before == false))
                    state_now = false;
                else if (tx.op == Op::Remove)
                    state_now.reset();
                else if (!lutris && task.success)
                    state_now = true;
                return true;
            }
            if (task_cancelled && tx.op == Op::Remove) {
                state_now = tx.installed_before;
                return true;
            }
            if (task_cancelled) {
                // Stopped part-way: whatever libflatpak had finished stays. Only `flatpak` can
                // say, and only once the stopped work has let go of the installation.
                const bool was = tx.installed_before.value_or(false);
                state_now.reset();
                if (tx.installed_before && tx.op == Op::Install && !was &&
                    installed_apps().count(tx.app))
                    ++applied_despite_cancel;
                return true;
            }
            if (tx.installed_before) {
                const bool was = *tx.installed_before;
                const bool should_succeed = tx.op == Op::Install ? !was : was;
                ++outcome_checked;
                if (task.success != should_succeed)
                    problems << name + QStringLiteral(": %1 (%2) although the app was %3installed")
                                           .arg(task.success ? "succeeded" : "failed", task.message,
                                                was ? "" : "not ");
            }
            if (task.success)
                state_now = tx.op == Op::Remove ? false : true;
            else if (tx.installed_before && tx.op == Op::Install)
                state_now = true;
            else if (tx.installed_before && tx.op == Op::Remove)
                state_now = false;
            return true;
        };

        QElapsedTimer wall;
        wall.start();
        for (const Target& t : targets)
            start_next(t.id);
        const bool all_done = wait_for(
            [&] {
                for (auto it = busy.begin(); it != busy.end();) {
                    Tx& tx = txs[static_cast<size_t>(it->second)];
                    if (!tx.closed && settle(tx)) {
                        const QString app = it->first;
                        it = busy.erase(it);
                        start_next(app);
                        return false;  // the map changed; look again on the next turn
                    }
                    ++it;
                }
                return busy.empty() && started >= transactions_wanted;
            },
            1800000);
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        if (!all_done) {
            for (const auto& [app, index] : busy)
                problems << "still open after 30 min: " + txs[static_cast<size_t>(index)].id + " " +
                                app;
        }

        // The installation as `flatpak` reads it, against the model and against the daemon.
        // A cancelled libflatpak job lets go of the installation only when it returns: wait for
        // the daemon's transactions to be quiet, then for the lists to agree.
        std::set<QString> truth;
        std::set<QString> listed;
        wait_for(
            [&] {
                truth = installed_apps();
                listed = ids_of(client.call_text("ListInstalled"), "Flatpak");
                return truth == listed;
            },
            120000);
        if (truth != listed)
            problems << "flatpak lists " + join(truth) + ", ListInstalled " + join(listed);
        // Lutris: the client's database; native: one whole record per package and nothing
        // else in the records folder, no unpacking folder left in the home.
        const QString listed_all = client.call_text("ListInstalled");
        for (const QString& row : vorel::test::pga_rows(session.lutris_db()))
            if (row.section('|', 1, 1) == "1")
                truth.insert("lutris:" + row.section('|', 0, 0));
        const std::set<QString> lutris_listed = ids_of(listed_all, "Lutris");
        const std::set<QString> native_listed = ids_of(listed_all, "Distrobox");
        for (const QString& id : native_listed)
            truth.insert(id);
        std::set<QString> lutris_truth;
        for (const QString& id : truth)
            if (id.startsWith("lutris:"))
                lutris_truth.insert(id);
        if (lutris_truth != lutris_listed)
            problems << "the Lutris database holds " + join(lutris_truth) + ", ListInstalled " +
                            join(lutris_listed);
        const QStringList records =
            QDir(session.records_dir()).entryList(QDir::Files | QDir::Hidden);
        if (records.size() != static_cast<qsizetype>(native_listed.size()) ||
            !std::all_of(records.begin(), records.end(), [](const QString& r) {
                return r.endsWith(".info") && !r.startsWith('.');
            }))
            problems << "native records " + records.join(',') + " for ListInstalled " +
                            join(native_listed);
        const QStringList unpacking =
            QDir(session.home()).entryList({".vorel-distrobox-*"}, QDir::AllEntries | QDir::Hidden);
        if (!unpacking.isEmpty())
            problems << "left in the home: " + unpacking.join(',');

        // AppImages: each one in the folder has its record and desktop entry, and nothing is
        // left of one that is gone, once the watcher has caught up.
        const QString home = session.home();
        std::set<QString> appimage_files, appimage_records, appimage_entries, appimage_listed;
        wait_for(
            [&] {
                appimage_files = stems_in(home + "/.appimages", "", ".AppImage");
                appimage_records = stems_in(home + "/.local/share/vorel/appimages", "", ".info");
                appimage_entries =
                    stems_in(home + "/.local/share/applications", "vorel-appimage-", ".desktop");
                appimage_listed.clear();
                for (const QString& id : ids_of(client.call_text("ListInstalled"), "AppImage"))
                    appimage_listed.insert(id.mid(9));
                return appimage_files == appimage_records && appimage_files == appimage_entries &&
                       appimage_files == appimage_listed;
            },
            60000);
        if (appimage_files != appimage_records || appimage_files != appimage_entries ||
            appimage_files != appimage_listed)
            problems << "AppImages " + join(appimage_files) + ", records " +
                            join(appimage_records) + ", desktop entries " + join(appimage_entries) +
                            ", ListInstalled " + join(appimage_listed);
        for (const QString& stem : appimage_files)
            truth.insert("appimage:" + stem);

        int unknown = 0;
        for (const auto& [app, installed] : model) {
            if (!installed) {
                ++unknown;
                continue;
            }
            if (*installed != (truth.count(app) == 1))
                problems << app + ": the signals said " + (*installed ? "installed" : "removed") +
                                ", the installation says " +
                                (truth.count(app) ? "installed" : "not installed");
        }

        const Memory after = memory_of(pid);
        const double growth = before.rss_mib > 0 ? after.rss_mib / before.rss_mib - 1 : 0;
        if (growth > 0.05)
            problems << QStringLiteral("daemon RSS %1 MiB after the run, %2 MiB before (+%3 %)")
                            .arg(after.rss_mib, 0, 'f', 1)
                            .arg(before.rss_mib, 0, 'f', 1)
                            .arg(growth * 100, 0, 'f', 1);

        int successes = 0;
        for (const Tx& tx : txs)
            for (const auto& e : client.signals_for(tx.id))
                successes += e.member == "TransactionFinished" && e.args.value(1).toBool();

        state.SetIterationTime(seconds);
        state.counters["transactions"] = static_cast<double>(txs.size());
        state.counters["wall_s"] = seconds;
        state.counters["succeeded"] = successes;
        state.counters["outcomes_checked"] = outcome_checked;
        state.counters["cancel_true"] = cancels_true;
        state.counters["cancel_false"] = cancels_false;
        state.counters["applied_despite_cancel"] = applied_despite_cancel;
        state.counters["apps_unknown_at_end"] = unknown;
        state.counters["rss_after_start_up_MiB"] = after_start_up.rss_mib;
        state.counters["rss_start_MiB"] = before.rss_mib;
        state.counters["rss_end_MiB"] = after.rss_mib;
        state.counters["rss_peak_MiB"] = after.hwm_mib;
        state.counters["rss_growth_pct"] = growth * 100;
        state.counters["threads_start"] = before.threads;
        state.counters["threads_end"] = after.threads;
        print_counters("cancelled_transactions", state);
        if (!problems.isEmpty())
            fail(state, problems);
    }
}

BENCHMARK(BM_ConcurrentQueries)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelledTransactions)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // What the test runner gives the tests, taken from the build when not set.
    const std::pair<const char*, const char*> defaults[] = {
        {"VOREL_DAEMON_BIN", VOREL_DAEMON_PROGRAM},
        {"VOREL_SOURCE_DIR", VOREL_SOURCE_DIR},
        {"VOREL_FIXTURE_CACHE", VOREL_DEFAULT_FIXTURE_CACHE},
    };
    for (const auto& [name, value] : defaults)
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, value);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
