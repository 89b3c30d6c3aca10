// The real daemon with the real native source against real rootless podman and distrobox: a
// "vorel-debian" container made from a Debian 12 image built on this machine, real packages
// installed, listed and removed over the bus, and what the container's dpkg says about them.
// tests/fixtures/containers/run-native-container-test builds the image, fetches the packages and
// runs this program as a user that distrobox accepts; run by itself it skips. All cases share one
// home folder and so one container (distrobox mounts the home folder it was created with), which
// the first install creates and the end of the suite removes.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/process.h"
#include "tests/vorel-daemon/daemon_test.h"

namespace vorel::test {
namespace {

using nlohmann::json;

const QString kContainer = QStringLiteral("vorel-debian");
constexpr int kInstallTimeoutMs = 15 * 60 * 1000;  // the first one creates the container

std::string read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// The keys of a ".info" record.
std::map<std::string, std::string> record_fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            fields[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
    }
    return fields;
}

class NativeContainerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        image_ = qEnvironmentVariable("VOREL_DEBIAN_IMAGE");
        debs_ = qEnvironmentVariable("VOREL_TEST_DEBS");
        runtime_ = qEnvironmentVariable("VOREL_TEST_CONTAINER_RUNTIME");
        if (image_.isEmpty() || debs_.isEmpty() || runtime_.isEmpty()) {
            problem_ =
                "needs a container image and packages: run it through "
                "tests/fixtures/containers/run-native-container-test";
            return;
        }
        env_ = std::make_unique<TempEnv>();
        QDir().mkpath(home());
        bus_ = std::make_unique<PrivateBus>();
        DaemonProcess::Options options;
        options.extra_env = container_environment();
        options.extra_env.insert(QStringLiteral("VOREL_DEBIAN_IMAGE"), image_);
        if (!write_distrobox_wrapper())
            return;  // each case fails
        options.extra_env.insert(QStringLiteral("PATH"), env_->root() + QStringLiteral("/bin:") +
                                                             qEnvironmentVariable("PATH"));
        daemon_ = std::make_unique<DaemonProcess>(std::move(options));
        if (!daemon_->wait_until_serving())
            return;  // each case fails
        // Named connections to this suite's own bus: the process's session-bus connection is
        // made once and would stay with the first suite's bus.
        client_ = std::make_unique<BusClient>(
            QDBusConnection::connectToBus(bus_->address(), QStringLiteral("calls")),
            QDBusConnection::connectToBus(bus_->address(), QStringLiteral("signal-watcher")));
    }

    // The daemon's `distrobox`: the Fedora container is the stand-in's of tests/fixtures/distrobox
    // (its image cannot be had here), every other one real. Two families at once need two
    // containers.
    static bool write_distrobox_wrapper() {
        const QString real = QStandardPaths::findExecutable(QStringLiteral("distrobox"));
        const QString fake = source_path(QStringLiteral("tests/fixtures/distrobox/bin"));
        QDir().mkpath(env_->root() + QStringLiteral("/bin"));
        QFile file(env_->root() + QStringLiteral("/bin/distrobox"));
        if (real.isEmpty() || !file.open(QIODevice::WriteOnly))
            return false;
        const QString script = QStringLiteral(R"(#!/bin/bash
real='%1' fake='%2'
export VOREL_FAKE_DISTROBOX='%3'
stand_in() { PATH="$fake:$PATH" "$fake/distrobox" "$@"; }
case "$1:${2:-}:${3:-}" in
    list:*) "$real" "$@"; stand_in list | tail -n +2 ;;
    enter:vorel-fedora:* | create:--name:vorel-fedora) stand_in "$@" ;;
    *) exec "$real" "$@" ;;
