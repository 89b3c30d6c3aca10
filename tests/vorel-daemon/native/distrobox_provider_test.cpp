// The native source on the stand-in container world (tests/fixtures/distrobox): the real install
// and uninstall scripts run under `unshare --mount` with the stand-in package managers, so what
// lands in the home folder and in the records is what the real scripts produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/process.h"
#include "tests/vorel-daemon/log_capture.h"
#include "tests/vorel-daemon/native/fake_distrobox.h"
#include "vorel-daemon/providers/native/distrobox.h"
#include "vorel-daemon/providers/native/export_mark.h"

namespace vorel::test {
namespace {

using daemon::providers::CancelHandle;
using daemon::providers::ContainerImages;
using daemon::providers::DistroboxProvider;
using namespace std::string_view_literals;

// Desktop entry shipped by hello_package, built so the export's rewriting shows: an Exec with a
// field code, a TryExec, an absolute Icon under /usr/share/icons, a Comment whose backslashes and
// doubled and trailing blanks must survive byte for byte, a second section with its own Exec and
// an Icon that is only a folder, and a last line with no line feed. In exported_entry the TryExec
// line and that unterminated last line are absent, and only the full icon path moves under the
// home folder.
const char* kDesktopEntry =
    "[Desktop Entry]\n"
    "Name=Hello\n"
    "Exec=hello --greet %U\n"
    "TryExec=hello\n"
    "Icon=/usr/share/icons/hicolor/48x48/apps/org.example.Hello.png\n"
    "Comment=Keeps \\backslashes\\ and  blanks \n"
    "[Desktop Action New]\n"
    "Exec=hello --new\n"
    "Icon=/usr/share/icons/\n"
    "Unfinished=last line without a line feed";

// The line every export of `package` from `container` carries.
std::string mark(const std::string& container, const std::string& package = "hello-tools") {
    // Ends in a line feed, so callers can check an export with ends_with(mark(...)) and build
    // expected texts by plain concatenation. The package defaults to the real name hello_package
    // declares, not the guessed one: mark("vorel-fedora") gives "# vorel-export: vorel-fedora
    // hello-tools" and a line feed.
    return "# vorel-export: " + container + " " + package + "\n";
}

// The desktop entry as the install script exports it from container `container`.
std::string exported_entry(const QString& home, const std::string& container) {
    // Expected text for kDesktopEntry after export. Each Exec value is prefixed with
    // distrobox-enter -n and the container. The TryExec line and the unterminated last line are
    // gone. The icon file path becomes one under the given home: with home /h the first Icon line
    // reads Icon=/h/.local/share/icons/hicolor/48x48/apps/org.example.Hello.png. The mark for the
    // container and hello-tools closes the text.
    return "[Desktop Entry]\n"
           "Name=Hello\n"
           "Exec=distrobox-enter -n " +
           container +
           " -- hello --greet %U\n"
           "Icon=" +
           home.toStdString() +
           "/.local/share/icons/hicolor/48x48/apps/org.example.Hello.png\n"
           "Comment=Keeps \\backslashes\\ and  blanks \n"
           "[Desktop Action New]\n"
           "Exec=distrobox-enter -n " +
           container +
           " -- hello --new\n"
           "Icon=/usr/share/icons/\n" +
           mark(container);
}

FakeDistrobox::PackageContents hello_package(std::vector<std::string> flags = {}) {
    return {"hello-tools",
            {{"/usr/bin/hello", "#!/bin/sh\necho hello\n"},
             {"/usr/bin/hello-helper", "#!/bin/sh\n"},
             {"/usr/bin/README", "not a command\n"},
             {"/usr/bin/nested/deep", "#!/bin/sh\n"},
             {"/usr/share/applications/org.example.Hello.desktop", kDesktopEntry},
             {"/usr/share/applications/notes.txt", "not an entry\n"},
             {"/usr/share/icons/hicolor/48x48/apps/org.example.Hello.png", "png\n"},
             {"/usr/share/doc/hello-tools/copyright", "free\n"}},
            {"/usr/bin/hello", "/usr/bin/hello-helper", "/usr/bin/nested/deep"},
            std::move(flags)};
}

// Each test gets a TempEnv with its own home folder, a FakeDistrobox set up on that environment,
// and a DistroboxProvider for that home. The helpers wrap the provider's coroutines in
// QCoro::waitFor, so test bodies read as plain sequential calls.
class DistroboxProviderTest : public ::testing::Test {
protected:
    // An empty relative path yields the home folder itself, without a trailing slash.
    QString home(const QString& relative = {}) const {
        return relative.isEmpty() ? env_.home() : env_.home() + '/' + relative;
    }
    // Path of a record file in the records folder under the home folder. The tests build record
    // names as container + "___" + guessed name + ".info".
    QString record(const QString& file) const {
        return home(QStringLiteral(".local/share/vorel/packages/") + file);
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(home(relative)); }
    // Work folders left in the home folder.
    QStringList work_folders() const {
        // Hidden is needed because the work folders' names begin with a dot. AllEntries also
        // catches a work folder left behind as a plain file or a link.
        return QDir(home()).entryList({QStringLiteral(".vorel-distrobox-*")},
                                      QDir::AllEntries | QDir::Hidden);
    }
    // waitFor runs an event loop until the coroutine ends, so the provider's child processes and
    // timers make progress while the test blocks here.
    Result<void> install(const QString& path) {
        return QCoro::waitFor(provider_.install(path.toStdString()));
    }
    Result<void> remove(const std::string& id) { return QCoro::waitFor(provider_.remove(id)); }
    // A failed listing is recorded as a test failure, yet an empty vector is handed back, so a
    // following size check fails instead of reading a value the Result does not hold.
    std::vector<Package> installed() {
        auto r = QCoro::waitFor(provider_.list_installed());
        EXPECT_TRUE(r.ok());
        return r.ok() ? r.value() : std::vector<Package>{};
    }
    // Turns success into the literal "<success>", so ASSERT_EQ against it prints the provider's
    // error text when an install or removal fails.
    static std::string error_of(const Result<void>& r) {
        return r.ok() ? "<success>" : r.error().to_string();
    }
    // The calls with the random work folder's name written as <W>. The scripts are named
    // relative to the home folder, which never shows in a call.
    QStringList calls() const {
        // fake_'s log of distrobox invocations, one string per call with the arguments separated
        // by tabs, as the expected lists below show.
        QStringList out = fake_.calls();
        // The work folder's suffix is 32 lowercase hex digits. Any other spelling stays visible in
        // the lines, so a change of that form fails the exact comparisons. Being static, the
        // expression is compiled once per process.
        static const QRegularExpression work(QStringLiteral("\\.vorel-distrobox-[0-9a-f]{32}"));
        for (auto& line : out)
            line.replace(work, QStringLiteral("<W>"));
        return out;
    }

    // Declared first because members are built in declaration order, and fake_ and provider_ both
    // read env_ while they are constructed.
    TempEnv env_;
    FakeDistrobox fake_{env_};
    // The images are handed over in Debian, Fedora, Arch order. The first test expects a .deb to
    // create its container from img-debian, an .rpm from img-fedora and a pacman package from
    // img-arch.
    DistroboxProvider provider_{env_.home().toStdString(),
                                ContainerImages{"img-debian", "img-fedora", "img-arch"}};
};

TEST_F(DistroboxProviderTest, EachFamilyInstallsExportsRecordsAndRemovesExactlyItsExports) {
    // One row per package family. The file name decides the family and the container. suffix is
    // the extension the package gets once copied into the work folder, and description is the
    // listing text expected for that family.
    struct Case {
        const char* file;
        const char* container;
        const char* image;
        const char* type;
        const char* suffix;
        const char* description;
        const char* refresh;  // the repository refresh the script runs first, if any
    };
    const Case cases[] = {
        {"hello_2.10-3_amd64.deb", "vorel-debian", "img-debian", "deb", ".deb",
         "Installed in Debian container (vorel-debian)", "apt-get update -qq"},
        {"hello-2.10-3.x86_64.rpm", "vorel-fedora", "img-fedora", "rpm", ".rpm",
         "Installed in Fedora container (vorel-fedora)", nullptr},
        {"hello-2.10-3-x86_64.pkg.tar.zst", "vorel-arch", "img-arch", "pacman", ".pkg.tar.zst",
         "Installed in Arch container (vorel-arch)", "pacman -Sy --noconfirm"},
    };
    // Files of someone else that a removal must leave alone.
    write_file(home(".local/bin/other"), "#!/bin/sh\n");
    write_file(home(".local/share/applications/other.desktop"), "[Desktop Entry]\n");

    // All three rows share one fixture, home and records folder. Each row must therefore end with
    // its removal leaving nothing listed, or the next row's size check would count two packages.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Emptying the call log makes calls() show only this row's invocations.
        QFile::remove(fake_.state_dir() + "/calls.log");
        const QString container = QString::fromLatin1(c.container);
        const QString package = fake_.make_package(c.file, hello_package());

        ASSERT_EQ(error_of(install(package)), "<success>");

        const QString type = QString::fromLatin1(c.type);
        // No container exists yet, so the expected order is: list the containers, create the
        // family's container from its image, run true in it, then run the install script. The
        // script gets the work folder's copy of the package, the family, the export log and the
        // records folder relative to home.
        EXPECT_EQ(calls(),
                  (QStringList{
                      "list\t--no-color",
                      "create\t--name\t" + container + "\t--image\t" + c.image + "\t--yes",
                      "enter\t" + container + "\t--\ttrue",
                      "enter\t" + container + "\t--\t<W>/install.sh\t<W>/package" + c.suffix +
                          "\t" + type + "\t<W>/exported.log\t.local/share/vorel/packages",
                  }));
        // All three file names give the guessed name hello. For the deb it is the part before the
        // first underscore; for the rpm and the pacman file it is the text before the version.
        const std::string record_name = std::string(c.container) + "___hello.info";
        // The record keeps the guessed name the file gave and the real name the package manager
        // reports. EXPORTED_BINS holds only the two commands that were exported, not README or
        // nested/deep.
        EXPECT_EQ(
            read_file(record(QString::fromStdString(record_name))),
            "GUESSED_NAME=hello\nREAL_NAME=hello-tools\nPKG_TYPE=" + std::string(c.type) +
                "\nCONTAINER=" + c.container +
                "\nEXPORTED_APPS=org.example.Hello\nEXPORTED_BINS=hello hello-helper\nFORMAT=2\n");
        EXPECT_EQ(read_file(home(".local/share/applications/org.example.Hello.desktop")),
                  exported_entry(home(), c.container));
        EXPECT_EQ(read_file(home(".local/share/icons/hicolor/48x48/apps/org.example.Hello.png")),
                  "png\n");
        EXPECT_TRUE(QFileInfo(home(".local/bin/hello")).isExecutable());
        EXPECT_TRUE(QFileInfo(home(".local/bin/hello-helper")).isExecutable());
        // README has no executable bit and deep lives in a subfolder of /usr/bin, so neither
        // becomes a command. notes.txt is no desktop entry, so it is not exported either.
        EXPECT_FALSE(exists(".local/bin/README"));
        EXPECT_FALSE(exists(".local/bin/deep"));
        EXPECT_FALSE(exists(".local/share/applications/notes.txt"));
        // The install's work folder is gone once install returns. FailingScriptWritesNoRecord
        // checks the same after a failed install.
        EXPECT_TRUE(work_folders().isEmpty());
        // Fedora's row has no refresh. Its nullptr skips the check instead of looking for an empty
        // line.
        if (c.refresh) {
            EXPECT_TRUE(fake_.pm_calls(container).contains(c.refresh));
        }

        // Package ids take the form distrobox:<container>:<guessed name>:<family>; the third row
        // gives distrobox:vorel-arch:hello:pacman.
        const std::string id = std::string("distrobox:") + c.container + ":hello:" + c.type;
        auto listed = installed();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].id, id);
        EXPECT_EQ(listed[0].name, "hello-tools");
        EXPECT_EQ(listed[0].description, c.description);
        // get_app_info answers with an optional package. For an installed id the Result must be ok
        // and hold a value; RecordsFolderIsReadAsItStands shows the empty case.
        auto info = QCoro::waitFor(provider_.get_app_info(id));
        ASSERT_TRUE(info.ok() && info.value());
        EXPECT_EQ(info.value()->id, id);

        // Cleared again so the removal's invocations are compared on their own.
        QFile::remove(fake_.state_dir() + "/calls.log");
        ASSERT_EQ(error_of(remove(id)), "<success>");
        // A removal neither lists nor creates containers. One enter runs the uninstall script with
        // the family and the real name from the record, not the guessed name from the id.
        EXPECT_EQ(calls(), QStringList{"enter\t" + container +
                                       "\t--\t<W>/uninstall.sh\thello-tools\t" + type});
        EXPECT_TRUE(fake_.pm_calls(container).contains("removed hello-tools"));
        EXPECT_FALSE(exists(".local/share/applications/org.example.Hello.desktop"));
        EXPECT_FALSE(exists(".local/bin/hello"));
        EXPECT_FALSE(exists(".local/bin/hello-helper"));
        EXPECT_FALSE(QFileInfo::exists(record(QString::fromStdString(record_name))));
        // The two files written before the loop sit in the same folders under other names and must
        // outlive every row's removal.
        EXPECT_TRUE(exists(".local/bin/other"));
        EXPECT_TRUE(exists(".local/share/applications/other.desktop"));
        // Icons are left behind on purpose; so is the container.
        EXPECT_TRUE(exists(".local/share/icons/hicolor/48x48/apps/org.example.Hello.png"));
        // The container stays after the removal, so later installs into it make no create call.
        EXPECT_TRUE(QFileInfo::exists(fake_.container_dir(container)));
        EXPECT_TRUE(work_folders().isEmpty());
        EXPECT_TRUE(installed().empty());
    }
}