esac
)");
        file.write(script.arg(real, fake, fake_state()).toUtf8());
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                   QFile::ExeOther);
    }
    static QString fake_state() { return env_->root() + QStringLiteral("/fake-distrobox"); }

    static void TearDownTestSuite() {
        if (daemon_) {
            daemon_->interrupt();
            EXPECT_TRUE(daemon_->wait_for_exit(60000));
            const QString errors = daemon_->errors();
            EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer")) ||
                         errors.contains(QStringLiteral("runtime error")))
                << errors.toStdString();
            EXPECT_EQ(daemon_->exit_code(), 0) << errors.toStdString();
        }
        if (env_) {
            // The container's files cost a full copy of the image on disk; the image stays.
            const RunResult gone = host(QStringLiteral("podman"), {"rm", "--force", kContainer});
            EXPECT_TRUE(gone.ok()) << gone.err.toStdString();
        }
        client_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("calls"));
        QDBusConnection::disconnectFromBus(QStringLiteral("signal-watcher"));
        daemon_.reset();
        bus_.reset();
        env_.reset();
    }

    void SetUp() override {
        if (!problem_.empty())
            GTEST_SKIP() << problem_;
        ASSERT_TRUE(client_) << "the daemon did not start: " << daemon_->errors().toStdString();
        output_seen_ = daemon_->output().size();
    }

    // After every case: the daemon left no work folder in the home folder, and every record
    // names a package that the container's dpkg has installed.
    void TearDown() override {
        if (!problem_.empty() || !client_)
            return;
        if (HasFailure()) {
            // What distrobox, the script and the package manager printed during this case.
            constexpr qsizetype kTail = 12000;
            const QString output = daemon_->output().mid(output_seen_) + daemon_->errors();
            ADD_FAILURE() << "daemon output:\n" << output.right(kTail).toStdString();
        }
        EXPECT_TRUE(client_->wait_until([] { return work_folders().isEmpty(); }, 120000))
            << work_folders().join(' ').toStdString();
        for (const auto& [file, fields] : records()) {
            const auto real_name = fields.find("REAL_NAME");
            ASSERT_NE(real_name, fields.end()) << file;
            EXPECT_EQ(package_status(QString::fromStdString(real_name->second)),
                      "install ok installed")
                << file;
        }
    }

    // The environment that podman needs besides the test's own: its run-time folder is the
    // one the driver set up and keeps for every podman command of the run.
    static QProcessEnvironment container_environment() {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        return env;
    }

    // Runs a program on the host as the daemon would, to its end.
    static RunResult host(const QString& program, const QStringList& args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(container_environment());
        process.setProcessEnvironment(env);
        process.start(program, args);
        RunResult result;
        if (!process.waitForStarted(30000))
            return result;
        process.closeWriteChannel();
        process.waitForFinished(kInstallTimeoutMs);
        result.exit_code = process.exitCode();
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Runs a command in the container. distrobox joins the words into one shell command line:
    // only plain words here.
    static RunResult in_container(const QStringList& command) {
        return host(
            QStringLiteral("distrobox"),
            QStringList{QStringLiteral("enter"), kContainer, QStringLiteral("--")} + command);
    }

    // dpkg's status of a package in the container ("install ok installed"), empty when dpkg
    // does not know it.
    static std::string package_status(const QString& name) {
        const RunResult shown = in_container({QStringLiteral("dpkg"), QStringLiteral("-s"), name});
        for (const QString& line : shown.out.split('\n')) {
            if (line.startsWith(QStringLiteral("Status: ")))
                return line.mid(8).toStdString();
        }
        return {};
    }

    // The home folder of the daemon and of the container, by the suite's folder name.
    static QString home(const QString& relative = {}) {
        const QString base = env_->root() + '/' + home_folder_;
        return relative.isEmpty() ? base : base + '/' + relative;
    }
    static QString records_dir() { return home(QStringLiteral(".local/share/vorel/packages")); }
    static QStringList work_folders() {
        return QDir(home()).entryList({QStringLiteral(".vorel-distrobox-*")},
                                      QDir::AllEntries | QDir::Hidden);
    }
    // Every file of the records folder (the daemon's temporary ones too), by name.
    static std::map<std::string, std::map<std::string, std::string>> records() {
        std::map<std::string, std::map<std::string, std::string>> out;
        const QDir dir(records_dir());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            out[name.toStdString()] = record_fields(read_file(dir.filePath(name)));
        return out;
    }

    // The package file fetched by the driver, e.g. hello_2.10-3_amd64.deb for "hello".
    static QString deb(const QString& package) {
        const QStringList found =
            QDir(debs_).entryList({package + QStringLiteral("_*.deb")}, QDir::Files);
        EXPECT_EQ(found.size(), 1) << package.toStdString();
        return found.isEmpty() ? QString() : QDir(debs_).filePath(found.first());
    }

    // Starts a transaction and waits for its end; its signals as text.
    static std::vector<std::string> transaction(const QString& member, const QString& argument) {
        const QString id = start(member, argument);
        if (id.isEmpty() || id.startsWith(QStringLiteral("<error")))
            return {};
        EXPECT_TRUE(client_->wait_finished(id, 1, kInstallTimeoutMs)) << member.toStdString();
        return describe_signals(client_->signals_for(id));
    }
    static QString start(const QString& member, const QString& argument) {
        const QString id = client_->call_text(member, {argument});
        EXPECT_FALSE(id.isEmpty() || id.startsWith(QStringLiteral("<error"))) << id.toStdString();
        return id;
    }
    static std::vector<std::string> installed(const std::string& path) {
        return {"Started " + path, "Progress 100", "Finished true Installation successful"};
    }
    static std::vector<std::string> removed(const std::string& id) {
        return {"Started " + id, "Progress 10", "Progress 100", "Finished true Removal successful"};
    }
    static json list_installed() {
        return json::parse(client_->call_text(QStringLiteral("ListInstalled")).toStdString());
    }
    static json native_package(const std::string& id, const std::string& name) {
        return {{"id", id},
                {"name", name},
                {"version", ""},
                {"description", "Installed in Debian container (vorel-debian)"},
                {"provider", "Distrobox"},
                {"installed", true},
                {"icon_url", nullptr},
                {"remote", nullptr},
                {"screenshots", json::array()}};
    }
    // The commands the container's dpkg lists for a package in /usr/bin, by file name.
    static std::set<std::string> commands_of(const QString& package) {
        std::set<std::string> out;
        const RunResult listed =
            in_container({QStringLiteral("dpkg"), QStringLiteral("-L"), package});
        for (const QString& path : listed.out.split('\n', Qt::SkipEmptyParts)) {
            if (path.startsWith(QStringLiteral("/usr/bin/")) && path.count('/') == 3)
                out.insert(path.mid(9).toStdString());
        }
        return out;
    }
    static std::set<std::string> words(const std::string& text) {
        std::set<std::string> out;
        for (const QString& word : QString::fromStdString(text).split(' ', Qt::SkipEmptyParts))
            out.insert(word.toStdString());
        return out;
    }
    // A wrapper that distrobox-export wrote for a command of this container.
    static void expect_exported_command(const std::string& name) {
        const QString path = home(QStringLiteral(".local/bin/") + QString::fromStdString(name));
        EXPECT_TRUE(QFileInfo(path).isExecutable()) << name;
        const std::string wrapper = read_file(path);
        EXPECT_NE(wrapper.find("distrobox_binary"), std::string::npos) << wrapper;
        EXPECT_NE(wrapper.find("-n vorel-debian"), std::string::npos) << wrapper;
        EXPECT_NE(wrapper.find("/usr/bin/" + name), std::string::npos) << wrapper;
    }

    qsizetype output_seen_ = 0;
    static void hello_round_trip();

    static inline QString home_folder_ = QStringLiteral("home");
    static inline std::string problem_;
    static inline QString image_, debs_, runtime_;
    static inline std::unique_ptr<TempEnv> env_;
    static inline std::unique_ptr<PrivateBus> bus_;
    static inline std::unique_ptr<DaemonProcess> daemon_;
    static inline std::unique_ptr<BusClient> client_;
};

// Installs Debian's hello, checks it in the container, on the host and over the bus, and removes
// it again.
void NativeContainerTest::hello_round_trip() {
    const bool container_existed =
        host(QStringLiteral("podman"), {"container", "exists", kContainer}).ok();
    const QString hello = deb(QStringLiteral("hello"));
    EXPECT_EQ(transaction(QStringLiteral("InstallPackage"), hello), installed(hello.toStdString()));
    if (!container_existed) {
        EXPECT_TRUE(daemon_->wait_for_output(QStringLiteral("Creating distrobox container ") +
                                             kContainer + " (" + image_ + ")"));
        EXPECT_TRUE(daemon_->wait_for_output(QStringLiteral("Container vorel-debian ready")));
    }

    EXPECT_EQ(package_status(QStringLiteral("hello")), "install ok installed");
    EXPECT_EQ(in_container({QStringLiteral("hello")}).out, QStringLiteral("Hello, world!\n"));
    // The host has a /.dockerenv, so the wrapper would call /usr/bin/hello directly there: it is
    // checked by what it holds, the program run through distrobox above.
    expect_exported_command("hello");
    EXPECT_EQ(read_file(records_dir() + QStringLiteral("/vorel-debian___hello.info")),
              "GUESSED_NAME=hello\nREAL_NAME=hello\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
              "EXPORTED_APPS=\nEXPORTED_BINS=hello\nFORMAT=2\n");
    const json package = native_package("distrobox:vorel-debian:hello:deb", "hello");
    EXPECT_EQ(list_installed(), json::array({package}));
    EXPECT_EQ(json::parse(client_
                              ->call_text(QStringLiteral("GetAppInfo"),
                                          {QStringLiteral("distrobox:vorel-debian:hello:deb")})
                              .toStdString()),
              package);

    const QString id = QStringLiteral("distrobox:vorel-debian:hello:deb");
    EXPECT_EQ(transaction(QStringLiteral("RemovePackage"), id), removed(id.toStdString()));
    EXPECT_EQ(package_status(QStringLiteral("hello")), "");
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral(".local/bin/hello"))));
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(list_installed(), json::array());
    EXPECT_EQ(client_->call_text(QStringLiteral("GetAppInfo"), {id}), QStringLiteral("null"));
}