// vorel-debian is added beforehand, so neither a create nor the enter that runs true appears, and
// two installs leave exactly four calls. The file name has no underscore, so the whole name
// hello.deb is the guessed name, both in the record's file name and in the id.
TEST_F(DistroboxProviderTest, ExistingContainerIsReusedAndReinstallKeepsOneRecord) {
    fake_.add_container("vorel-debian");
    const QString package = fake_.make_package("hello.deb", hello_package());
    ASSERT_EQ(error_of(install(package)), "<success>");
    ASSERT_EQ(error_of(install(package)), "<success>");
    const QStringList seen = calls();
    EXPECT_EQ(seen.filter(QRegularExpression("^create")).size(), 0);
    EXPECT_EQ(seen.filter(QRegularExpression("\ttrue$")).size(), 0);
    EXPECT_EQ(seen.size(), 4);  // list and script run, twice
    auto listed = installed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "distrobox:vorel-debian:hello.deb:deb");
    EXPECT_TRUE(QFileInfo::exists(record("vorel-debian___hello.deb.info")));
}

// Installs of one package name into one container that finish together each write the record;
// every one succeeds and one whole record stays.
TEST_F(DistroboxProviderTest, ConcurrentInstallsOfOneNameAllSucceed) {
    // Eight installs of one guessed name meet in one container. The expected outcome is eight
    // successes and exactly one record file, whose real name is that of whichever install wrote it
    // last.
    fake_.add_container("vorel-debian");
    constexpr int kInstalls = 8;
    // Holds the coroutine objects until the test ends. outcomes is sized once before any task
    // starts, so the pointers into it stay valid.
    std::vector<QCoro::Task<>> tasks;
    std::vector<std::optional<Result<void>>> outcomes(kInstalls);
    // The package path is taken by value, so each coroutine owns its copy across suspension. The
    // result lands in the slot the pointer names.
    auto install_one = [this](QString package,
                              std::optional<Result<void>>* outcome) -> QCoro::Task<> {
        *outcome = co_await provider_.install(package.toStdString());
    };
    for (int i = 0; i < kInstalls; ++i) {
        // One guessed name ("hello"), a package of its own each, all asked for at once: they
        // take turns in the container, and each writes the one record of that name.
        const std::string n = std::to_string(i);
        // hello_<i>_all.deb guesses to hello in every iteration, while each package's real name
        // and single command differ, from hello-0 to hello-7.
        const QString package = fake_.make_package(
            QString::fromStdString("hello_" + n + "_all.deb"),
            {"hello-" + n, {{"/usr/bin/hello-" + n, "#!/bin/sh\n"}}, {"/usr/bin/hello-" + n}, {}});
        tasks.push_back(install_one(package, &outcomes[i]));
    }
    // Spins the event loop in 20 ms slices for up to 60 s and returns the condition's final value,
    // so a timeout shows as false rather than as a hang.
    auto wait_for = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(60000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    // ASSERT rather than EXPECT, because the loop below dereferences every optional and must not
    // run if any install never finished.
    ASSERT_TRUE(wait_for([&] {
        return std::all_of(outcomes.begin(), outcomes.end(),
                           [](const auto& o) { return o.has_value(); });
    }));
    for (const auto& outcome : outcomes)
        EXPECT_EQ(error_of(*outcome), "<success>");
    // NoDotAndDotDot leaves only real entries, so a leftover temporary file or a second record
    // would show up here.
    EXPECT_EQ(QDir(home(".local/share/vorel/packages"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"vorel-debian___hello.info"});
    auto listed = installed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "distrobox:vorel-debian:hello:deb");
    // Only the prefix is checked, because the recorded real name depends on which of the eight
    // finished last.
    EXPECT_TRUE(listed[0].name.starts_with("hello-"));
}

// `distrobox enter` joins the command's words into a shell command line, so a home folder with
// blanks or quotes in it must not reach that line.
TEST_F(DistroboxProviderTest, HomeWithBlanksAndQuotesInstallsAndRemoves) {
    // One home with a blank in it. The other has a quote, double quotes around a command
    // substitution, and blanks; a shell line built from unquoted words would split it or run the
    // substitution.
    for (const QString& name :
         {QStringLiteral("my home"), QStringLiteral("it's \"$(cd;touch pwned)\" home")}) {
        SCOPED_TRACE(name.toStdString());
        // The odd homes sit under the temporary root. The fixture's own home stays untouched and
        // can be checked for a pwned file afterwards.
        const QString odd_home = env_.root() + '/' + name;
        QDir().mkpath(odd_home);
        // HOME is set to the odd folder as well, so programs started for this install see the same
        // home the provider is given.
        env_.set("HOME", QFile::encodeName(odd_home));
        // A provider of its own for this home, given the home's encoded bytes. The fixture's
        // provider_ still points at the ordinary home.
        DistroboxProvider provider(QFile::encodeName(odd_home).toStdString(),
                                   ContainerImages{"img-debian", "img-fedora", "img-arch"});
        const QString package = fake_.make_package("hello_2.10-3_amd64.deb", hello_package());

        ASSERT_EQ(error_of(QCoro::waitFor(provider.install(package.toStdString()))), "<success>");
        EXPECT_EQ(
            read_file(odd_home + "/.local/share/vorel/packages/vorel-debian___hello.info"),
            "GUESSED_NAME=hello\nREAL_NAME=hello-tools\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
            "EXPORTED_APPS=org.example.Hello\nEXPORTED_BINS=hello hello-helper\nFORMAT=2\n");
        EXPECT_EQ(read_file(odd_home + "/.local/share/applications/org.example.Hello.desktop"),
                  exported_entry(odd_home, "vorel-debian"));
        EXPECT_TRUE(QFileInfo(odd_home + "/.local/bin/hello").isExecutable());

        ASSERT_EQ(error_of(QCoro::waitFor(provider.remove("distrobox:vorel-debian:hello:deb"))),
                  "<success>");
        EXPECT_TRUE(fake_.pm_calls("vorel-debian").contains("removed hello-tools"));
        EXPECT_FALSE(QFileInfo::exists(odd_home + "/.local/bin/hello"));
        EXPECT_FALSE(
            QFileInfo::exists(odd_home + "/.local/share/vorel/packages/vorel-debian___hello.info"));
        EXPECT_TRUE(
            QDir(odd_home)
                .entryList({QStringLiteral(".vorel-distrobox-*")}, QDir::AllEntries | QDir::Hidden)
                .isEmpty());
        // cd with no argument goes to $HOME, so a substitution that ran would leave pwned in the
        // odd home. The fixture's home is checked as well.
        EXPECT_FALSE(exists("pwned"));
        EXPECT_FALSE(QFileInfo::exists(odd_home + "/pwned"));
    }
}

// Desktop entry readers ignore blanks around "=" and before the key: every line they take as
// Exec, TryExec or Icon is rewritten, or the exported entry would run the program on the host.
TEST_F(DistroboxProviderTest, EntryKeysWithBlanksAroundTheEqualsSignAreRewritten) {
    // Covers the spacings a reader accepts: blanks or tabs around '=', an indented key, and two
    // TryExec forms. Executable, X-Exec and the comment line only contain the word Exec and must
    // pass unchanged. The last Exec carries the byte 0xff, which is not valid UTF-8.
    const std::string entry =
        "[Desktop Entry]\n"
        "Name = Spaced\n"
        "Exec = spaced --run %F\n"
        "TryExec = spaced\n"
        "TryExec\t=spaced\n"
        "Icon = /usr/share/icons/hicolor/48x48/apps/spaced.png\n"
        "  Exec=indented\n"
        "Exec\t=\ttabbed\n"
        "Executable=kept\n"
        "X-Exec = kept\n"
        "# Exec = a comment\n"
        "[Desktop Action Go]\n"
        "Exec= go\n"
        "Exec=raw \xff bytes\n";
    // A reader that matches lines as text in this locale would pass the last line unchanged.
    env_.set("LC_ALL", "C.UTF-8");
    // The package has just this one entry and no executables, so only the entry's rewriting is
    // under test.
    const QString package =
        fake_.make_package("spaced_1_all.deb",
                           {"spaced", {{"/usr/share/applications/spaced.desktop", entry}}, {}, {}});
    ASSERT_EQ(error_of(install(package)), "<success>");
    const std::string prefix = "Exec=distrobox-enter -n vorel-debian -- ";
    // Name keeps its blanks. Each Exec becomes the prefix plus its value with the blanks after '='
    // dropped, so "Exec = spaced --run %F" turns into the prefix and "spaced --run %F". Both
    // TryExec lines are gone, the icon path moves under the home folder, and the raw byte passes
    // as it is. The mark for package spaced closes the file.
    EXPECT_EQ(read_file(home(".local/share/applications/spaced.desktop")),
              "[Desktop Entry]\n"
              "Name = Spaced\n" +
                  prefix + "spaced --run %F\n" + "Icon=" + home().toStdString() +
                  "/.local/share/icons/hicolor/48x48/apps/spaced.png\n" + prefix + "indented\n" +
                  prefix + "tabbed\n" +
                  "Executable=kept\n"
                  "X-Exec = kept\n"
                  "# Exec = a comment\n"
                  "[Desktop Action Go]\n" +
                  prefix + "go\n" + prefix + "raw \xff bytes\n" + mark("vorel-debian", "spaced"));
}

// Every key that would start the program on the host instead of in the container: each Exec
// variant goes through the container as Exec does, TryExec variants and D-Bus activation (which
// starts the program by its bus name, on the host) are dropped. Other keys stay as they are.
TEST_F(DistroboxProviderTest, EveryKeyThatStartsTheProgramGoesThroughTheContainer) {
    // line is written into the entry as it stands. exported is the line expected in the export, or
    // nullptr when the line must be missing from it.
    struct Case {
        const char* line;
        const char* exported;  // nothing: dropped
    };
    const Case cases[] = {
        {"Exec[$e]=keys %U", "Exec[$e]=distrobox-enter -n vorel-debian -- keys %U"},
        {"Exec[de]=keys --hallo", "Exec[de]=distrobox-enter -n vorel-debian -- keys --hallo"},
        {"Exec[x-variant] = spaced", "Exec[x-variant]=distrobox-enter -n vorel-debian -- spaced"},
        {"TryExec[$e]=keys", nullptr},
        {"TryExec[de]=keys", nullptr},
        {"DBusActivatable=true", nullptr},
        {" DBusActivatable = true", nullptr},
        {"DBusActivatable[$e]=true", nullptr},
        {"ExecStart=kept", "ExecStart=kept"},
        {"X-DBusActivatable=true", "X-DBusActivatable=true"},
    };
    // entry and expected start with the same two header lines. Each row then adds its line to the
    // entry and, unless the line is dropped, its expected form at the same position.
    std::string entry = "[Desktop Entry]\nName=Keys\n";
    std::string expected = entry;
    for (const auto& c : cases) {
        entry += std::string(c.line) + "\n";
        if (c.exported)
            expected += std::string(c.exported) + "\n";
    }
    const QString package = fake_.make_package(
        "keys_1_all.deb", {"keys", {{"/usr/share/applications/keys.desktop", entry}}, {}, {}});
    ASSERT_EQ(error_of(install(package)), "<success>");
    EXPECT_EQ(read_file(home(".local/share/applications/keys.desktop")),
              expected + mark("vorel-debian", "keys"));
}

// What is found at a path, a link as a link.
std::string state_of(const QString& path) {
    // A link is reported with its target ahead of the content it leads to. A link replaced by a
    // plain file with the same text therefore compares unequal. A missing path gives what
    // read_file gives, the <missing> that later checks expect.
    const QFileInfo info(path);
    if (info.isSymLink())
        return "link to " + info.symLinkTarget().toStdString() + ": " + read_file(path);
    return read_file(path);
}

// ~/.local/bin and ~/.local/share/applications also hold the user's own files and the exports of
// other packages and other containers under the same names: an install replaces only its own
// earlier exports there and records only what it exported, and its removal leaves the rest as
// it found it.
TEST_F(DistroboxProviderTest, ExportsReplaceAndRemoveNothingButThePackagesOwn) {
    // The same contents three times: as a .deb into vorel-debian, as an .rpm into vorel-fedora,
    // and under the real name other-tools into vorel-debian. That makes three owners of the very
    // same export names.
    const QString hello_deb = fake_.make_package("hello_2.10-3_amd64.deb", hello_package());
    const QString hello_rpm = fake_.make_package("hello-2.10-3.x86_64.rpm", hello_package());
    FakeDistrobox::PackageContents other_contents = hello_package();
    other_contents.name = "other-tools";
    const QString other_deb = fake_.make_package("other_1_all.deb", other_contents);
    // The entry's path relative to a home; each case prefixes it with its own home h.
    const QString entry = QStringLiteral("/.local/share/applications/org.example.Hello.desktop");
    using Before = std::function<void(const QString& home, DistroboxProvider& provider)>;
    // Builds a Before step that installs the given package through the case's own provider, so the
    // shared folders already hold another owner's exports before the deb install.
    auto installed_first = [this](const QString& package) -> Before {
        return [this, package](const QString&, DistroboxProvider& provider) {
            ASSERT_EQ(error_of(QCoro::waitFor(provider.install(package.toStdString()))),
                      "<success>");
        };
    };
    struct Case {
        const char* name;
        Before before;
        std::string apps;  // what the record lists
        std::string bins;
    };
    // apps and bins are what the deb install's record must list. Where another container or
    // package already exported the same names, the record lists none of them. Only the case with
    // the package's own marked files lists all three.
    const Case cases[] = {
        {"the user's own files",
         [&](const QString& h, DistroboxProvider&) {
             write_file(h + "/.local/bin/hello", "#!/bin/sh\necho mine\n");
             write_file(h + entry, "[Desktop Entry]\nName=Mine\nExec=mine\n");
         },
         "", "hello-helper"},
        {"the user's links",
         [&](const QString& h, DistroboxProvider&) {
             write_file(h + "/mine", "mine\n");
             QDir().mkpath(h + "/.local/bin");
             QDir().mkpath(h + "/.local/share/applications");
             QFile::link(h + "/mine", h + "/.local/bin/hello");
             QFile::link(h + "/mine", h + entry);
         },
         "", "hello-helper"},
        {"another container's exports", installed_first(hello_rpm), "", ""},
        {"another package's exports in the container", installed_first(other_deb), "", ""},
        {"its own earlier exports",
         [&](const QString& h, DistroboxProvider& provider) {
             installed_first(hello_deb)(h, provider);
             // The earlier exports are overwritten with texts that still carry the vorel-debian
             // mark for hello-tools. They still count as the package's own, so the install must
             // replace them, not keep them.
             write_file(h + "/.local/bin/hello", "#!/bin/sh\necho old\n" + mark("vorel-debian"));
             write_file(h + entry, "[Desktop Entry]\nName=Old\n" + mark("vorel-debian"));
         },
         "org.example.Hello", "hello hello-helper"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in a home of its own under the root, so one case's exports and records
        // never meet another's.
        const QString h = env_.root() + "/case-" + QString::number(n++);
        QDir().mkpath(h);
        env_.set("HOME", QFile::encodeName(h));
        DistroboxProvider provider(QFile::encodeName(h).toStdString(),
                                   ContainerImages{"img-debian", "img-fedora", "img-arch"});
        // before runs with this case's home and provider, so the installs made by installed_first
        // land here as well.
        c.before(h, provider);
        struct Export {
            QString path;
            std::string name;
            bool listed;
            std::string found;
        };
        // Padded with blanks so a word search cannot match inside a longer name. bins
        // "hello-helper" becomes " hello-helper ", which contains " hello-helper " but not " hello
        // ", so hello counts as unlisted in the first two cases.
        const std::string apps = " " + c.apps + " ", bins = " " + c.bins + " ";
        std::vector<Export> exports = {
            {h + entry, "org.example.Hello", apps.find(" org.example.Hello ") != std::string::npos,
             ""},
            {h + "/.local/bin/hello", "hello", bins.find(" hello ") != std::string::npos, ""},
            {h + "/.local/bin/hello-helper", "hello-helper",
             bins.find(" hello-helper ") != std::string::npos, ""},
        };
        // The state is taken after before() ran, so unlisted files must end up exactly as that
        // step left them.
        for (auto& e : exports)
            e.found = state_of(e.path);

        // EXPORTED_APPS and EXPORTED_BINS must equal the case's lists, empty ones included. The
        // empty lists show that a name already owned elsewhere was not recorded.
        ASSERT_EQ(error_of(QCoro::waitFor(provider.install(hello_deb.toStdString()))), "<success>");
        EXPECT_EQ(
            read_file(h + "/.local/share/vorel/packages/vorel-debian___hello.info"),
            "GUESSED_NAME=hello\nREAL_NAME=hello-tools\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
            "EXPORTED_APPS=" +
                c.apps + "\nEXPORTED_BINS=" + c.bins + "\nFORMAT=2\n");
        for (const auto& e : exports) {
            SCOPED_TRACE(e.name);
            // Unlisted names belong to another owner: their content, and for a link its target,
            // must be unchanged.
            if (!e.listed) {
                EXPECT_EQ(state_of(e.path), e.found);
            } else if (e.path.endsWith(".desktop")) {
                EXPECT_EQ(read_file(e.path), exported_entry(h, "vorel-debian"));
            } else {
                EXPECT_FALSE(QFileInfo(e.path).isSymLink());
                // A listed command is a plain file, not a link. Its last lines run the container's
                // /usr/bin program with all arguments passed on, followed by the mark.
                EXPECT_TRUE(read_file(e.path).ends_with("\"/usr/bin/" + e.name + "\" \"$@\"\n" +
                                                        mark("vorel-debian")));
            }
        }

        ASSERT_EQ(error_of(QCoro::waitFor(provider.remove("distrobox:vorel-debian:hello:deb"))),
                  "<success>");
        for (const auto& e : exports) {
            SCOPED_TRACE(e.name);
            // After the removal, listed names must be gone and all the others exactly as they were
            // found before the install.
            EXPECT_EQ(state_of(e.path), e.listed ? std::string("<missing>") : e.found);
        }
    }
}

// A removal deletes a file its record names only while the file is still the package's own: it
// carries the package's mark, or, exported before marks were written, plainly is an export of the
// package's container. A file that another record names stays as well.
TEST_F(DistroboxProviderTest, RemovalDeletesOnlyWhatIsStillItsOwn) {
    // An empty hello-tools.list in the container's db folder gives the container a hello-tools
    // package to remove. What this test examines is which exported files the removal deletes.
    fake_.add_container("vorel-debian");
    write_file(fake_.container_dir("vorel-debian") + "/db/hello-tools.list", "");
    const std::string own = mark("vorel-debian");
    // Each row is one file: a command under ~/.local/bin or an entry under
    // ~/.local/share/applications, named by the row's name, with its content and whether the
    // removal must delete it. A command and an entry may share a name.
    struct Case {
        const char* name;
        bool command;  // else a desktop entry
        std::string content;
        bool deleted;
    };
    const Case cases[] = {
        {"marked", false, "[Desktop Entry]\nExec=x\n" + own, true},
        {"marked", true, "#!/bin/sh\n" + own, true},
        {"other-package", false, "[Desktop Entry]\n" + mark("vorel-debian", "other"), false},
        {"other-container", false, "[Desktop Entry]\n" + mark("vorel-fedora"), false},
        {"other-container", true, "#!/bin/sh\n" + mark("vorel-fedora"), false},
        {"users", false, "[Desktop Entry]\nName=Mine\nExec=mine\n", false},
        {"users", true, "#!/bin/sh\necho mine\n", false},
        {"legacy", false,
         "[Desktop Entry]\nExec=distrobox-enter -n vorel-debian -- hello\n[Desktop Action A]\n"
         "Exec=distrobox-enter -n vorel-debian -- hello -a\n",
         true},
        {"legacy", true,
         "#!/bin/sh\nexec distrobox-enter -n vorel-debian -- \"/usr/bin/legacy\" \"$@\"\n", true},
        {"legacy-fedora", false, "[Desktop Entry]\nExec=distrobox-enter -n vorel-fedora -- hello\n",
         false},
        {"legacy-no-exec", false, "[Desktop Entry]\nType=Link\n", false},
        // distrobox-export's own wrapper says nothing that can be checked: kept.
        {"legacy-export", true,
         "#!/bin/sh\n# distrobox_binary\nexec distrobox-enter -n vorel-debian -- "
         "\"/usr/bin/legacy-export\"\n",
         false},
        {"shared", false, "[Desktop Entry]\n" + own, false},
        {"shared", true, "#!/bin/sh\n" + own, false},
    };
    // Blank-separated lists built from the rows, each name followed by a blank, such as "marked
    // other-package other-container ..." for the entries.
    std::string apps, bins;
    auto path_of = [this](const std::string& name, bool command) {
        return command
                   ? home(".local/bin/" + QString::fromStdString(name))
                   : home(".local/share/applications/" + QString::fromStdString(name) + ".desktop");
    };
    // Every row's file is written and named in the debian record, so only the file's content, not
    // the record, decides what the removal deletes.
    for (const auto& c : cases) {
        write_file(path_of(c.name, c.command), c.content);
        (c.command ? bins : apps) += std::string(c.name) + " ";
    }
    // Not files of their own: a link to a marked file, a FIFO.
    write_file(home("elsewhere"), "#!/bin/sh\n" + own);
    // Both links lead to a marked file outside the export folders. The removal must leave the
    // links and the file they lead to.
    QFile::link(home("elsewhere"), home(".local/bin/link"));
    QFile::link(home("elsewhere"), home(".local/share/applications/link.desktop"));
    // A FIFO named by the record. Opening it for reading without O_NONBLOCK would wait for a
    // writer; the check below expects it still to be there.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home(".local/bin/pipe")).constData(), 0600), 0);
    // The record lists every row's name, plus link among the entries and link and pipe among the
    // commands. The built lists already end in a blank, so link follows directly.
    write_file(record("vorel-debian___hello.info"),
               "GUESSED_NAME=hello\nREAL_NAME=hello-tools\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
               "EXPORTED_APPS=" +
                   apps + "link\nEXPORTED_BINS=" + bins + "link pipe\n");
    // A second record, of the same package in vorel-fedora, names shared in both lists. That keeps
    // the shared rows even though their marks are vorel-debian's.
    write_file(record("vorel-fedora___hello.info"),
               "GUESSED_NAME=hello\nREAL_NAME=hello-tools\nPKG_TYPE=rpm\nCONTAINER=vorel-fedora\n"
               "EXPORTED_APPS=shared\nEXPORTED_BINS=shared\n");

    // Captures the provider's log category so the lines below can be counted.
    LogCapture log("vorel_daemon::providers::distrobox");
    ASSERT_EQ(error_of(remove("distrobox:vorel-debian:hello:deb")), "<success>");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.command ? " (command)" : " (entry)"));
        EXPECT_EQ(read_file(path_of(c.name, c.command)),
                  c.deleted ? std::string("<missing>") : c.content);
    }
    EXPECT_TRUE(QFileInfo(home(".local/bin/link")).isSymLink());
    EXPECT_TRUE(QFileInfo(home(".local/share/applications/link.desktop")).isSymLink());
    EXPECT_EQ(read_file(home("elsewhere")), "#!/bin/sh\n" + own);
    EXPECT_TRUE(QFileInfo(home(".local/bin/pipe")).exists());
    EXPECT_FALSE(QFileInfo::exists(record("vorel-debian___hello.info")));
    EXPECT_TRUE(QFileInfo::exists(record("vorel-fedora___hello.info")));
    // The kept user command shows up in exactly one captured log line.
    EXPECT_EQ(log.lines_with(home(".local/bin/users").toStdString()).size(), 1u);
}