TEST_F(NativeContainerTest, DebianHelloInstallsRunsListsAndRemoves) {
    hello_round_trip();
}

TEST_F(NativeContainerTest, TwoInstallsAtOnceIntoTheOneContainer) {
    const QString hello = deb(QStringLiteral("hello"));
    const QString utils = deb(QStringLiteral("sensible-utils"));
    const QString first = start(QStringLiteral("InstallPackage"), hello);
    const QString second = start(QStringLiteral("InstallPackage"), utils);
    ASSERT_TRUE(client_->wait_finished(first, 1, kInstallTimeoutMs));
    ASSERT_TRUE(client_->wait_finished(second, 1, kInstallTimeoutMs));
    EXPECT_EQ(describe_signals(client_->signals_for(first)), installed(hello.toStdString()));
    EXPECT_EQ(describe_signals(client_->signals_for(second)), installed(utils.toStdString()));

    // The architecture-independent one exports every command dpkg lists for it.
    const std::set<std::string> commands = commands_of(QStringLiteral("sensible-utils"));
    EXPECT_TRUE(commands.contains("sensible-editor")) << commands.size();
    const auto fields = records();
    ASSERT_TRUE(fields.contains("vorel-debian___sensible-utils.info"));
    EXPECT_EQ(words(fields.at("vorel-debian___sensible-utils.info").at("EXPORTED_BINS")), commands);
    for (const auto& command : commands)
        expect_exported_command(command);
    EXPECT_EQ(list_installed().size(), 2u);

    // Removals at once as well.
    const QString hello_id = QStringLiteral("distrobox:vorel-debian:hello:deb");
    const QString utils_id = QStringLiteral("distrobox:vorel-debian:sensible-utils:deb");
    const QString remove_hello = start(QStringLiteral("RemovePackage"), hello_id);
    const QString remove_utils = start(QStringLiteral("RemovePackage"), utils_id);
    ASSERT_TRUE(client_->wait_finished(remove_hello, 1, kInstallTimeoutMs));
    ASSERT_TRUE(client_->wait_finished(remove_utils, 1, kInstallTimeoutMs));
    EXPECT_EQ(describe_signals(client_->signals_for(remove_hello)),
              removed(hello_id.toStdString()));
    EXPECT_EQ(describe_signals(client_->signals_for(remove_utils)),
              removed(utils_id.toStdString()));
    EXPECT_EQ(package_status(QStringLiteral("hello")), "");
    EXPECT_EQ(package_status(QStringLiteral("sensible-utils")), "");
    for (const auto& command : commands)
        EXPECT_FALSE(QFileInfo::exists(home(".local/bin/" + QString::fromStdString(command))));
    EXPECT_TRUE(records().empty());
}

TEST_F(NativeContainerTest, FileNameWithBlanksAndQuotes) {
    // distrobox-enter joins its arguments into one shell command line inside the container.
    const QString odd = home(QStringLiteral("it's a \"quoted\" name_0.0.17_all.deb"));
    ASSERT_TRUE(QFile::copy(deb(QStringLiteral("sensible-utils")), odd));
    EXPECT_EQ(transaction(QStringLiteral("InstallPackage"), odd), installed(odd.toStdString()));
    EXPECT_EQ(package_status(QStringLiteral("sensible-utils")), "install ok installed");

    const std::string id = "distrobox:vorel-debian:it's a \"quoted\" name:deb";
    EXPECT_EQ(list_installed(), json::array({native_package(id, "sensible-utils")}));
    const auto fields = records();
    ASSERT_TRUE(fields.contains("vorel-debian___it's a \"quoted\" name.info"));
    EXPECT_EQ(fields.at("vorel-debian___it's a \"quoted\" name.info").at("GUESSED_NAME"),
              "it's a \"quoted\" name");

    EXPECT_EQ(transaction(QStringLiteral("RemovePackage"), QString::fromStdString(id)),
              removed(id));
    EXPECT_EQ(package_status(QStringLiteral("sensible-utils")), "");
    EXPECT_TRUE(records().empty());
    QFile::remove(odd);
}

TEST_F(NativeContainerTest, BrokenPackageFailsAndLeavesNothing) {
    const QString broken = home(QStringLiteral("broken_1.0_all.deb"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("!<arch>\nthis is not a Debian package\n");
    }
    EXPECT_EQ(transaction(QStringLiteral("InstallPackage"), broken),
              (std::vector<std::string>{"Started " + broken.toStdString(),
                                        "Finished false Provider error: Installation of " +
                                            broken.toStdString() + " failed"}));
    EXPECT_TRUE(work_folders().isEmpty());
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(list_installed(), json::array());
    QFile::remove(broken);
}

// A cancel cannot stop the package manager once the script runs in the container: it is refused,
// the install goes on and is reported as it ends, and what it did is recorded, listed and can be
// removed.
TEST_F(NativeContainerTest, CancelWhileThePackageManagerRunsIsRefusedAndTheInstallRecorded) {
    const QString utils = deb(QStringLiteral("sensible-utils"));
    const QString id = start(QStringLiteral("InstallPackage"), utils);
    // The install script makes its export log first and then runs the package manager.
    ASSERT_TRUE(client_->wait_until(
        [] {
            for (const QString& folder : work_folders()) {
                if (QFileInfo::exists(home(folder + QStringLiteral("/exported.log"))))
                    return true;
            }
            return false;
        },
        kInstallTimeoutMs));
    EXPECT_EQ(client_->call(QStringLiteral("CancelTransaction"), {id}).arguments().value(0),
              QVariant(false));
    ASSERT_TRUE(client_->wait_finished(id, 1, kInstallTimeoutMs));
    EXPECT_EQ(describe_signals(client_->signals_for(id)), installed(utils.toStdString()));

    // The package manager was left to finish its transaction; the record names the package.
    EXPECT_TRUE(records().contains("vorel-debian___sensible-utils.info"));
    EXPECT_TRUE(work_folders().isEmpty());
    EXPECT_EQ(package_status(QStringLiteral("sensible-utils")), "install ok installed");
    EXPECT_EQ(list_installed(),
              json::array(
                  {native_package("distrobox:vorel-debian:sensible-utils:deb", "sensible-utils")}));
    const std::string utils_id = "distrobox:vorel-debian:sensible-utils:deb";
    EXPECT_EQ(transaction(QStringLiteral("RemovePackage"), QString::fromStdString(utils_id)),
              removed(utils_id));
    EXPECT_EQ(package_status(QStringLiteral("sensible-utils")), "");
    EXPECT_TRUE(records().empty());
}

// Vendors name downloads without "_": two versions of one package make two guessed names. The
// second install takes the first one's place, so the package has one record and can be removed.
TEST_F(NativeContainerTest, NewerFileOfOnePackageTakesTheEarlierRecordsPlace) {
    const QString first = home(QStringLiteral("tool-1.0.deb"));
    const QString second = home(QStringLiteral("tool-2.0.deb"));
    ASSERT_TRUE(QFile::copy(deb(QStringLiteral("hello")), first));
    ASSERT_TRUE(QFile::copy(deb(QStringLiteral("hello")), second));
    EXPECT_EQ(transaction(QStringLiteral("InstallPackage"), first), installed(first.toStdString()));
    EXPECT_EQ(transaction(QStringLiteral("InstallPackage"), second),
              installed(second.toStdString()));
    const auto fields = records();
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_TRUE(fields.contains("vorel-debian___tool-2.0.deb.info"));
    EXPECT_EQ(fields.at("vorel-debian___tool-2.0.deb.info").at("REAL_NAME"), "hello");
    EXPECT_EQ(fields.at("vorel-debian___tool-2.0.deb.info").at("EXPORTED_BINS"), "hello");
    expect_exported_command("hello");

    const std::string id = "distrobox:vorel-debian:tool-2.0.deb:deb";
    EXPECT_EQ(list_installed(), json::array({native_package(id, "hello")}));
    EXPECT_EQ(transaction(QStringLiteral("RemovePackage"), QString::fromStdString(id)),
              removed(id));
    EXPECT_EQ(package_status(QStringLiteral("hello")), "");
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral(".local/bin/hello"))));
    EXPECT_TRUE(records().empty());
    QFile::remove(first);
    QFile::remove(second);
}