// Under a file-creation mask that lets the group write (common with a group per user), a group
// member could change a record's REAL_NAME, and so what a later removal uninstalls, or what an
// exported entry or command runs.
TEST_F(DistroboxProviderTest, RecordsAndExportsAreWritableByTheUserAloneWhateverTheUmask) {
    // umask 002 is set while the member is initialised, and the previous mask is put back in the
    // destructor, also when an ASSERT leaves the test early. Under 002 a freshly created file
    // would get 0664 and a folder 0775. The 0644 and 0755 expected below show the group write bit
    // is gone despite the mask.
    struct RestoreUmask {
        mode_t previous = ::umask(002);
        ~RestoreUmask() { ::umask(previous); }
    } restore;
    const QString package = fake_.make_package("hello_2.10-3_amd64.deb", hello_package());
    ASSERT_EQ(error_of(install(package)), "<success>");
    auto mode_of = [](const QString& path) {
        struct stat st {};
        // lstat, so a link at any of these paths is judged by its own mode and not by its
        // target's.
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // 07777 keeps the permission bits together with setuid, setgid and sticky, and drops the
        // file type bits, so a folder compares as 0755 and not 040755.
        return st.st_mode & 07777;
    };
    // The folders the install made must not be group writable either, or a group member could swap
    // files inside them.
    EXPECT_EQ(mode_of(home(".local/share/vorel")), 0755u);
    EXPECT_EQ(mode_of(home(".local/share/vorel/packages")), 0755u);
    EXPECT_EQ(mode_of(record("vorel-debian___hello.info")), 0644u);
    EXPECT_EQ(mode_of(home(".local/share/applications/org.example.Hello.desktop")), 0644u);
    EXPECT_EQ(mode_of(home(".local/bin/hello")), 0755u);
    EXPECT_EQ(mode_of(home(".local/bin/hello-helper")), 0755u);
    EXPECT_EQ(mode_of(home(".local/bin")), 0755u);
    EXPECT_EQ(mode_of(home(".local/share/applications")), 0755u);
    EXPECT_EQ(mode_of(home(".local/share/icons/hicolor/48x48/apps/org.example.Hello.png")), 0644u);
}

TEST_F(DistroboxProviderTest, AptRefusalFallsBackToDpkg) {
    // refuse=apt-get makes the container's apt-get refuse this package. The expected package
    // manager calls show dpkg installing it and apt-get install -f -y being run.
    const QString package =
        fake_.make_package("hello_1_all.deb", hello_package({"refuse=apt-get"}));
    ASSERT_EQ(error_of(install(package)), "<success>");
    const QStringList pm = fake_.pm_calls("vorel-debian");
    EXPECT_TRUE(pm.contains("dpkg hello-tools installed")) << pm.join('\n').toStdString();
    EXPECT_TRUE(pm.contains("apt-get install -f -y"));
    EXPECT_EQ(installed().size(), 1u);
}

TEST_F(DistroboxProviderTest, FailedCommandExportFallsBackToAWrapper) {
    // An export-fails file in the container makes exporting the commands fail. The test expects a
    // wrapper script to be written in its place.
    fake_.add_container("vorel-debian");
    fake_.touch_in_container("vorel-debian", "export-fails");
    const QString package = fake_.make_package("hello_1_all.deb", hello_package());
    ASSERT_EQ(error_of(install(package)), "<success>");
    // The wrapper runs the program inside the container by its quoted absolute path, passes all
    // arguments on, and ends in the mark like any other export.
    EXPECT_EQ(read_file(home(".local/bin/hello")),
              "#!/bin/sh\nexec distrobox-enter -n vorel-debian -- \"/usr/bin/hello\" \"$@\"\n" +
                  mark("vorel-debian"));
    EXPECT_TRUE(QFileInfo(home(".local/bin/hello")).isExecutable());
    // The wrapped commands still count as exported, so the record names both.
    EXPECT_NE(
        read_file(record("vorel-debian___hello.info")).find("EXPORTED_BINS=hello hello-helper\n"),
        std::string::npos);
}