// A Debian package of one command and one menu entry, built with dpkg-deb on the host.
bool build_deb(const QString& out, const std::string& name, const std::string& version,
               const std::string& relations) {
    const QString root = out + QStringLiteral(".tree");
    const std::vector<std::pair<std::string, std::string>> files{
        {"/DEBIAN/control",
         "Package: " + name + "\nVersion: " + version +
             "\nArchitecture: all\nMaintainer: Vorel tests <tests@example.org>\n" + relations +
             "Description: renamed between versions\n"},
        {"/usr/bin/beta", "#!/bin/sh\necho " + name + "\n"},
        {"/usr/share/applications/beta.desktop",
         "[Desktop Entry]\nType=Application\nName=Beta\nExec=beta\n"}};
    for (const auto& [path, content] : files) {
        const QString file = root + QString::fromStdString(path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray::fromStdString(content));
    }
    QFile::setPermissions(root + QStringLiteral("/usr/bin/beta"),
                          QFile::Permissions::fromInt(0x7755));
    QProcess build;
    build.start(QStringLiteral("dpkg-deb"),
                {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), root, out});
    const bool built = build.waitForFinished(60000) && build.exitCode() == 0;
    QDir(root).removeRecursively();
    return built;
}

// beta-2.0.deb holds the package beta2, which replaces and conflicts with beta and ships the same
// files: apt-get removes beta to install it. beta's record is not listed any more, beta2 takes
// its command and menu entry over, and nothing beta2 uses goes with beta.
TEST_F(NativeContainerTest, APackageRenamedBetweenVersionsTakesTheOthersPlace) {
    const QString first = home(QStringLiteral("beta-1.0.deb"));
    const QString second = home(QStringLiteral("beta-2.0.deb"));
    ASSERT_TRUE(build_deb(first, "beta", "1.0", ""));
    ASSERT_TRUE(build_deb(second, "beta2", "2.0", "Replaces: beta\nConflicts: beta\n"));
    EXPECT_EQ(transaction(QStringLiteral("InstallPackage"), first), installed(first.toStdString()));
    EXPECT_EQ(transaction(QStringLiteral("InstallPackage"), second),
              installed(second.toStdString()));
    EXPECT_EQ(package_status(QStringLiteral("beta")), "");
    EXPECT_EQ(package_status(QStringLiteral("beta2")), "install ok installed");
    const auto fields = records();
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_TRUE(fields.contains("vorel-debian___beta-2.0.deb.info"));
    EXPECT_EQ(fields.at("vorel-debian___beta-2.0.deb.info").at("REAL_NAME"), "beta2");
    EXPECT_EQ(fields.at("vorel-debian___beta-2.0.deb.info").at("EXPORTED_BINS"), "beta");
    EXPECT_EQ(fields.at("vorel-debian___beta-2.0.deb.info").at("EXPORTED_APPS"), "beta");
    const QString command = home(QStringLiteral(".local/bin/beta"));
    const QString entry = home(QStringLiteral(".local/share/applications/beta.desktop"));
    for (const QString& file : {command, entry})
        EXPECT_TRUE(read_file(file).ends_with("# vorel-export: vorel-debian beta2\n"))
            << file.toStdString();
    const std::string id = "distrobox:vorel-debian:beta-2.0.deb:deb";
    EXPECT_EQ(list_installed(), json::array({native_package(id, "beta2")}));

    const std::string gone = "distrobox:vorel-debian:beta-1.0.deb:deb";
    EXPECT_EQ(transaction(QStringLiteral("RemovePackage"), QString::fromStdString(gone)).back(),
              "Finished false Package not found: beta-1.0.deb");
    EXPECT_TRUE(QFileInfo::exists(command));
    EXPECT_EQ(transaction(QStringLiteral("RemovePackage"), QString::fromStdString(id)),
              removed(id));
    EXPECT_EQ(package_status(QStringLiteral("beta2")), "");
    EXPECT_FALSE(QFileInfo::exists(command));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(records().empty());
    QFile::remove(first);
    QFile::remove(second);
}