TEST_F(DistroboxProviderTest, FailingScriptWritesNoRecord) {
    // refuse=all makes every package manager in the container refuse, so the install script fails.
    const QString package = fake_.make_package("hello_1_all.deb", hello_package({"refuse=all"}));
    // The message names the package path exactly as given.
    EXPECT_EQ(error_of(install(package)),
              "Provider error: Installation of " + package.toStdString() + " failed");
    EXPECT_FALSE(QFileInfo::exists(record("vorel-debian___hello.info")));
    // Also covers a record that was written and then deleted: the folder must have no entry at
    // all. A folder that does not exist lists as empty too.
    EXPECT_TRUE(QDir(home(".local/share/vorel/packages"))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_TRUE(work_folders().isEmpty());
    EXPECT_TRUE(installed().empty());
}

TEST_F(DistroboxProviderTest, HostileFileNameRunsNothing) {
    // The stand-in joins the arguments of `enter` into one shell command line, as distrobox-enter
    // does: handed over as it is, such a name runs its commands.
    fake_.add_container("vorel-debian");
    const QString hostile = QStringLiteral(
        "x;cd;touch pwned-semicolon;$(cd;touch pwned-dollar)`cd;touch pwned-tick`_1_all.deb");
    // Runs fake_'s distrobox directly with the name as an argument, to show the commands in it
    // would run if the name reached the shell line. Without that, the later checks would prove
    // nothing, hence the EXPECT with the error output.
    RunResult raw = run(FakeDistrobox::bin_dir() + "/distrobox",
                        {"enter", "vorel-debian", "--", "true", hostile});
    EXPECT_TRUE(exists("pwned-dollar")) << raw.err.toStdString();
    // The three marker files are removed so the install below starts with none. QDir::remove
    // returns false for a name that does not exist.
    QDir(home()).remove("pwned-dollar");
    QDir(home()).remove("pwned-tick");
    QDir(home()).remove("pwned-semicolon");

    // The file itself carries the name. The last expected call shows the script only ever sees the
    // work folder's package.deb.
    const QString package = fake_.make_package(hostile, hello_package());
    ASSERT_EQ(error_of(install(package)), "<success>");
    EXPECT_FALSE(exists("pwned-dollar"));
    EXPECT_FALSE(exists("pwned-tick"));
    EXPECT_FALSE(exists("pwned-semicolon"));
    EXPECT_EQ(calls().last(),
              "enter\tvorel-debian\t--\t<W>/install.sh\t<W>/package.deb\tdeb\t<W>/exported.log\t"
              ".local/share/vorel/packages");
    auto listed = installed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "hello-tools");
    // The id built from that guessed name is passed back in, and the removal must succeed without
    // running it either.
    ASSERT_EQ(error_of(remove(listed[0].id)), "<success>");
    EXPECT_FALSE(exists("pwned-dollar"));
    EXPECT_TRUE(installed().empty());
}

// A package name from the container that cannot be used is not replaced by the guessed name:
// the guessed name may be another package of the container, which a removal would take away.
// The record says the name is unknown, and the removal leaves the container alone.
TEST_F(DistroboxProviderTest, UnsafeNamesFromTheContainerAreNotRecorded) {
    // The container gets a package tool installed by other means, with a file and a database
    // entry, and the package file below guesses to tool.
    fake_.add_container("vorel-debian");
    // The user's own package "tool" in the container, installed by other means.
    const QString container = fake_.container_dir("vorel-debian");
    write_file(container + "/root/usr/bin/tool", "#!/bin/sh\n");
    write_file(container + "/db/tool.list", "/usr/bin/tool\n");

    // Three reported names: one with a blank, one with the byte 0xff, one with a command
    // substitution. Every package file here guesses to tool, so the same record file is reused
    // each time.
    for (const std::string reported : {"evil name", "t\xffool", "$(cd;touch pwned)"}) {
        SCOPED_TRACE(reported);
        QFile::remove(fake_.state_dir() + "/calls.log");
        // Besides the unusable real name, the files include names with a blank and with a
        // substitution; none of them may be exported.
        FakeDistrobox::PackageContents contents{
            reported,
            {{"/usr/bin/ok", "#!/bin/sh\n"},
             {"/usr/bin/a b", "#!/bin/sh\n"},
             {"/usr/bin/$(touch x)", "#!/bin/sh\n"},
             {"/usr/share/applications/we ird.desktop", "[Desktop Entry]\nExec=x\n"}},
            {"/usr/bin/ok", "/usr/bin/a b", "/usr/bin/$(touch x)"},
            {}};
        const QString package = fake_.make_package("tool_1_all.deb", contents);
        ASSERT_EQ(error_of(install(package)), "<success>");
        // REAL_NAME stays empty, REAL_NAME_UNKNOWN=1 follows FORMAT, and both export lists are
        // empty.
        EXPECT_EQ(read_file(record("vorel-debian___tool.info")),
                  "GUESSED_NAME=tool\nREAL_NAME=\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
                  "EXPORTED_APPS=\nEXPORTED_BINS=\nFORMAT=2\nREAL_NAME_UNKNOWN=1\n");
        // No mark could name the package: nothing of it is exported.
        EXPECT_FALSE(exists(".local/bin/ok"));
        EXPECT_FALSE(exists(".local/bin/a b"));
        EXPECT_FALSE(exists(".local/share/applications/we ird.desktop"));
        auto listed = installed();
        ASSERT_EQ(listed.size(), 1u);
        // With no usable real name, the listing shows the guessed name tool.
        EXPECT_EQ(listed[0].name, "tool");

        QFile::remove(fake_.state_dir() + "/calls.log");
        ASSERT_EQ(error_of(remove("distrobox:vorel-debian:tool:deb")), "<success>");
        // fake_.calls() read raw shows no invocation at all. The container's own tool package is
        // never asked to be removed, yet the record is dropped.
        EXPECT_TRUE(fake_.calls().isEmpty()) << fake_.calls().join('\n').toStdString();
        EXPECT_FALSE(fake_.pm_calls("vorel-debian").contains("removed tool"));
        EXPECT_TRUE(QFileInfo::exists(container + "/root/usr/bin/tool"));
        EXPECT_TRUE(QFileInfo::exists(container + "/db/tool.list"));
        EXPECT_FALSE(exists(".local/bin/ok"));
        EXPECT_FALSE(QFileInfo::exists(record("vorel-debian___tool.info")));
        EXPECT_TRUE(installed().empty());
        EXPECT_TRUE(work_folders().isEmpty());
        EXPECT_FALSE(exists("pwned"));
    }
}

TEST_F(DistroboxProviderTest, UnsupportedFilesAreRefusedBeforeAnyCommand) {
    // An upper-case extension, an unsupported compression, a package id, a path ending in a slash,
    // and a name holding byte 0xff; each is refused on its form alone.
    for (const std::string path :
         {"/tmp/x/hello.DEB", "/tmp/x/hello.pkg.tar.gz", "distrobox:vorel-debian:hello:deb",
          "/tmp/x/hello.deb/", "/tmp/x/\xff.deb"}) {
        EXPECT_EQ(error_of(QCoro::waitFor(provider_.install(path))),
                  "Provider error: Unsupported package format: " + path);
    }
    EXPECT_TRUE(fake_.calls().isEmpty());
}

// A line break in the guessed name split the record (the later GUESSED_NAME line won, so the
// package was listed under another name and its removal found no record or another package's);
// a ':' split the package id. Such files are refused before anything runs.
TEST_F(DistroboxProviderTest, FileNamesThatWouldSplitTheRecordOrTheIdAreRefused) {
    fake_.add_container("vorel-debian");
    // A line feed followed by text shaped like a record field, a carriage return, and a colon.
    // Each file is really made, so the refusal comes from the name and not from a missing file.
    for (const QString& name :
         {QStringLiteral("two\nGUESSED_NAME=other_1_all.deb"), QStringLiteral("cr\r_1_all.deb"),
          QStringLiteral("a:b_1_all.deb")}) {
        const QString package = fake_.make_package(name, hello_package());
        EXPECT_EQ(error_of(install(package)),
                  "Provider error: Unsupported package format: " + package.toStdString());
    }
    EXPECT_TRUE(fake_.calls().isEmpty()) << fake_.calls().join('\n').toStdString();
    EXPECT_TRUE(installed().empty());
    EXPECT_TRUE(work_folders().isEmpty());
}

// A path is checked and used as the same bytes: a NUL would end it for the system while the
// name after it decides the family and the guessed name, so another file would be installed
// under that name. Control characters anywhere in the path are refused before anything runs.
TEST_F(DistroboxProviderTest, PathsWithControlCharactersAreRefused) {
    fake_.add_container("vorel-debian");
    const QString other = fake_.make_package("other_1_all.deb", hello_package());
    // A folder with a tab in its name, holding a copy of a valid package, so the control character
    // sits only in the folder part of the path.
    const QString tab_folder = env_.root() + "/tab\tfolder";
    QDir().mkpath(tab_folder);
    QFile::copy(other, tab_folder + "/hello_1_all.deb");
    // The sv literal keeps the NUL and everything after it in the std::string; built from a C
    // string, the path would end at the NUL. Up to the NUL it names other_1_all.deb, which exists;
    // after it comes a name that would guess to hello.
    const std::string paths[] = {
        other.toStdString() + std::string("\0/hello_1_all.deb"sv),
        (tab_folder + "/hello_1_all.deb").toStdString(),
        fake_.make_package("ta\tb_1_all.deb", hello_package()).toStdString(),
        fake_.make_package("esc\x1b[2J_1_all.deb", hello_package()).toStdString(),
        fake_.make_package("del\x7f_1_all.deb", hello_package()).toStdString(),
    };
    for (const auto& path : paths) {
        // Every row is refused, and the message carries the full path, NUL and control bytes
        // included.
        EXPECT_EQ(error_of(QCoro::waitFor(provider_.install(path))),
                  "Provider error: Unsupported package format: " + path);
    }
    EXPECT_TRUE(fake_.calls().isEmpty()) << fake_.calls().join('\n').toStdString();
    EXPECT_TRUE(fake_.pm_calls("vorel-debian").isEmpty());
    EXPECT_TRUE(installed().empty());
    EXPECT_TRUE(work_folders().isEmpty());
}

TEST_F(DistroboxProviderTest, ContainerCreationFailures) {
    const QString package = fake_.make_package("hello_1_all.deb", hello_package());
    // A create-fails file in fake_'s state folder makes creating the container fail.
    write_file(fake_.state_dir() + "/create-fails", "");
    EXPECT_EQ(error_of(install(package)),
              "Provider error: Failed to create container 'vorel-debian'");
    QFile::remove(fake_.state_dir() + "/create-fails");

    // No distrobox at all (the machine may have a real one in /usr/bin).
    env_.set("PATH", QFile::encodeName(env_.root() + QStringLiteral("/no-programs")));
    // With PATH pointing at a folder without programs, asking whether a container exists answers
    // false instead of failing.
    EXPECT_FALSE(QCoro::waitFor(provider_.container_exists("vorel-debian")));
    // The create then cannot be started, and the message carries the system's reason.
    EXPECT_EQ(error_of(install(package)),
              "Provider error: distrobox create: No such file or directory");
    EXPECT_TRUE(installed().empty());
}

TEST_F(DistroboxProviderTest, RemovalRefusesBadIdsBeforeReadingAnything) {
    // A record exists for the one well-formed id. The Package not found row therefore shows the
    // other refusals are not caused by a missing record.
    write_file(record("vorel-debian___hello.info"),
               "GUESSED_NAME=hello\nREAL_NAME=hello\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n");
    struct Case {
        std::string id;
        std::string error;
    };
    // Rows: an id with too few parts, a wrong-case prefix, '..' as the container, a path in the
    // name, an unknown family, an absent record, a NUL, a tab, an escape, and a plain file path.
    const Case cases[] = {
        {"distrobox:vorel-debian:hello",
         "Provider error: Invalid distrobox package id: distrobox:vorel-debian:hello"},
        {"Distrobox:vorel-debian:hello:deb",
         "Provider error: Invalid distrobox package id: Distrobox:vorel-debian:hello:deb"},
        {"distrobox:..:hello:deb",
         "Provider error: Invalid distrobox package id: distrobox:..:hello:deb"},
        {"distrobox:vorel-debian:../hello:deb",
         "Provider error: Invalid distrobox package id: distrobox:vorel-debian:../hello:deb"},
        {"distrobox:vorel-debian:hello:snap", "Provider error: Unknown pkg type: snap"},
        {"distrobox:vorel-debian:nothere:deb", "Package not found: nothere"},
        // A NUL would end the record's path early; a tab or an escape is no name of ours.
        {std::string("distrobox:vorel-debian:hello\0x:deb"sv),
         "Provider error: Invalid distrobox package id: " +
             std::string("distrobox:vorel-debian:hello\0x:deb"sv)},
        {"distrobox:vorel-debian:hel\tlo:deb",
         "Provider error: Invalid distrobox package id: distrobox:vorel-debian:hel\tlo:deb"},
        {"distrobox:vorel\x1b-debian:hello:deb",
         "Provider error: Invalid distrobox package id: distrobox:vorel\x1b-debian:hello:deb"},
        {"/home/u/tool.deb", "Provider error: Invalid distrobox package id: /home/u/tool.deb"},
    };
    // The id is printed on failure because several rows differ only in bytes that do not show.
    for (const auto& c : cases)
        EXPECT_EQ(error_of(remove(c.id)), c.error) << c.id;
    EXPECT_TRUE(fake_.calls().isEmpty());
    // The record written at the start is still listed, so no refused removal touched it.
    EXPECT_EQ(installed().size(), 1u);
}

TEST_F(DistroboxProviderTest, RemovalTakesTheNameFromTheRecordAndKeepsEverythingWhenRefused) {
    fake_.add_container("vorel-debian");
    // No REAL_NAME line: the id's name goes to the script; extra id parts are ignored.
    write_file(record("vorel-debian___hello.info"),
               "GUESSED_NAME=hello\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
               "EXPORTED_APPS=a  b\nEXPORTED_BINS=../../escape hello\n");
    // The mark names hello, the name the id gives, because the record has no REAL_NAME line.
    write_file(home(".local/share/applications/a.desktop"),
               "[Desktop Entry]\n" + mark("vorel-debian", "hello"));
    write_file(home(".local/bin/hello"), "#!/bin/sh\n" + mark("vorel-debian", "hello"));
    // home/escape is where ~/.local/bin/../../escape points. Its survival shows the name was not
    // followed.
    write_file(home("escape"), "");
    // The container has the package "hello", but its package manager refuses to remove it.
    write_file(fake_.container_dir("vorel-debian") + "/db/hello.list", "");
    // remove-fails in the container makes its package manager refuse the removal.
    fake_.touch_in_container("vorel-debian", "remove-fails");
    // The record's text before the failing removal, kept to show the failure leaves it byte for
    // byte.
    const std::string before = read_file(record("vorel-debian___hello.info"));
    // The extra :x part is ignored, and the message names hello.
    EXPECT_EQ(error_of(remove("distrobox:vorel-debian:hello:deb:x")),
              "Provider error: Uninstall of hello failed");
    // The container is asked whether it still has the package: it has.
    EXPECT_EQ(calls(),
              (QStringList{"enter\tvorel-debian\t--\t<W>/uninstall.sh\thello\tdeb",
                           "enter\tvorel-debian\t--\t<W>/query.sh\tdeb\t<W>/answers\thello"}));
    // The container still has the package, so the record is kept unchanged, and so is the entry it
    // names.
    EXPECT_EQ(read_file(record("vorel-debian___hello.info")), before);
    EXPECT_TRUE(exists(".local/share/applications/a.desktop"));
    EXPECT_TRUE(work_folders().isEmpty());

    // Removable now: the entries named are deleted (b.desktop was already gone), the name that
    // climbs out of ~/.local/bin is not followed.
    QFile::remove(fake_.container_dir("vorel-debian") + "/remove-fails");
    // The second try uses the same record: a and hello are deleted, b was never there, and the
    // escaping name is passed over.
    ASSERT_EQ(error_of(remove("distrobox:vorel-debian:hello:deb:x")), "<success>");
    EXPECT_FALSE(exists(".local/share/applications/a.desktop"));
    EXPECT_FALSE(exists(".local/bin/hello"));
    EXPECT_TRUE(exists("escape"));
    EXPECT_FALSE(QFileInfo::exists(record("vorel-debian___hello.info")));
}

// A distrobox that cannot be started fails the removal, keeps the record and leaves no work
// folder in the home folder.
TEST_F(DistroboxProviderTest, RemovalWithoutDistroboxLeavesNoWorkFolder) {
    // A record with no REAL_NAME, whose removal has to start distrobox enter.
    write_file(record("vorel-debian___hello.info"),
               "GUESSED_NAME=hello\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n");
    env_.set("PATH", QFile::encodeName(env_.root() + QStringLiteral("/no-programs")));
    const std::string error = error_of(remove("distrobox:vorel-debian:hello:deb"));
    // Only the prefix is fixed; the reason after it comes from the system.
    EXPECT_TRUE(error.starts_with("Provider error: distrobox enter: ")) << error;
    EXPECT_TRUE(QFileInfo::exists(record("vorel-debian___hello.info")));
    // The work folder for the uninstall script must not survive the failed start.
    EXPECT_TRUE(work_folders().isEmpty());
}

TEST_F(DistroboxProviderTest, RemovalPassesEmptyNamesAndRefusesUnsafeOnes) {
    fake_.add_container("vorel-debian");
    // An empty REAL_NAME line, unlike a missing one, is passed on as an empty argument. The
    // expected call has two tabs in a row, and the message two blanks.
    write_file(record("vorel-debian___hello.info"),
               "GUESSED_NAME=hello\nREAL_NAME=\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n");
    EXPECT_EQ(error_of(remove("distrobox:vorel-debian:hello:deb")),
              "Provider error: Uninstall of  failed");
    EXPECT_EQ(calls(), QStringList{"enter\tvorel-debian\t--\t<W>/uninstall.sh\t\tdeb"});

    QFile::remove(fake_.state_dir() + "/calls.log");
    // A REAL_NAME holding a command substitution is refused before any invocation, and the message
    // repeats it as text.
    write_file(record("vorel-debian___hello.info"),
               "GUESSED_NAME=hello\nREAL_NAME=$(cd;touch pwned)\nPKG_TYPE=deb\n"
               "CONTAINER=vorel-debian\n");
    EXPECT_EQ(error_of(remove("distrobox:vorel-debian:hello:deb")),
              "Provider error: Uninstall of $(cd;touch pwned) failed");
    EXPECT_TRUE(fake_.calls().isEmpty());
    EXPECT_FALSE(exists("pwned"));
}

// Records that an install or a removal left unfinished when the daemon ended, settled by the
// next listing from what the container has: the export log in the work folder and the package
// manager's answer. A record whose script still runs, or whose container cannot answer, stays.
TEST_F(DistroboxProviderTest, UnfinishedRecordsAreSettledFromWhatTheContainerHas) {
    fake_.add_container("vorel-debian");
    // earlier is a complete record from a former install, with two commands and one entry.
    const std::string earlier =
        "GUESSED_NAME=tool\nREAL_NAME=tool\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
        "EXPORTED_APPS=tool\nEXPORTED_BINS=tool tool-old\nFORMAT=2\n";
    // fresh is the record an install writes before it knows anything: an empty real name and empty
    // lists.
    const std::string fresh =
        "GUESSED_NAME=tool\nREAL_NAME=\nPKG_TYPE=deb\nCONTAINER=vorel-debian\nEXPORTED_APPS=\n"
        "EXPORTED_BINS=\nFORMAT=2\n";
    const std::string missing = "<missing>";
    // nameless is earlier with REAL_NAME emptied. "REAL_NAME=tool" is 14 characters, replaced by
    // "REAL_NAME=".
    std::string nameless = earlier;
    nameless.replace(nameless.find("REAL_NAME=tool"), 14, "REAL_NAME=");
    // One unfinished record per row. Each row gives the text before UNFINISHED and WORK, whether a
    // work folder exists and what its log says, whether the container has tool, and what the
    // record must read after a listing.
    struct Case {
        const char* name;
        std::string record;     // before the work folder's line
        const char* kind;       // UNFINISHED value
        const char* log;        // exported.log; nothing: no work folder
        bool installed;         // the container has the package "tool"
        const char* container;  // the record's container
        bool running;           // a process still works in the work folder
        std::string after;      // the record once listed
        bool exports_stay;      // ~/.local/bin/tool and tool.desktop
    };
    // The settled record of an install whose log names one app and one bin. tool-old is absent
    // because the log names only tool.
    const std::string done =
        "GUESSED_NAME=tool\nREAL_NAME=tool\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
        "EXPORTED_APPS=tool\nEXPORTED_BINS=tool\nFORMAT=2\n";
    const Case cases[] = {
        {"an install that ended after its exports", fresh, "install-new",
         "installing:tool\npkgname:tool\napp:tool\nbin:tool\ndone\n", true, "vorel-debian", false,
         done, true},
        {"an install that ended while the package manager ran, which put it in", fresh,
         "install-new", "installing:tool\n", true, "vorel-debian", false,
         "GUESSED_NAME=tool\nREAL_NAME=tool\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n"
         "EXPORTED_APPS=\nEXPORTED_BINS=\nFORMAT=2\n",
         true},
        {"an install whose package manager refused it", fresh, "install-new", "installing:tool\n",
         false, "vorel-debian", false, missing, true},
        {"an install that ended before its script ran", fresh, "install-new", nullptr, false,
         "vorel-debian", false, missing, true},
        {"a reinstall over an earlier record that put nothing in", earlier, "install",
         "installing:tool\n", true, "vorel-debian", false, earlier, true},
        {"a reinstall over an earlier record that went in, exporting less", earlier, "install",
         "installing:tool\npkgname:tool\napp:tool\nbin:tool\ndone\n", true, "vorel-debian", false,
         done, true},
        {"a removal whose package manager removed the package", earlier, "remove", nullptr, false,
         "vorel-debian", false, missing, false},
        {"a removal that ended before the package went", earlier, "remove", nullptr, true,
         "vorel-debian", false, earlier, true},
        {"an install whose script still runs", fresh, "install-new", "installing:tool\n", true,
         "vorel-debian", true, "", true},
        {"an install of a package named unusably, which went in", fresh, "install-new",
         "installing:a b\npkgname:a b\ndone\n", false, "vorel-debian", false,
         "GUESSED_NAME=tool\nREAL_NAME=\nPKG_TYPE=deb\nCONTAINER=vorel-debian\nEXPORTED_APPS=\n"
         "EXPORTED_BINS=\nFORMAT=2\nREAL_NAME_UNKNOWN=1\n",
         true},
        {"a removal of a package no package manager knows by its recorded name", nameless, "remove",
         nullptr, false, "vorel-debian", false, nameless, true},
        {"an install into a container that cannot answer", fresh, "install-new",
         "installing:tool\n", true, "vorel-arch", false, "", true},
    };
    // n picks the last hex digit of each row's work folder name, so each row uses a different
    // folder.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row begins with an empty home folder, so nothing of the previous row's work folder,
        // record or exports remains.
        QDir(home()).removeRecursively();
        QDir().mkpath(home());
        // The container's database entry for tool is cleared, and written again only when the row
        // says the container has the package.
        QFile::remove(fake_.container_dir("vorel-debian") + "/db/tool.list");
        if (c.installed)
            write_file(fake_.container_dir("vorel-debian") + "/db/tool.list", "");
        // 31 hex digits plus the one picked by n make 32 lowercase hex digits, the form calls()
        // expects of install work folders.
        const std::string work = ".vorel-distrobox-0123456789abcdef0123456789abcde" +
                                 std::string(1, "0123456789abcdef"[n++]);
        // Without a log the work folder is never made, which is the state of an install that ended
        // before its script ran.
        if (c.log)
            write_file(home(QString::fromStdString(work + "/exported.log")), c.log);
        std::string record_before = c.record;
        // Only the last row uses another container. "CONTAINER=vorel-debian" is 22 characters and
        // is replaced with the line for that container.
        if (std::string_view(c.container) != "vorel-debian") {
            record_before.replace(record_before.find("CONTAINER=vorel-debian"), 22,
                                  "CONTAINER=" + std::string(c.container));
        }
        // The record names its unfinished step and its work folder. The rows' after texts show
        // both lines gone once the record is settled.
        record_before += "UNFINISHED=" + std::string(c.kind) + "\nWORK=" + work + "\n";
        const QString file =
            record(QString::fromStdString(std::string(c.container) + "___tool.info"));
        write_file(file, record_before);
        // Exports marked for the row's container and tool. exports_stay says whether settling
        // deletes them.
        for (const char* tool : {".local/bin/tool", ".local/bin/tool-old"})
            write_file(home(tool), "#!/bin/sh\n" + mark(c.container, "tool"));
        write_file(home(".local/share/applications/tool.desktop"),
                   "[Desktop Entry]\n" + mark(c.container, "tool"));
        // When running is set, bash opens exported.log as descriptor 9 and then execs sleep, which
        // keeps that descriptor. The work folder then has a file held open by a live process.
        QProcess worker;
        if (c.running) {
            // Holding a file of the folder open, as the shell running its script does.
            worker.start("bash", {"-c", "exec 9<\"$0\"; exec sleep 60",
                                  home(QString::fromStdString(work + "/exported.log"))});
            ASSERT_TRUE(worker.waitForStarted());
        }

        // The listing is what settles unfinished records; the checks read the record file
        // afterwards.
        const auto listed = installed();
        // An empty after means the record must stay exactly as written, UNFINISHED and WORK lines
        // included.
        const std::string expected = c.after.empty() ? record_before : c.after;
        EXPECT_EQ(read_file(file), expected);
        // A record settled as <missing> is deleted and not listed; every other record is listed
        // once.
        EXPECT_EQ(listed.size(), expected == missing ? 0u : 1u);
        // The work folder stays only while a process still holds it, or while the record could not
        // be settled.
        EXPECT_EQ(exists(QString::fromStdString(work)), c.running || c.after.empty());
        EXPECT_EQ(exists(".local/bin/tool"), c.exports_stay);
        EXPECT_EQ(exists(".local/share/applications/tool.desktop"), c.exports_stay);
        if (c.running) {
            // Its removal waits for the script's end, which no daemon sees: it is refused.
            EXPECT_EQ(error_of(remove("distrobox:vorel-debian:tool:deb")),
                      "Provider error: Uninstall of tool failed: its install or removal has not "
                      "ended yet, or its container cannot tell how it ended");
            // Once the holder is gone, the next listing settles the record. The log says only
            // installing:tool and the container has tool, so the expected record keeps the real
            // name with empty export lists.
            worker.kill();
            worker.waitForFinished();
            installed();
            EXPECT_EQ(read_file(file), done.substr(0, done.find("EXPORTED_APPS=")) +
                                           "EXPORTED_APPS=\nEXPORTED_BINS=\nFORMAT=2\n");
            EXPECT_FALSE(exists(QString::fromStdString(work)));
        }
    }

    // Work folders that a daemon which ended between its steps left: of the daemon's own name
    // form, named by no record, nothing working in them. Other names are not the daemon's, and a
    // link is not followed.
    QDir(home()).removeRecursively();
    QDir().mkpath(home());
    // 32 lowercase hex digits, named by no record and not in use, so a listing deletes it.
    const QString left = home(".vorel-distrobox-00000000000000000000000000000001");
    write_file(left + "/package.deb", "copy");
    // keep, and the name ending in an upper-case A below, fall outside the 32-lowercase-hex form
    // and are left alone.
    write_file(home(".vorel-distrobox-keep/file"), "mine");
    write_file(home(".vorel-distrobox-0000000000000000000000000000000A/file"), "mine");
    write_file(home("target/file"), "mine");
    // A link in the work folders' form, pointing at a folder that holds a file. The listing must
    // leave the link in place and delete nothing through it.
    const QString link = home(".vorel-distrobox-00000000000000000000000000000002");
    ASSERT_TRUE(QFile::link(home("target"), link));
    // A listing alone does this cleanup.
    installed();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(exists(".vorel-distrobox-keep/file"));
    EXPECT_TRUE(exists(".vorel-distrobox-0000000000000000000000000000000A/file"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(exists("target/file"));
}

TEST_F(DistroboxProviderTest, RecordsFolderIsReadAsItStands) {
    // The records folder does not exist yet: the answer is an empty list, not an error.
    EXPECT_TRUE(installed().empty());  // no folder yet
    auto updates = QCoro::waitFor(provider_.list_updates());
    ASSERT_TRUE(updates.ok());
    EXPECT_TRUE(updates.value().empty());
    // An unknown id gives an ok Result that holds no package.
    auto missing = QCoro::waitFor(provider_.get_app_info("distrobox:vorel-debian:hello:deb"));
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.value());

    const std::string good = "GUESSED_NAME=hello\nPKG_TYPE=deb\nCONTAINER=vorel-debian\n";
    write_file(record("vorel-debian___hello.info"), good);
    // Skipped: an upper-case extension, a backup suffix, a bare .info with no stem, a GUESSED_NAME
    // with byte 0xff, a record without GUESSED_NAME, and a folder. Only the good record is listed.
    write_file(record("upper.INFO"), "GUESSED_NAME=u\nCONTAINER=c\n");
    write_file(record("backup.info.bak"), "GUESSED_NAME=b\nCONTAINER=c\n");
    write_file(record(".info"), "GUESSED_NAME=d\nCONTAINER=c\n");
    write_file(record("bad.info"), "GUESSED_NAME=\xff\nCONTAINER=c\n");
    write_file(record("nameless.info"), "CONTAINER=c\n");
    QDir().mkpath(record("folder.info"));
    auto listed = installed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "distrobox:vorel-debian:hello:deb");
    auto fetched = QCoro::waitFor(provider_.fetch_all());
    ASSERT_TRUE(fetched.ok());
    // fetch_all must give the same packages as list_installed.
    EXPECT_EQ(fetched.value(), listed);
    updates = QCoro::waitFor(provider_.list_updates());
    EXPECT_TRUE(updates.ok() && updates.value().empty());

    // update refuses with the same message even for an id that is not a distrobox one.
    EXPECT_EQ(error_of(QCoro::waitFor(provider_.update("lutris:some-game"))),
              "Provider error: Updates are managed through distrobox directly");
    EXPECT_EQ(error_of(QCoro::waitFor(provider_.run("distrobox:vorel-debian:hello:deb"))),
              "Provider error: Running distrobox applications is not supported. Use "
              "distrobox-enter directly.");
}