// One package as a .deb into the real Debian container and as an .rpm into the stand-in Fedora
// container, the rpm's export begun while the deb's runs: ~/.local/bin is shared, so the two
// take turns there. Each command ends in the record of the one package whose mark it carries
// (and whose container it starts), and after both removals none is left.
TEST_F(NativeContainerTest, OnePackageIntoTwoContainersAtOnce) {
    const QStringList names{QStringLiteral("sensible-browser"), QStringLiteral("sensible-editor"),
                            QStringLiteral("sensible-pager"), QStringLiteral("select-editor")};
    ASSERT_TRUE(QFileInfo(source_path(QStringLiteral("tests/fixtures/distrobox/bin/distrobox")))
                    .isExecutable())
        << "the stand-in containers' programs are out of reach: VOREL_SOURCE_DIR";
    // The stand-in's package: a tar of ./.PKGINFO and the files; it waits for `gate` to exist,
    // which is made whatever fails here.
    const QString gate = env_->root() + QStringLiteral("/gate");
    struct OpenGate {
        QString path;
        ~OpenGate() { QFile(path).open(QIODevice::WriteOnly); }
    } open_gate{gate};
    const QString payload = env_->root() + QStringLiteral("/rpm-payload");
    QDir().mkpath(payload + QStringLiteral("/usr/bin"));
    {
        QFile info(payload + QStringLiteral("/.PKGINFO"));
        ASSERT_TRUE(info.open(QIODevice::WriteOnly));
        info.write(("name=sensible-utils\ngate=" + gate + "\n").toUtf8());
    }
    for (const QString& name : names) {
        QFile command(payload + QStringLiteral("/usr/bin/") + name);
        ASSERT_TRUE(command.open(QIODevice::WriteOnly));
        command.write("#!/bin/sh\n");
        command.close();
        command.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                               QFile::ReadOther | QFile::ExeOther);
    }
    const QString rpm = home(QStringLiteral("utils-0.0.17-1.noarch.rpm"));
    ASSERT_TRUE(host(QStringLiteral("tar"), {"-cf", rpm, "-C", payload, "."}).ok());
    // The stand-in container writes wrappers of its own, which name it.
    const RunResult made = host(env_->root() + QStringLiteral("/bin/distrobox"),
                                {"create", "--name", "vorel-fedora", "--image", "stand-in"});
    ASSERT_TRUE(made.ok()) << made.err.toStdString();
    QFile(fake_state() + QStringLiteral("/containers/vorel-fedora/export-fails"))
        .open(QIODevice::WriteOnly);

    const QString utils = deb(QStringLiteral("sensible-utils"));
    const QString deb_install = start(QStringLiteral("InstallPackage"), utils);
    const QString rpm_install = start(QStringLiteral("InstallPackage"), rpm);
    // The deb's export begins once its log names the package: the rpm's goes on then.
    ASSERT_TRUE(client_->wait_until(
        [] {
            for (const QString& folder : work_folders()) {
                if (read_file(home(folder + QStringLiteral("/exported.log"))).find("pkgname:") !=
                    std::string::npos)
                    return true;
            }
            return false;
        },
        kInstallTimeoutMs));
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(client_->wait_finished(deb_install, 1, kInstallTimeoutMs));
    ASSERT_TRUE(client_->wait_finished(rpm_install, 1, kInstallTimeoutMs));
    EXPECT_EQ(describe_signals(client_->signals_for(deb_install)), installed(utils.toStdString()));
    EXPECT_EQ(describe_signals(client_->signals_for(rpm_install)), installed(rpm.toStdString()));

    const auto fields = records();
    ASSERT_TRUE(fields.contains("vorel-debian___sensible-utils.info"));
    ASSERT_TRUE(fields.contains("vorel-fedora___utils.info"));
    const auto deb_bins =
        words(fields.at("vorel-debian___sensible-utils.info").at("EXPORTED_BINS"));
    const auto rpm_bins = words(fields.at("vorel-fedora___utils.info").at("EXPORTED_BINS"));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::string text = read_file(home(QStringLiteral(".local/bin/") + name));
        const bool debian = text.ends_with("# vorel-export: vorel-debian sensible-utils\n");
        const bool fedora = text.ends_with("# vorel-export: vorel-fedora sensible-utils\n");
        ASSERT_TRUE(debian != fedora) << text;
        EXPECT_EQ(text.find("# vorel-export: ", 0) == text.rfind("# vorel-export: "), true) << text;
        EXPECT_NE(text.find(debian ? "-n vorel-debian" : "-n vorel-fedora"), std::string::npos)
            << text;
        EXPECT_EQ(deb_bins.contains(name.toStdString()), debian);
        EXPECT_EQ(rpm_bins.contains(name.toStdString()), fedora);
    }

    const std::string deb_id = "distrobox:vorel-debian:sensible-utils:deb";
    const std::string rpm_id = "distrobox:vorel-fedora:utils:rpm";
    const QString deb_removal =
        start(QStringLiteral("RemovePackage"), QString::fromStdString(deb_id));
    const QString rpm_removal =
        start(QStringLiteral("RemovePackage"), QString::fromStdString(rpm_id));
    ASSERT_TRUE(client_->wait_finished(deb_removal, 1, kInstallTimeoutMs));
    ASSERT_TRUE(client_->wait_finished(rpm_removal, 1, kInstallTimeoutMs));
    EXPECT_EQ(describe_signals(client_->signals_for(deb_removal)), removed(deb_id));
    EXPECT_EQ(describe_signals(client_->signals_for(rpm_removal)), removed(rpm_id));
    EXPECT_EQ(package_status(QStringLiteral("sensible-utils")), "");
    for (const QString& name : names)
        EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral(".local/bin/") + name)))
            << name.toStdString();
    EXPECT_TRUE(records().empty());
    QFile::remove(rpm);
}

// The same in a home folder whose path holds blanks, with a container of its own (distrobox
// mounts the home folder it was created with; the first suite has removed its container).
class NativeContainerBlankHomeTest : public NativeContainerTest {
protected:
    static void SetUpTestSuite() {
        home_folder_ = QStringLiteral("home with blanks");
        NativeContainerTest::SetUpTestSuite();
    }
};

// Disabled: distrobox 1.4.2.1 (Debian bookworm's) itself fails in such a home. Our install
// script runs to its end (the package is installed and exported), but distrobox-enter's own
// clean-up splits the path at the blank ("rm: cannot remove '/tmp/.../home': Is a directory")
// and exits with an error, so the install is reported failed. The scripts' quoting is covered
// by the stand-in container tests (HomeWithBlanksAndQuotesInstallsAndRemoves).
TEST_F(NativeContainerBlankHomeTest, DISABLED_DebianHelloInstallsRunsListsAndRemoves) {
    hello_round_trip();
}

}  // namespace
}  // namespace vorel::test