// apt-get, dpkg, dnf and pacman refuse to start while another one holds their container's lock,
// as the stand-ins do: an install or removal that met another one in the same container failed.
// They take turns per container, and a container's turn never holds up another container.
TEST_F(DistroboxProviderTest, InstallsAndRemovalsInOneContainerTakeTurns) {
    fake_.add_container("vorel-debian");
    fake_.add_container("vorel-fedora");
    // earlier is installed first, so the queued removal has something to remove.
    const QString earlier = fake_.make_package(
        "earlier_1_all.deb", FakeDistrobox::PackageContents{"earlier", {}, {}, {}});
    ASSERT_EQ(error_of(install(earlier)), "<success>");

    // The gate file. The gated install is released once it exists, by the write further down or by
    // OpenGate.
    const QString gate = env_.root() + "/gate";
    // The gated package manager is never left waiting, whatever fails here.
    struct OpenGate {
        QString path;
        // Opening for writing creates the gate file, so an ASSERT that leaves the test early still
        // releases the waiting package manager.
        ~OpenGate() { QFile(path).open(QIODevice::WriteOnly); }
    } open_gate{gate};
    const QString gated =
        fake_.make_package("hello_1_all.deb", hello_package({"gate=" + gate.toStdString()}));
    const QString second = fake_.make_package("second_1_all.deb",
                                              FakeDistrobox::PackageContents{"second", {}, {}, {}});
    const QString rpm = fake_.make_package("tool-1.0-1.x86_64.rpm",
                                           FakeDistrobox::PackageContents{"tool", {}, {}, {}});
    std::optional<Result<void>> first_done, second_done, removal_done, rpm_done;
    // Keeps a provider task's result in an optional, so several operations can run at once and be
    // checked once all of them have answered.
    auto keep = [](QCoro::Task<Result<void>> task,
                   std::optional<Result<void>>* outcome) -> QCoro::Task<> {
        *outcome = co_await std::move(task);
    };
    auto wait_for = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    auto first = keep(provider_.install(gated.toStdString()), &first_done);
    // The test takes gate.waiting as the sign that the first install is held at the gate inside
    // vorel-debian; only then are the others started.
    ASSERT_TRUE(wait_for([&] { return QFileInfo::exists(gate + ".waiting"); }));
    // The next two go to vorel-debian and must wait their turn while the first install is held.
    auto other = keep(provider_.install(second.toStdString()), &second_done);
    auto removal = keep(provider_.remove("distrobox:vorel-debian:earlier:deb"), &removal_done);
    // The rpm goes to vorel-fedora and must finish while vorel-debian is still held.
    auto fedora = keep(provider_.install(rpm.toStdString()), &rpm_done);
    ASSERT_TRUE(wait_for([&] { return rpm_done.has_value(); }));
    EXPECT_EQ(error_of(*rpm_done), "<success>");

    // Opening the gate lets the first install finish; the queued install and removal must then
    // follow.
    write_file(gate, "");
    ASSERT_TRUE(wait_for([&] { return first_done && second_done && removal_done; }));
    EXPECT_EQ(error_of(*first_done), "<success>");
    EXPECT_EQ(error_of(*second_done), "<success>");
    EXPECT_EQ(error_of(*removal_done), "<success>");
    // No package manager call in vorel-debian reports being locked out, so no two of them ran at
    // once there.
    EXPECT_TRUE(fake_.pm_calls("vorel-debian").filter("locked out").isEmpty());
    std::vector<std::string> names;
    for (const auto& package : installed())
        names.push_back(package.name);
    std::sort(names.begin(), names.end());
    // earlier is removed; hello-tools and second in vorel-debian and tool in vorel-fedora remain.
    EXPECT_EQ(names, (std::vector<std::string>{"hello-tools", "second", "tool"}));
    EXPECT_TRUE(work_folders().isEmpty());
}

// The shared folders of every container and package as the records describe them: each export
// that carries a mark is named by the one record of that mark's container and package, and by no
// other; each export a record names carries its mark; one package in one container has one
// record. An export nobody names is one that no removal will ever delete.
void expect_exports_match_records(const QString& h) {
    // One record as read: its container, its real name, and the export names split on blanks.
    struct Stored {
        std::string container, real_name;
        std::set<std::string> apps, bins;
    };
    // Keyed by the record's file name, so the loops below visit the records in name order.
    std::map<std::string, Stored> records;  // by file name
    // Each (container, real name) pair may appear in one record only.
    std::set<std::pair<std::string, std::string>> packages;
    // Blank-separated words. SkipEmptyParts keeps double blanks from giving an empty name, so "a
    // b" yields {a, b}.
    auto words = [](const std::string& value) {
        std::set<std::string> out;
        for (const QString& w : QString::fromStdString(value).split(' ', Qt::SkipEmptyParts))
            out.insert(w.toStdString());
        return out;
    };
    const QDir folder(h + "/.local/share/vorel/packages");
    // Hidden, so a record whose name starts with a dot is checked too.
    for (const QString& name : folder.entryList({"*.info"}, QDir::Files | QDir::Hidden)) {
        std::map<std::string, std::string> fields;
        for (const QString& line :
             QString::fromStdString(read_file(folder.filePath(name))).split('\n')) {
            // Lines without '=', or starting with it, are skipped. The value is everything after
            // the first '=', so "A=b=c" stores b=c under A.
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                fields[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
        }
        // Fields that are missing read as empty through operator[].
        Stored r{fields["CONTAINER"], fields["REAL_NAME"], words(fields["EXPORTED_APPS"]),
                 words(fields["EXPORTED_BINS"])};
        // insert reports false for a pair already present, for example two records of tool in
        // vorel-debian.
        EXPECT_TRUE(packages.insert({r.container, r.real_name}).second)
            << "two records of " << r.real_name << " in " << r.container;
        records[name.toStdString()] = std::move(r);
    }
    // Checks one export folder: each regular file with a mark must be named by exactly the record
    // of that mark's container and package.
    auto check_folder = [&](const QString& dir, const char* suffix, bool apps) {
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
            const std::string text = read_file(dir + '/' + name);
            std::vector<std::string> marks;
            for (const QString& line : QString::fromStdString(text).split('\n')) {
                if (line.startsWith("# vorel-export: "))
                    marks.push_back(line.mid(16).toStdString());
            }
            // A file without a mark is the user's own or an older export and is not checked here.
            if (marks.empty())
                continue;
            std::string export_name = name.toStdString();
            // The suffix is cut off to get the name the record uses: tool.desktop becomes tool,
            // and commands have no suffix.
            export_name.resize(export_name.size() - std::strlen(suffix));
            SCOPED_TRACE(name.toStdString());
            // More than one mark in a file is itself a failure.
            ASSERT_EQ(marks.size(), 1u);
            std::vector<std::string> naming;
            // Collects every record whose matching list names this export, as container and real
            // name.
            for (const auto& [file, r] : records) {
                if ((apps ? r.apps : r.bins).contains(export_name))
                    naming.push_back(r.container + " " + r.real_name);
            }
            // Exactly one record may name the export, and it must equal the mark. For a mark line
            // "# vorel-export: vorel-debian tool", the only naming record must have container
            // vorel-debian and real name tool.
            EXPECT_EQ(naming, std::vector<std::string>{marks[0]});
        }
    };
    check_folder(h + "/.local/bin", "", false);
    check_folder(h + "/.local/share/applications", ".desktop", true);
    // The other direction: every export a record names must end with that record's mark line.
    for (const auto& [file, r] : records) {
        SCOPED_TRACE(file);
        const std::string own = "# vorel-export: " + r.container + " " + r.real_name + "\n";
        for (const auto& app : r.apps)
            EXPECT_TRUE(read_file(h + "/.local/share/applications/" + QString::fromStdString(app) +
                                  ".desktop")
                            .ends_with(own))
                << app;
        for (const auto& bin : r.bins)
            EXPECT_TRUE(read_file(h + "/.local/bin/" + QString::fromStdString(bin)).ends_with(own))
                << bin;
    }
}

// An export is deleted only as the very file that was judged the package's own: not through a
// link, never waiting on a FIFO, and not when its name stands for another file by the time of the
// unlink (the user's own, renamed into place).
TEST_F(DistroboxProviderTest, AnExportIsDeletedOnlyAsTheFileJudged) {
    using daemon::providers::ExportKind;
    using daemon::providers::remove_own_export;
    using daemon::providers::UnmarkedExports;
    // Each case gets its own subfolder under this folder.
    const QString dir = env_.root() + "/judged";
    const std::string own = "#!/bin/sh\nexec tool\n# vorel-export: vorel-debian tool\n";
    const std::string users = "#!/bin/sh\necho mine\n";
    // prepare makes the file before the call. meanwhile runs from the callback the call is given,
    // once the file was judged. removed is the expected return value, and left is what the path
    // holds afterwards.
    struct Case {
        const char* name;
        std::function<void(const QString& file)> prepare;
        std::function<void(const QString& file)> meanwhile;
        bool removed;
        std::string left;  // what the name holds afterwards
    };
    const Case cases[] = {
        {"the package's own", [&](const QString& f) { write_file(f, own); }, {}, true, "<missing>"},
        {"the user's own put in its place once judged",
         [&](const QString& f) { write_file(f, own); },
         [&](const QString& f) {
             write_file(f + ".mine", users);
             ASSERT_EQ(::rename(QFile::encodeName(f + ".mine").constData(),
                                QFile::encodeName(f).constData()),
                       0);
         },
         false, users},
        {"a link to the package's own",
         [&](const QString& f) {
             write_file(f + ".target", own);
             ASSERT_EQ(::symlink(QFile::encodeName(f + ".target").constData(),
                                 QFile::encodeName(f).constData()),
                       0);
         },
         {},
         false,
         own},
        {"a FIFO",
         [&](const QString& f) { ::mkfifo(QFile::encodeName(f).constData(), 0600); },
         {},
         false,
         "<fifo>"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir + "/case-" + QString::number(n++) + "/tool";
        // n was already incremented when file was built, so n - 1 names the same case folder.
        QDir().mkpath(dir + "/case-" + QString::number(n - 1));
        c.prepare(file);
        // The callback handed to remove_own_export. In the second case it renames the user's file
        // over the judged one.
        auto judged = [&] {
            if (c.meanwhile)
                c.meanwhile(file);
        };
        // The call gets the path as bytes, the kind, the container and package the mark must name,
        // and NeverOwn. Its bool result is compared with removed.
        EXPECT_EQ(remove_own_export(QFile::encodeName(file).toStdString(), ExportKind::Command,
                                    "vorel-debian", "tool", UnmarkedExports::NeverOwn, judged),
                  c.removed);
        // A FIFO is only checked for existence, because reading it would wait for a writer.
        if (c.left == "<fifo>")
            EXPECT_TRUE(QFileInfo(file).exists());
        else
            EXPECT_EQ(read_file(file), c.left);
    }
}

// The native export cases: installs into two containers at once, a package installed again under
// another file name or as a newer version, a menu entry the user took over, and a cancel that comes
// before or once the script runs. Each case in a home folder and containers of its own; after it,
// the shared folders are as the records say, and after the removals nothing of the package is left.
TEST_F(DistroboxProviderTest, NativeExportCases) {
    // One case's world: its home, its provider and fake_, plus helpers that run provider calls and
    // inspect the shared folders.
    struct World {
        QString h;
        DistroboxProvider& provider;
        FakeDistrobox& fake;
        QString root;
        QString at(const QString& relative) const { return h + '/' + relative; }
        Result<void> install(const QString& package) {
            return QCoro::waitFor(provider.install(package.toStdString()));
        }
        Result<void> remove(const std::string& id) { return QCoro::waitFor(provider.remove(id)); }
        // Runs the operations side by side, each begun 20 ms after the one before.
        std::vector<Result<void>> together(
            std::vector<std::function<QCoro::Task<Result<void>>()>> ops) {
            // One optional per operation. A slot still empty after the wait is reported as a
            // cancelled result, so callers always get one Result per operation.
            std::vector<std::optional<Result<void>>> outcomes(ops.size());
            std::vector<QCoro::Task<>> tasks;
            auto keep = [](std::function<QCoro::Task<Result<void>>()> op,
                           std::optional<Result<void>>* outcome) -> QCoro::Task<> {
                *outcome = co_await op();
            };
            // Starting each operation 20 ms after the previous one lets them overlap while keeping
            // their start order.
            for (std::size_t i = 0; i < ops.size(); ++i) {
                tasks.push_back(keep(ops[i], &outcomes[i]));
                QDeadlineTimer apart(20);
                while (!apart.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            EXPECT_TRUE(wait_for([&] {
                return std::all_of(outcomes.begin(), outcomes.end(),
                                   [](const auto& o) { return o.has_value(); });
            }));
            std::vector<Result<void>> out;
            for (auto& o : outcomes)
                out.push_back(o ? std::move(*o) : Result<void>(VorelError::cancelled()));
            return out;
        }
        // Waits up to 120 s in 20 ms event loop slices; the caller checks the returned condition.
        static bool wait_for(const std::function<bool()>& done) {
            QDeadlineTimer deadline(120000);
            while (!done() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        }
        QStringList records() const {
            return QDir(at(".local/share/vorel/packages")).entryList(QDir::Files | QDir::Hidden);
        }
        // The files of the shared folders that carry any mark.
        QStringList marked_exports() const {
            // Only regular files are read, and a mark of any owner counts. After each case this
            // list must be empty.
            QStringList out;
            for (const QString& dir : {at(".local/bin"), at(".local/share/applications")}) {
                for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
                    if (read_file(dir + '/' + name).find("# vorel-export: ") != std::string::npos)
                        out << dir + '/' + name;
                }
            }
            return out;
        }
    };
    // A package named multi with count empty scripts, prefix0 through prefix<count-1>, all of them
    // executable.
    auto commands = [](const std::string& prefix, int count) {
        FakeDistrobox::PackageContents p{"multi", {}, {}, {}};
        for (int i = 0; i < count; ++i) {
            const std::string path = "/usr/bin/" + prefix + std::to_string(i);
            p.files.push_back({path, "#!/bin/sh\n"});
            p.executables.push_back(path);
        }
        return p;
    };
    // A package named tool with the given commands and desktop entries; each entry's Exec runs its
    // own name.
    auto tool = [](const std::vector<std::string>& bins, const std::vector<std::string>& apps) {
        FakeDistrobox::PackageContents p{"tool", {}, {}, {}};
        for (const auto& bin : bins) {
            p.files.push_back({"/usr/bin/" + bin, "#!/bin/sh\n"});
            p.executables.push_back("/usr/bin/" + bin);
        }
        for (const auto& app : apps)
            p.files.push_back({"/usr/share/applications/" + app + ".desktop",
                               "[Desktop Entry]\nName=" + app + "\nExec=" + app + "\n"});
        return p;
    };
    struct Case {
        const char* name;
        std::function<void(World&)> run;
    };
    const Case cases[] = {
        {"one package as .deb and .rpm into two containers at once",
         [&](World& w) {
             // The rpm side writes its own wrappers (with the container's name in them), the
             // deb side distrobox-export's: a wrapper shows whose program it starts.
             w.fake.add_container("vorel-fedora");
             // export-fails in vorel-fedora makes that side write its own wrappers, while
             // vorel-debian's exports stay distrobox-export's.
             w.fake.touch_in_container("vorel-fedora", "export-fails");
             // Sixty same-named commands in each package make the two installs' exports overlap in
             // time.
             const QString deb = w.fake.make_package("multi_1.0_all.deb", commands("cmd", 60));
             const QString rpm = w.fake.make_package("multi-1.0-1.noarch.rpm", commands("cmd", 60));
             auto installs = w.together({[&] { return w.provider.install(deb.toStdString()); },
                                         [&] { return w.provider.install(rpm.toStdString()); }});
             for (const auto& outcome : installs)
                 EXPECT_EQ(error_of(outcome), "<success>");
             expect_exports_match_records(w.h);
             // Each of cmd0 to cmd59 must end in one of the two marks, with a wrapper that matches
             // that mark's container.
             int exported = 0;
             for (int i = 0; i < 60; ++i) {
                 const std::string text = read_file(w.at(".local/bin/cmd" + QString::number(i)));
                 SCOPED_TRACE(text);
                 if (text.ends_with("# vorel-export: vorel-fedora multi\n"))
                     EXPECT_NE(text.find("-n vorel-fedora -- \"/usr/bin/cmd"), std::string::npos);
                 else if (text.ends_with("# vorel-export: vorel-debian multi\n"))
                     EXPECT_NE(text.find("# distrobox_binary"), std::string::npos);
                 else
                     ADD_FAILURE() << "cmd" << i << " is no export";
                 ++exported;
             }
             EXPECT_EQ(exported, 60);
             // Both packages are removed at once. The per-case checks then expect no record and no
             // marked file.
             auto removals = w.together(
                 {[&] { return w.provider.remove("distrobox:vorel-debian:multi:deb"); },
                  [&] { return w.provider.remove("distrobox:vorel-fedora:multi:rpm"); }});
             for (const auto& outcome : removals)
                 EXPECT_EQ(error_of(outcome), "<success>");
         }},
        {"a newer file of the package, named without \"_\"",
         [&](World& w) {
             // Neither file name has an underscore, so each guesses to its whole name. The record
             // names differ, yet both files are the package tool.
             const QString v1 =
                 w.fake.make_package("tool-1.0.deb", tool({"tool", "tool-old"}, {"tool-old"}));
             const QString v2 = w.fake.make_package("tool-2.0.deb", tool({"tool"}, {}));
             ASSERT_EQ(error_of(w.install(v1)), "<success>");
             ASSERT_EQ(error_of(w.install(v2)), "<success>");
             // The second install replaced the first record. tool-old is no longer shipped, so it
             // lost its command and its entry.
             EXPECT_EQ(w.records(), QStringList{"vorel-debian___tool-2.0.deb.info"});
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/tool-old")));
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/share/applications/tool-old.desktop")));
             EXPECT_TRUE(QFileInfo::exists(w.at(".local/bin/tool")));
             expect_exports_match_records(w.h);
             auto listed = QCoro::waitFor(w.provider.list_installed());
             ASSERT_TRUE(listed.ok());
             ASSERT_EQ(listed.value().size(), 1u);
             EXPECT_EQ(listed.value()[0].id, "distrobox:vorel-debian:tool-2.0.deb:deb");
             // The replaced record's id no longer finds anything.
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool-1.0.deb:deb")),
                       "Package not found: tool-1.0.deb");
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool-2.0.deb:deb")), "<success>");
             EXPECT_TRUE(w.fake.pm_calls("vorel-debian").contains("removed tool"));
         }},
        {"records of one package left by earlier installs",
         [&](World& w) {
             // Two records of one package, as installs before the one-record rule left them:
             // the removal uninstalls it once and drops both, with the exports of each.
             const QString v1 = w.fake.make_package("tool-1.0.deb", tool({"tool", "tool-old"}, {}));
             ASSERT_EQ(error_of(w.install(v1)), "<success>");
             const QString first =
                 w.at(".local/share/vorel/packages/vorel-debian___tool-1.0.deb.info");
             // A second record with the same real name tool is written beside the first, each
             // naming a different command.
             write_file(
                 w.at(".local/share/vorel/packages/vorel-debian___tool-0.9.deb.info"),
                 "GUESSED_NAME=tool-0.9.deb\nREAL_NAME=tool\nPKG_TYPE=deb\n"
                 "CONTAINER=vorel-debian\nEXPORTED_APPS=\nEXPORTED_BINS=tool-old\nFORMAT=2\n");
             write_file(first,
                        "GUESSED_NAME=tool-1.0.deb\nREAL_NAME=tool\nPKG_TYPE=deb\n"
                        "CONTAINER=vorel-debian\nEXPORTED_APPS=\nEXPORTED_BINS=tool\nFORMAT=2\n");
             // Removing one id drops both records and both commands after a single uninstall.
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool-1.0.deb:deb")), "<success>");
             EXPECT_TRUE(w.fake.pm_calls("vorel-debian").contains("removed tool"));
             EXPECT_TRUE(w.records().isEmpty());
         }},
        {"a newer version that exports less",
         [&](World& w) {
             // "gone" goes; "named" is still listed by a record of another package; the user
             // took "kept" over (the entry's mark deleted, the command written anew).
             const QString v1 = w.fake.make_package(
                 "tool_1.0_all.deb", tool({"tool", "gone", "named", "kept"}, {"gone", "kept"}));
             const QString v2 = w.fake.make_package("tool_2.0_all.deb", tool({"tool"}, {}));
             ASSERT_EQ(error_of(w.install(v1)), "<success>");
             // The user's edit of kept.desktop, which removes its mark.
             const QString kept_entry = w.at(".local/share/applications/kept.desktop");
             std::string entry = read_file(kept_entry);
             entry.erase(entry.find("# vorel-export: "));
             write_file(kept_entry, entry);
             write_file(w.at(".local/bin/kept"), "#!/bin/sh\necho mine\n");
             // A record of another package names the command named. other.list in the container
             // keeps that record through the install.
             write_file(w.at(".local/share/vorel/packages/vorel-debian___other.info"),
                        "GUESSED_NAME=other\nREAL_NAME=other\nPKG_TYPE=deb\n"
                        "CONTAINER=vorel-debian\nEXPORTED_APPS=\nEXPORTED_BINS=named\nFORMAT=2\n");
             // A package the container has: its record stays through the install.
             write_file(w.fake.container_dir("vorel-debian") + "/db/other.list", "");
             const std::string named = read_file(w.at(".local/bin/named"));
             ASSERT_EQ(error_of(w.install(v2)), "<success>");
             // other's record survives. tool's record is now v2's, named tool because
             // tool_2.0_all.deb guesses to tool as v1 did.
             EXPECT_EQ(w.records(),
                       (QStringList{"vorel-debian___other.info", "vorel-debian___tool.info"}));
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/gone")));
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/share/applications/gone.desktop")));
             // named is listed by other's record, so it stays as v1 wrote it even though v2 no
             // longer ships it.
             EXPECT_EQ(read_file(w.at(".local/bin/named")), named);
             EXPECT_EQ(read_file(kept_entry), entry);
             EXPECT_EQ(read_file(w.at(".local/bin/kept")), "#!/bin/sh\necho mine\n");
             EXPECT_TRUE(QFileInfo::exists(w.at(".local/bin/tool")));
             // Clears what is not tool's, so the case's final checks find no record and no marked
             // file.
             QFile::remove(w.at(".local/share/vorel/packages/vorel-debian___other.info"));
             QFile::remove(w.at(".local/bin/named"));
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool:deb")), "<success>");
             EXPECT_EQ(read_file(kept_entry), entry);
         }},
        {"a menu entry the user took over",
         [&](World& w) {
             const QString v1 = w.fake.make_package("tool_1.0_all.deb", tool({"tool"}, {"tool"}));
             ASSERT_EQ(error_of(w.install(v1)), "<success>");
             // Edited, the mark line deleted: what still looks like the container's export is
             // the user's now, for the removal as for a reinstall ("not an export").
             const QString path = w.at(".local/share/applications/tool.desktop");
             std::string entry = read_file(path);
             ASSERT_NE(entry.find("Exec=distrobox-enter -n vorel-debian -- tool"),
                       std::string::npos);
             entry.erase(entry.find("# vorel-export: "));
             entry += "Comment=Mine\n";
             write_file(path, entry);
             // The entry without its mark is the user's: the removal keeps it byte for byte and
             // still deletes the marked command.
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool:deb")), "<success>");
             EXPECT_EQ(read_file(path), entry);
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/tool")));
         }},
        {"export folders that stay busy",
         [&](World& w) {
             const QString v1 =
                 w.fake.make_package("tool_1.0_all.deb", tool({"tool", "tool-old"}, {"tool"}));
             const QString v2 = w.fake.make_package("tool-2.0.deb", tool({"tool"}, {}));
             ASSERT_EQ(error_of(w.install(v1)), "<success>");
             // Another install holds the export folders past the wait: the package goes in
             // unexported, is recorded with what the earlier version exported, and the answer
             // says so.
             const QByteArray folder = QFile::encodeName(w.at(".local/share/vorel/packages"));
             // The test takes an exclusive flock on the records folder itself, which the expected
             // message calls the export folders' lock.
             const int held = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_GE(held, 0);
             ASSERT_EQ(::flock(held, LOCK_EX), 0);
             // VOREL_EXPORT_WAIT is set to 1 in the environment. The expected message says the
             // exports gave up while another holder kept the export folders.
             env_.set("VOREL_EXPORT_WAIT", "1");
             // The package manager step succeeded, so the message says the package is in but was
             // not exported.
             EXPECT_EQ(error_of(w.install(v2)),
                       "Provider error: Installation of " + v2.toStdString() +
                           " failed: the package is installed, but its commands and menu "
                           "entries could not be exported while another install held the "
                           "export folders");
             ::close(held);
             EXPECT_TRUE(w.fake.pm_calls("vorel-debian").contains("apt-get tool installed"));
             EXPECT_EQ(w.records(), QStringList{"vorel-debian___tool-2.0.deb.info"});
             // Every file the earlier version exported is still there and named by the record
             // (the shared folders' check below).
             const std::string record_text =
                 read_file(w.at(".local/share/vorel/packages/vorel-debian___tool-2.0.deb.info"));
             // The record carries the earlier version's names: the entry tool and the commands
             // tool-old and tool.
             for (const char* name : {"EXPORTED_APPS=tool\n", "tool-old", " tool"})
                 EXPECT_NE(record_text.find(name), std::string::npos) << record_text;
             for (const char* file : {".local/bin/tool", ".local/bin/tool-old",
                                      ".local/share/applications/tool.desktop"})
                 EXPECT_TRUE(read_file(w.at(file)).ends_with(mark("vorel-debian", "tool"))) << file;
             expect_exports_match_records(w.h);
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool-2.0.deb:deb")), "<success>");
         }},
        {"a container without flock, or with a home folder of its own",
         [&](World& w) {
             // The package goes in either way and is recorded; the answer names the cause.
             const QString v1 = w.fake.make_package("tool_1.0_all.deb", tool({"tool"}, {"tool"}));
             // no-flock leads to the message about a missing flock command. The later hide-records
             // marker leads to the message about a records folder that could not be opened in the
             // container.
             w.fake.touch_in_container("vorel-debian", "no-flock");
             EXPECT_EQ(error_of(w.install(v1)),
                       "Provider error: Installation of " + v1.toStdString() +
                           " failed: the package is installed, but its commands and menu "
                           "entries could not be exported because the container has no flock "
                           "command to take the export folders' lock");
             EXPECT_TRUE(w.fake.pm_calls("vorel-debian").contains("apt-get tool installed"));
             EXPECT_EQ(w.records(), QStringList{"vorel-debian___tool.info"});
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/tool")));
             // Removing a package installed without exports still succeeds.
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool:deb")), "<success>");
             QFile::remove(w.fake.container_dir("vorel-debian") + "/no-flock");
             w.fake.touch_in_container("vorel-debian", "hide-records");
             EXPECT_EQ(error_of(w.install(v1)),
                       "Provider error: Installation of " + v1.toStdString() +
                           " failed: the package is installed, but its commands and menu "
                           "entries could not be exported because the export folders' lock (the "
                           "records folder) could not be opened in the container");
             EXPECT_EQ(w.records(), QStringList{"vorel-debian___tool.info"});
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/tool")));
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool:deb")), "<success>");
             QFile::remove(w.fake.container_dir("vorel-debian") + "/hide-records");
             // The lock is the daemon's records folder, not one under the container's $HOME.
             w.fake.touch_in_container("vorel-debian", "own-home");
             // With own-home set, the install still succeeds, since its lock is the daemon's
             // records folder.
             EXPECT_EQ(error_of(w.install(v1)), "<success>");
             EXPECT_EQ(w.records(), QStringList{"vorel-debian___tool.info"});
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool:deb")), "<success>");
             EXPECT_TRUE(w.fake.pm_calls("vorel-debian").contains("removed tool"));
         }},
        {"export folders that stay busy over a record from before marks",
         [&](World& w) {
             // The earlier record and its exports predate marks. The record that carries its
             // names on is no more sure of them: the removal still judges them by their look.
             const QString v1 = w.fake.make_package("tool_1.0_all.deb", tool({"tool"}, {"tool"}));
             const QString v2 = w.fake.make_package("tool-2.0.deb", tool({"tool"}, {}));
             ASSERT_EQ(error_of(w.install(v1)), "<success>");
             // Rewritten without a FORMAT line, in the form of a record from before marks.
             write_file(w.at(".local/share/vorel/packages/vorel-debian___tool.info"),
                        "GUESSED_NAME=tool\nREAL_NAME=tool\nPKG_TYPE=deb\n"
                        "CONTAINER=vorel-debian\nEXPORTED_APPS=tool\nEXPORTED_BINS=tool\n");
             const QString entry = w.at(".local/share/applications/tool.desktop");
             std::string text = read_file(entry);
             text.erase(text.find("# vorel-export: "));
             write_file(entry, text);
             // The command rewritten as a plain wrapper without a mark.
             write_file(w.at(".local/bin/tool"),
                        "#!/bin/sh\nexec distrobox-enter -n vorel-debian -- \"/usr/bin/tool\" "
                        "\"$@\"\n");
             const QByteArray folder = QFile::encodeName(w.at(".local/share/vorel/packages"));
             const int held = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_GE(held, 0);
             ASSERT_EQ(::flock(held, LOCK_EX), 0);
             env_.set("VOREL_EXPORT_WAIT", "1");
             // Any failure will do here; what matters is the record the install writes.
             EXPECT_NE(error_of(w.install(v2)), "<success>");
             ::close(held);
             const std::string record_text =
                 read_file(w.at(".local/share/vorel/packages/vorel-debian___tool-2.0.deb.info"));
             // The new record has no FORMAT line either, so the removal still judges the unmarked
             // files by how they look.
             EXPECT_EQ(record_text.find("FORMAT="), std::string::npos) << record_text;
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool-2.0.deb:deb")), "<success>");
             // Both unmarked files look like vorel-debian's exports, and the removal deletes them.
             EXPECT_FALSE(QFileInfo::exists(entry));
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/tool")));
         }},
        {"a cancel once the script runs",
         [&](World& w) {
             const QString gate = w.root + "/gate";
             FakeDistrobox::PackageContents gated = tool({"tool"}, {"tool"});
             // The gate flag makes the package manager wait inside the running script.
             gated.flags.push_back("gate=" + gate.toStdString());
             const QString package = w.fake.make_package("tool_1.0_all.deb", gated);
             CancelHandle cancel;
             std::optional<Result<void>> outcome;
             auto watch = [&]() -> QCoro::Task<> {
                 outcome =
                     co_await w.provider.install_with_progress(package.toStdString(), {}, cancel);
             };
             auto task = watch();
             // Waits until the install is held inside the package manager.
             ASSERT_TRUE(w.wait_for([&] { return QFileInfo::exists(gate + ".waiting"); }));
             // Past its point of no return: the cancel is refused, the install goes on and
             // answers how it ended.
             EXPECT_FALSE(cancel.try_cancel());
             EXPECT_FALSE(cancel.is_cancelled());
             // Opening the gate lets the install end normally.
             write_file(gate, "");
             ASSERT_TRUE(w.wait_for([&] { return outcome.has_value(); }));
             EXPECT_EQ(error_of(*outcome), "<success>");
             EXPECT_TRUE(w.fake.pm_calls("vorel-debian").contains("apt-get tool installed"));
             EXPECT_EQ(w.records(), QStringList{"vorel-debian___tool.info"});
             expect_exports_match_records(w.h);
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-debian:tool:deb")), "<success>");
             EXPECT_TRUE(w.fake.pm_calls("vorel-debian").contains("removed tool"));
         }},
        {"a package renamed between versions, in each family",
         [&](World& w) {
             // beta2 takes beta's place (Replaces and Conflicts, Obsoletes) with the same files:
             // the package manager removes beta. beta's record is not listed any more, beta2
             // takes its command and menu entry over, and nothing of beta2's goes with beta.
             struct Family {
                 const char* container;
                 const char* v1;
                 const char* v2;
                 const char* type;
             };
             // Per family: container, first file, renamed file, and family. Each renamed package
             // declares that it replaces beta.
             const Family families[] = {
                 {"vorel-debian", "beta-1.0.deb", "beta-2.0.deb", "deb"},
                 {"vorel-fedora", "beta-1.0-1.noarch.rpm", "beta2-2.0-1.noarch.rpm", "rpm"},
                 {"vorel-arch", "beta-1.0-1-any.pkg.tar.zst", "beta2-2.0-1-any.pkg.tar.zst",
                  "pacman"},
             };
             for (const auto& f : families) {
                 SCOPED_TRACE(f.container);
                 // vorel-debian is already added by the case loop.
                 if (std::string_view(f.container) != "vorel-debian")
                     w.fake.add_container(f.container);
                 FakeDistrobox::PackageContents beta = tool({"beta"}, {"beta"});
                 beta.name = "beta";
                 FakeDistrobox::PackageContents beta2 = beta;
                 beta2.name = "beta2";
                 // replaces=beta makes the package manager remove beta when beta2 goes in, as the
                 // pm_calls check shows.
                 beta2.flags.push_back("replaces=beta");
                 const QString v1 = w.fake.make_package(f.v1, beta);
                 const QString v2 = w.fake.make_package(f.v2, beta2);
                 ASSERT_EQ(error_of(w.install(v1)), "<success>");
                 ASSERT_EQ(error_of(w.install(v2)), "<success>");
                 EXPECT_TRUE(
                     w.fake.pm_calls(f.container).contains("removed beta (replaced by beta2)"));
                 // The guessed names differ by family. A .deb without an underscore keeps its
                 // whole file name; the rpm and pacman files give the name before the version,
                 // beta2.
                 const std::string guessed_v2 = std::string_view(f.type) == "deb" ? f.v2 : "beta2";
                 const std::string id =
                     std::string("distrobox:") + f.container + ":" + guessed_v2 + ":" + f.type;
                 auto listed = QCoro::waitFor(w.provider.list_installed());
                 ASSERT_TRUE(listed.ok());
                 ASSERT_EQ(listed.value().size(), 1u);
                 EXPECT_EQ(listed.value()[0].id, id);
                 EXPECT_EQ(listed.value()[0].name, "beta2");
                 for (const char* file :
                      {".local/bin/beta", ".local/share/applications/beta.desktop"})
                     EXPECT_TRUE(read_file(w.at(file)).ends_with(mark(f.container, "beta2")))
                         << file;
                 expect_exports_match_records(w.h);
                 // beta's old id is no longer found, and the attempt to remove it must leave the
                 // command now marked for beta2 in place.
                 const std::string guessed_v1 = std::string_view(f.type) == "deb" ? f.v1 : "beta";
                 EXPECT_EQ(error_of(w.remove(std::string("distrobox:") + f.container + ":" +
                                             guessed_v1 + ":" + f.type)),
                           "Package not found: " + guessed_v1);
                 EXPECT_TRUE(QFileInfo::exists(w.at(".local/bin/beta")));
                 EXPECT_EQ(error_of(w.remove(id)), "<success>");
                 EXPECT_TRUE(w.fake.pm_calls(f.container).contains("removed beta2"));
                 EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/beta")));
                 EXPECT_FALSE(QFileInfo::exists(w.at(".local/share/applications/beta.desktop")));
             }
         }},
        {"a removal of a package the container no longer has",
         [&](World& w) {
             // Removed in the container by hand: dnf and pacman refuse to remove it again. The
             // record and the exports still its own go; a command another record names stays.
             w.fake.add_container("vorel-fedora");
             const QString v1 =
                 w.fake.make_package("tool-1.0-1.noarch.rpm", tool({"tool", "shared"}, {"tool"}));
             ASSERT_EQ(error_of(w.install(v1)), "<success>");
             // Another record in vorel-fedora names shared, so shared is kept.
             write_file(w.at(".local/share/vorel/packages/vorel-fedora___other.info"),
                        "GUESSED_NAME=other\nREAL_NAME=other\nPKG_TYPE=rpm\n"
                        "CONTAINER=vorel-fedora\nEXPORTED_APPS=\nEXPORTED_BINS=shared\nFORMAT=2\n");
             // Deleting tool.list from the container's database stands for tool having been
             // removed by hand.
             QFile::remove(w.fake.container_dir("vorel-fedora") + "/db/tool.list");
             // The removal succeeds even though the container no longer has tool.
             EXPECT_EQ(error_of(w.remove("distrobox:vorel-fedora:tool:rpm")), "<success>");
             EXPECT_EQ(w.records(), QStringList{"vorel-fedora___other.info"});
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/bin/tool")));
             EXPECT_FALSE(QFileInfo::exists(w.at(".local/share/applications/tool.desktop")));
             EXPECT_TRUE(QFileInfo::exists(w.at(".local/bin/shared")));
             QFile::remove(w.at(".local/share/vorel/packages/vorel-fedora___other.info"));
             QFile::remove(w.at(".local/bin/shared"));
         }},
        {"a cancel before the script runs",
         [&](World& w) {
             const QString package =
                 w.fake.make_package("tool_1.0_all.deb", tool({"tool"}, {"tool"}));
             CancelHandle cancel;
             // Cancelled before the call, so the install must not reach any package manager.
             EXPECT_TRUE(cancel.try_cancel());
             const Result<void> outcome = QCoro::waitFor(
                 w.provider.install_with_progress(package.toStdString(), {}, cancel));
             EXPECT_EQ(error_of(outcome), "Provider error: Cancelled");
             EXPECT_EQ(w.fake.pm_calls("vorel-debian"), QStringList{});
         }},
    };
    // Each case gets a fresh root and home, containers wiped so that only vorel-debian exists, and
    // a provider for that home.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = env_.root() + "/export-case-" + QString::number(n++);
        const QString h = root + "/home";
        QDir().mkpath(h);
        env_.set("HOME", QFile::encodeName(h));
        // Containers of the case's own.
        QDir(fake_.state_dir() + "/containers").removeRecursively();
        fake_.add_container("vorel-debian");
        DistroboxProvider provider(QFile::encodeName(h).toStdString(),
                                   ContainerImages{"img-debian", "img-fedora", "img-arch"});
        World world{h, provider, fake_, root};
        c.run(world);
        // After each case, the shared folders still agree with the records, and no record, marked
        // export or work folder is left.
        expect_exports_match_records(h);
        EXPECT_TRUE(world.records().isEmpty()) << world.records().join(' ').toStdString();
        EXPECT_EQ(world.marked_exports(), QStringList{});
        EXPECT_TRUE(
            QDir(h).entryList({".vorel-distrobox-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

}  // namespace
}  // namespace vorel::test
