// Installing from a Flatpak reference file fetched over loopback HTTP, with real libflatpak.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <chrono>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/flatpak/flatpak_env.h"
#include "vorel-daemon/providers/flatpak/flatpak.h"
#include "vorel-daemon/providers/flatpak/ref_download.h"

using vorel::Result;
using vorel::VorelError;
using vorel::daemon::providers::CancelHandle;
using vorel::daemon::providers::FlatpakProvider;
namespace flatpak = vorel::daemon::providers::flatpak;
using namespace vorel::test;

namespace {

QByteArray read_file(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

HttpResponse ok(QByteArray body) {
    HttpResponse r;
    r.body = std::move(body);
    return r;
}

QString remotes() {
    return flatpak_ok({"--user", "remotes", "--columns=name,url"}).trimmed();
}

// The user's remotes as `flatpak remotes` shows them: "name url options" (options such as
// "no-enumerate,no-gpg-verify"), sorted.
QStringList remote_details() {
    QStringList out;
    const QString listing = flatpak_ok({"--user", "remotes", "--columns=name,url,options"});
    for (const QString& line : listing.split('\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split('\t');
        while (fields.size() < 3)
            fields.append(QString());
        out.append((fields[0] + ' ' + fields[1] + ' ' + fields[2]).trimmed());
    }
    out.sort();
    return out;
}

// A reference to org.test.Editor at `url`, with or without a remote name and a key.
QByteArray editor_reference(const QString& url, const QString& remote_name = {},
                            const QString& key_file = {}, const QString& app = "org.test.Editor") {
    QByteArray ref = "[Flatpak Ref]\nTitle=Test Editor\nName=" + app.toUtf8() +
                     "\nBranch=stable\nUrl=" + url.toUtf8() + "\nIsRuntime=false\n";
    if (!remote_name.isEmpty())
        ref += "SuggestRemoteName=" + remote_name.toUtf8() + '\n';
    if (!key_file.isEmpty())
        ref += "GPGKey=" + read_file(key_file).toBase64() + '\n';
    return ref;
}

// A copy of the repository at `repo` under `name` without org.test.Editor: a remote the user has
// that serves the runtime but not the application the reference brings.
QString repo_without_editor(const TempEnv& env, const QString& repo, const QString& name) {
    const QString copy = env.root() + '/' + name;
    EXPECT_TRUE(run("cp", {"-a", repo, copy}).ok());
    const RunResult deleted =
        run("ostree", {"--repo=" + copy, "refs", "--delete", "app/org.test.Editor"});
    EXPECT_TRUE(deleted.ok()) << deleted.err.toStdString();
    flatpak_ok({"build-update-repo", copy});
    return copy;
}

// The public key (binary, as gpg exports it) of a signing key made for the occasion, which signs
// no repository here.
QByteArray unrelated_key(const TempEnv& env) {
    // A short folder: gpg-agent's socket must fit in a socket address.
    const QString home = env.root() + "/gpg";
    EXPECT_TRUE(QDir().mkpath(home));
    QFile::setPermissions(home,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const RunResult made =
        run("gpg", {"--homedir", home, "--batch", "--quiet", "--passphrase", "", "--quick-gen-key",
                    "Unrelated <unrelated@vorel.test>", "ed25519", "sign", "never"});
    EXPECT_TRUE(made.ok()) << made.err.toStdString();
    const QString file = env.root() + "/unrelated.gpg";
    const RunResult exported =
        run("gpg", {"--homedir", home, "--batch", "--output", file, "--export"});
    EXPECT_TRUE(exported.ok()) << exported.err.toStdString();
    run("gpgconf", {"--homedir", home, "--kill", "all"});
    return read_file(file);
}

// Removes every application and remote of the user installation, through the flatpak command.
void clear_user_installation() {
    run("flatpak", {"--user", "uninstall", "-y", "--noninteractive", "--all"});
    for (const QString& remote : remote_details())
        flatpak_ok({"--user", "remote-delete", "--force", remote.section(' ', 0, 0)});
    EXPECT_EQ(flatpak_user_apps(), "");
}

bool in_catalogue(FlatpakProvider& provider, const std::string& id) {
    auto all = wait(provider.fetch_all());
    EXPECT_TRUE(all.ok());
    return all.ok() && std::any_of(all.value().begin(), all.value().end(),
                                   [&](const auto& p) { return p.id == id; });
}

}  // namespace

TEST(FlatpakReference, SignedReferenceAddsItsRemoteWithTheKeyAndInstalls) {
    TempEnv env;
    const QString dir = build_fixture(env, {"--gpg", "--flatpakref", "org.test.Editor"});
    HttpTestServer server;
    server.route("/editor.flatpakref", ok(read_file(dir + "/org.test.Editor.flatpakref")));
    FlatpakProvider provider;
    ProgressLog progress;
    auto r = wait(provider.install_flatpakref_with_progress(
        server.url("/editor.flatpakref").toStdString(), progress.sender()));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Editor\t1.0\tvorel-test-ref"))
        << flatpak_user_apps().toStdString();
    EXPECT_TRUE(remotes().contains("vorel-test-ref\tfile://" + dir + "/repo"));
    // The remote verifies signatures: the key from the reference is what makes this work.
    const QString config = read_file(env.flatpak_user_dir() + "/repo/config");
    EXPECT_TRUE(config.contains("gpg-verify=true")) << config.toStdString();
    EXPECT_TRUE(spin_until([&] { return progress.closed(); }, 5000));
}

// libflatpak reads the reference itself and keeps the blanks after the address, so flatpak
// cannot install this one either; the origin remote it added for it goes again.
TEST(FlatpakReference, UnsignedReferenceToANewAddressFailsAndLeavesNoRemote) {
    TempEnv env;
    const QString dir = build_fixture(env);
    HttpTestServer server;
    const QByteArray ref =
        "[Flatpak Ref]\r\nName=org.test.Editor\r\nBranch=stable\r\n  Url=file://" +
        QFile::encodeName(dir) + "/repo  \r\nIsRuntime=false\r\n";
    server.route("/editor.flatpakref", ok(ref));
    FlatpakProvider provider;
    auto r = wait(provider.install_flatpakref_with_progress(
        server.url("/editor.flatpakref").toStdString(), {}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), VorelError::Kind::TransactionFailed);
    EXPECT_FALSE(flatpak_user_apps().contains("org.test.Editor"));
    EXPECT_EQ(remotes(), "");
}

// How a reference's remote is chosen, checked against what `flatpak remotes` shows after the
// install and after the application's removal: as the flatpak command installs the same
// reference.
enum class Address { New, Known };
struct ReferenceCase {
    const char* tag;
    bool key;            // GPGKey= of a signed repository
    const char* name;    // SuggestRemoteName=, empty for none
    Address address;     // a remote the user has at the reference's Url=, or none
    const char* origin;  // the remote the application is installed from
    // `flatpak remotes` after the install and after the removal, "{repo}" the reference's Url=,
    // "{base}" the address of the user's remote when the reference's address is new.
    QStringList installed;
    bool in_catalogue;
    QStringList removed;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.tag;
}

class FlatpakReferenceRemote : public testing::TestWithParam<ReferenceCase> {};

TEST_P(FlatpakReferenceRemote, IsChosenAsFlatpakChoosesIt) {
    const ReferenceCase& c = GetParam();
    TempEnv env;
    const QString dir = build_fixture(env, c.key ? QStringList{"--gpg"} : QStringList{});
    const QString repo = "file://" + dir + "/repo";
    QString base;
    if (c.address == Address::Known) {
        flatpak_ok({"--user", "remote-add", "--no-gpg-verify", "mine", repo});
    } else {
        base = "file://" + repo_without_editor(env, dir + "/repo", "base-repo");
        flatpak_ok({"--user", "remote-add", "--no-gpg-verify", "base", base});
    }
    const auto expand = [&](QStringList lines) {
        for (QString& line : lines)
            line.replace("{repo}", repo).replace("{base}", base);
        lines.sort();
        return lines;
    };
    HttpTestServer server;
    server.route("/editor.flatpakref",
                 ok(editor_reference(repo, c.name, c.key ? dir + "/key.gpg" : QString())));
    FlatpakProvider provider;

    auto r = wait(provider.install_flatpakref_with_progress(
        server.url("/editor.flatpakref").toStdString(), {}));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(flatpak_user_apps().contains(QString("org.test.Editor\t1.0\t") + c.origin))
        << flatpak_user_apps().toStdString();
    EXPECT_EQ(remote_details(), expand(c.installed));
    EXPECT_EQ(in_catalogue(provider, "org.test.Editor"), c.in_catalogue);

    auto removed = wait(provider.remove("org.test.Editor"));
    ASSERT_TRUE(removed.ok()) << removed.error().to_string();
    EXPECT_EQ(remote_details(), expand(c.removed));
}

INSTANTIATE_TEST_SUITE_P(
    References, FlatpakReferenceRemote,
    testing::Values(
        // A named remote is an ordinary one: it stays, and its applications are offered.
        ReferenceCase{"UnsignedNamedNewAddress",
                      false,
                      "vorel-test-ref",
                      Address::New,
                      "vorel-test-ref",
                      {"base {base} no-gpg-verify", "vorel-test-ref {repo} no-gpg-verify"},
                      true,
                      {"base {base} no-gpg-verify", "vorel-test-ref {repo} no-gpg-verify"}},
        ReferenceCase{"SignedNamedNewAddress",
                      true,
                      "vorel-test-ref",
                      Address::New,
                      "vorel-test-ref",
                      {"base {base} no-gpg-verify", "vorel-test-ref {repo}"},
                      true,
                      {"base {base} no-gpg-verify", "vorel-test-ref {repo}"}},
        // Without a name, an origin remote for the one application: not in the catalogue, and
        // gone with the application.
        ReferenceCase{
            "UnsignedUnnamedNewAddress",
            false,
            "",
            Address::New,
            "editor-origin",
            {"base {base} no-gpg-verify", "editor-origin {repo} no-enumerate,no-gpg-verify"},
            false,
            {"base {base} no-gpg-verify"}},
        ReferenceCase{"SignedUnnamedNewAddress",
                      true,
                      "",
                      Address::New,
                      "editor-origin",
                      {"base {base} no-gpg-verify", "editor-origin {repo} no-enumerate"},
                      false,
                      {"base {base} no-gpg-verify"}},
        // The address of a remote the user has: installed from it, nothing added or removed.
        ReferenceCase{"UnsignedUnnamedKnownAddress",
                      false,
                      "",
                      Address::Known,
                      "mine",
                      {"mine {repo} no-gpg-verify"},
                      true,
                      {"mine {repo} no-gpg-verify"}},
        ReferenceCase{"UnsignedNamedKnownAddress",
                      false,
                      "vorel-test-ref",
                      Address::Known,
                      "mine",
                      {"mine {repo} no-gpg-verify"},
                      true,
                      {"mine {repo} no-gpg-verify"}},
        ReferenceCase{"SignedNamedKnownAddress",
                      true,
                      "vorel-test-ref",
                      Address::Known,
                      "mine",
                      {"mine {repo} no-gpg-verify"},
                      true,
                      {"mine {repo} no-gpg-verify"}}),
    [](const testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.tag); });

// References without a name to two new addresses each install from their own repository.
TEST(FlatpakReference, UnnamedReferencesToTwoNewAddressesKeepApart) {
    TempEnv env;
    const QString dir = build_fixture(env);
    const QString first = "file://" + dir + "/repo";
    const QString second = "file://" + env.root() + "/second-repo";
    ASSERT_TRUE(run("cp", {"-a", dir + "/repo", env.root() + "/second-repo"}).ok());
    const QString base = "file://" + repo_without_editor(env, dir + "/repo", "base-repo");
    flatpak_ok({"--user", "remote-add", "--no-gpg-verify", "base", base});
    HttpTestServer server;
    server.route("/editor.flatpakref", ok(editor_reference(first)));
    server.route("/hello.flatpakref", ok(editor_reference(second, {}, {}, "org.test.Hello")));
    FlatpakProvider provider;

    for (const char* path : {"/editor.flatpakref", "/hello.flatpakref"}) {
        auto r =
            wait(provider.install_flatpakref_with_progress(server.url(path).toStdString(), {}));
        ASSERT_TRUE(r.ok()) << path << ": " << r.error().to_string();
    }
    const QString apps = flatpak_user_apps();
    EXPECT_TRUE(apps.contains("org.test.Editor\t1.0\teditor-origin")) << apps.toStdString();
    EXPECT_TRUE(apps.contains("org.test.Hello\t1.0\thello-origin")) << apps.toStdString();
    EXPECT_EQ(remote_details(),
              (QStringList{"base " + base + " no-gpg-verify",
                           "editor-origin " + first + " no-enumerate,no-gpg-verify",
                           "hello-origin " + second + " no-enumerate,no-gpg-verify"}));
}

// A failed install takes back the remote it added, and only that one: a retry starts afresh.
TEST(FlatpakReference, AFailedInstallLeavesNoRemoteItAdded) {
    TempEnv env;
    const QString dir = build_fixture(env);
    const QString signed_dir = build_fixture(env, {"--gpg"}, "signed");
    const QString repo = "file://" + dir + "/repo";
    const QString elsewhere = "file://" + signed_dir + "/repo";
    const struct {
        const char* tag;
        QByteArray reference;
        QStringList before;  // the user's remotes, "name url"
    } cases[] = {
        // The key does not match: the unsigned repository is refused.
        {"named, wrong key", editor_reference(repo, "vorel-test-ref", signed_dir + "/key.gpg"), {}},
        {"named, no such application",
         editor_reference(repo, "vorel-test-ref", {}, "org.test.Missing"),
         {}},
        // No remote of the user's serves the runtime.
        {"unnamed", editor_reference(repo), {}},
        {"named after a remote of the user's",
         editor_reference(repo, "base", {}, "org.test.Missing"),
         {"base " + elsewhere}},
        {"address of a remote of the user's",
         editor_reference(repo, {}, {}, "org.test.Missing"),
         {"mine " + repo}},
    };
    HttpTestServer server;
    FlatpakProvider provider;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        for (const QString& remote : c.before) {
            const QStringList parts = remote.split(' ');
            flatpak_ok({"--user", "remote-add", "--no-gpg-verify", parts[0], parts[1]});
        }
        const QStringList before = remote_details();
        server.route("/ref.flatpakref", ok(c.reference));
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto r = wait(provider.install_flatpakref_with_progress(
                server.url("/ref.flatpakref").toStdString(), {}));
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().kind(), VorelError::Kind::TransactionFailed)
                << r.error().to_string();
            EXPECT_EQ(remote_details(), before);
        }
        EXPECT_EQ(flatpak_user_apps(), "");
        for (const QString& remote : c.before)
            flatpak_ok({"--user", "remote-delete", "--force", remote.split(' ')[0]});
    }
}

// A reference whose remote libflatpak would store only half (its key not importable, its name
// too long for the remote's files) is refused before anything is added where that can be told,
// and what was added is taken back where it cannot: every retry starts afresh, and the same
// reference mended installs.
TEST(FlatpakReference, ARemoteIsNeverLeftHalfAdded) {
    TempEnv env;
    const QString dir = build_fixture(env, {"--gpg"}, "signed");
    const QString repo = "file://" + dir + "/repo";
    const QByteArray good_key = read_file(dir + "/key.gpg").toBase64();
    // A public-key packet header in front of what is no key: only libflatpak can tell.
    const QByteArray broken_key = (QByteArray("\x99\x01\x0d", 3) + QByteArray(300, 'k')).toBase64();
    // Without a name libflatpak adds the remote itself, as the origin of the application.
    const auto reference = [&](const QByteArray& name, const QByteArray& key) {
        QByteArray ref =
            "[Flatpak Ref]\nName=org.test.Editor\nBranch=stable\nUrl=" + repo.toUtf8() +
            "\nIsRuntime=false\nGPGKey=" + key + "\n";
        if (!name.isEmpty())
            ref += "SuggestRemoteName=" + name + "\n";
        return ref;
    };
    const struct {
        const char* tag;
        QByteArray reference;
        VorelError::Kind kind;
        std::string text;  // empty: libflatpak's
    } cases[] = {
        {"key not Base64", reference("named", "not*base64!" + good_key),
         VorelError::Kind::ProviderError, "Provider error: Invalid gpg key"},
        {"key Base64 of text", reference("named", QByteArray(200, 'x').toBase64()),
         VorelError::Kind::ProviderError, "Provider error: Invalid gpg key"},
        // However the key is spelt, it is the key that is checked.
        {"key not Base64, blanks around '='",
         reference("named", "not*base64!" + good_key).replace("GPGKey=", "GPGKey = "),
         VorelError::Kind::ProviderError, "Provider error: Invalid gpg key"},
        {"key Base64 of text, tabs around '='",
         reference("named", QByteArray(200, 'x').toBase64()).replace("GPGKey=", "GPGKey\t=\t"),
         VorelError::Kind::ProviderError, "Provider error: Invalid gpg key"},
        {"key cut short", reference("named", good_key.left(good_key.size() - 3)),
         VorelError::Kind::ProviderError, "Provider error: Invalid gpg key"},
        {"key broken inside", reference("named", broken_key), VorelError::Kind::ProviderError, ""},
        {"unnamed, key Base64 of text", reference({}, QByteArray(200, 'x').toBase64()),
         VorelError::Kind::ProviderError, "Provider error: Invalid gpg key"},
        {"unnamed, key broken inside", reference({}, broken_key),
         VorelError::Kind::TransactionFailed, ""},
        {"name of 300 characters", reference(QByteArray(300, 'n'), good_key),
         VorelError::Kind::ProviderError,
         "Provider error: Invalid remote name: longer than 239 bytes"},
        {"name of 240 characters", reference(QByteArray(240, 'n'), good_key),
         VorelError::Kind::ProviderError,
         "Provider error: Invalid remote name: longer than 239 bytes"},
    };
    HttpTestServer server;
    FlatpakProvider provider;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        server.route("/ref.flatpakref", ok(c.reference));
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto r = wait(provider.install_flatpakref_with_progress(
                server.url("/ref.flatpakref").toStdString(), {}));
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().kind(), c.kind) << r.error().to_string();
            if (!c.text.empty()) {
                EXPECT_EQ(r.error().to_string(), c.text);
            }
            EXPECT_EQ(remote_details(), QStringList());
        }
    }
    EXPECT_EQ(flatpak_user_apps(), "");

    // The longest name that fits, with its key: installed, and the remote can go again.
    const QByteArray longest(239, 'n');
    server.route("/ref.flatpakref", ok(reference(longest, good_key)));
    auto r = wait(
        provider.install_flatpakref_with_progress(server.url("/ref.flatpakref").toStdString(), {}));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Editor\t1.0\t" + longest));
    flatpak_ok({"--user", "uninstall", "-y", "--noninteractive", "org.test.Editor"});
    flatpak_ok({"--user", "remote-delete", "--force", QString::fromLatin1(longest)});
    EXPECT_EQ(remote_details(), QStringList());
}

// The key of a reference is read as a key file is read, as libflatpak and the flatpak command read
// it: blanks or tabs around '=' (and around the key) are no part of it. So a reference whose key
// did not sign its repository installs nothing, whatever the spelling, and the remote it brings
// checks signatures with that key. `flatpak install --from` of the same file is the independent
// check of each outcome.
TEST(FlatpakReference, TheKeyIsReadAsFlatpakReadsIt) {
    TempEnv env;
    const QString signed_dir = build_fixture(env, {"--gpg"}, "signed");
    const QString unsigned_dir = build_fixture(env, {}, "unsigned");
    const QByteArray key = read_file(signed_dir + "/key.gpg").toBase64();
    const QByteArray other_key = unrelated_key(env).toBase64();
    const QString signed_repo = "file://" + signed_dir + "/repo";
    const QString unsigned_repo = "file://" + unsigned_dir + "/repo";
    const auto reference = [](const QString& repo, const QByteArray& key_line) {
        return "[Flatpak Ref]\nTitle=Test Editor\nName=org.test.Editor\nBranch=stable\nUrl=" +
               repo.toUtf8() + "\nIsRuntime=false\nSuggestRemoteName=vorel-test-ref\n" + key_line +
               "\n";
    };
    const struct {
        const char* tag;
        QString repo;
        QByteArray reference;
        bool installs;
    } cases[] = {
        {"blanks around '=', another signer's key", signed_repo,
         reference(signed_repo, "GPGKey = " + other_key), false},
        {"tabs around '=', another signer's key", signed_repo,
         reference(signed_repo, "GPGKey\t=\t" + other_key), false},
        {"blanks around '=', an unsigned repository", unsigned_repo,
         reference(unsigned_repo, "GPGKey = " + key), false},
        {"a blank after '='", signed_repo, reference(signed_repo, "GPGKey= " + key), true},
        {"blanks around '=' and after the key", signed_repo,
         reference(signed_repo, "  GPGKey  =  " + key + "  "), true},
    };
    HttpTestServer server;
    FlatpakProvider provider;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        server.route("/ref.flatpakref", ok(c.reference));
        auto r = wait(provider.install_flatpakref_with_progress(
            server.url("/ref.flatpakref").toStdString(), {}));
        EXPECT_EQ(r.ok(), c.installs) << (r.ok() ? "" : r.error().to_string());
        if (c.installs) {
            EXPECT_TRUE(flatpak_user_apps().contains("org.test.Editor\t1.0\tvorel-test-ref"))
                << flatpak_user_apps().toStdString();
            // No "no-gpg-verify": the remote checks every later update with the key.
            EXPECT_EQ(remote_details().join('|').toStdString(),
                      ("vorel-test-ref " + c.repo).toStdString());
        } else {
            EXPECT_EQ(flatpak_user_apps().toStdString(), "");
            EXPECT_EQ(remote_details().join('|').toStdString(), "");
        }
        clear_user_installation();

        const QString file = env.root() + "/ref.flatpakref";
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.reference);
        out.close();
        const RunResult flatpak =
            run("flatpak", {"--user", "install", "-y", "--noninteractive", "--from", file});
        EXPECT_EQ(flatpak.ok(), c.installs) << flatpak.err.toStdString();
        clear_user_installation();
    }
}

// A reference that the key-file reader refuses, or whose keys it cannot read as text, is refused
// as a whole before anything is added; the same reference mended installs.
TEST(FlatpakReference, AReferenceTheKeyFileReaderRefusesAddsNothing) {
    TempEnv env;
    const QString dir = build_fixture(env, {"--gpg"}, "signed");
    const QByteArray repo = "file://" + QFile::encodeName(dir) + "/repo";
    const QByteArray key = read_file(dir + "/key.gpg").toBase64();
    const QByteArray keys = "Name=org.test.Editor\nBranch=stable\nUrl=" + repo +
                            "\nIsRuntime=false\nGPGKey=" + key + "\n";
    const struct {
        const char* tag;
        QByteArray reference;
    } cases[] = {
        {"keys before the group", "SuggestRemoteName=vorel-test-ref\n[Flatpak Ref]\n" + keys},
        {"a line that is no key",
         "[Flatpak Ref]\nSuggestRemoteName=vorel-test-ref\n" + keys + "<html>\n"},
        {"a remote name that is not UTF-8",
         "[Flatpak Ref]\nSuggestRemoteName=vorel-test-\xff\n" + keys},
        {"a key that is not UTF-8",
         "[Flatpak Ref]\nSuggestRemoteName=vorel-test-ref\n" + keys + "GPGKey=" + key + "\xff\n"},
    };
    HttpTestServer server;
    FlatpakProvider provider;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        server.route("/ref.flatpakref", ok(c.reference));
        auto r = wait(provider.install_flatpakref_with_progress(
            server.url("/ref.flatpakref").toStdString(), {}));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), VorelError::Kind::TransactionFailed);
        EXPECT_EQ(r.error().to_string().rfind("Transaction failed: Invalid .flatpakref: ", 0), 0u)
            << r.error().to_string();
        EXPECT_EQ(remote_details().join('|').toStdString(), "");
        EXPECT_EQ(flatpak_user_apps().toStdString(), "");
    }
    server.route("/ref.flatpakref", ok("[Flatpak Ref]\nSuggestRemoteName=vorel-test-ref\n" + keys));
    auto r = wait(
        provider.install_flatpakref_with_progress(server.url("/ref.flatpakref").toStdString(), {}));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Editor\t1.0\tvorel-test-ref"));
}

TEST(FlatpakReference, AnExistingRemoteOfTheSuggestedNameIsUsedAsItIs) {
    TempEnv env;
    const QString dir = build_fixture(env, {"--flatpakref", "org.test.Editor"});
    flatpak_ok(
        {"--user", "remote-add", "--no-gpg-verify", "vorel-test-ref", "file://" + dir + "/repo"});
    const QString before = read_file(env.flatpak_user_dir() + "/repo/config");
    HttpTestServer server;
    server.route("/editor.flatpakref", ok(read_file(dir + "/org.test.Editor.flatpakref")));
    FlatpakProvider provider;
    auto r = wait(provider.install_flatpakref_with_progress(
        server.url("/editor.flatpakref").toStdString(), {}));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Editor\t1.0\tvorel-test-ref"));
    EXPECT_EQ(read_file(env.flatpak_user_dir() + "/repo/config"), before);
}

// An error page is no key file: refused as libflatpak refuses it.
TEST(FlatpakReference, ErrorPageIsRefusedAsNoReference) {
    TempEnv env;
    HttpTestServer server;  // every path answers 404 "not found"
    FlatpakProvider provider;
    auto r = wait(provider.install_flatpakref_with_progress(
        server.url("/missing.flatpakref").toStdString(), {}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), VorelError::Kind::TransactionFailed);
    EXPECT_EQ(r.error().to_string().rfind("Transaction failed: Invalid .flatpakref: ", 0), 0u)
        << r.error().to_string();
    EXPECT_EQ(server.count("/missing.flatpakref"), 1);
    EXPECT_EQ(remotes(), "");
}

TEST(FlatpakReference, RefusedDownloadsAddNothing) {
    TempEnv env;
    HttpTestServer server;
    server.route("/huge.flatpakref", ok(QByteArray(1024 * 1024 + 1, 'x')));
    server.route("/exact.flatpakref", ok(QByteArray(1024 * 1024, '#')));
    // The full length announced, the connection closed after a few lines.
    HttpResponse cut =
        ok(QByteArray("[Flatpak Ref]\nName=org.test.Editor\n") + QByteArray(4096, '#'));
    cut.cut_after = 20;
    server.route("/cut.flatpakref", cut);
    const QString closed_port = "http://127.0.0.1:1/x.flatpakref";
    const struct {
        std::string url;
        VorelError::Kind kind;
        std::string text;  // empty: any text
    } cases[] = {
        {"file:///etc/passwd", VorelError::Kind::ProviderError,
         "Provider error: Flatpak references are fetched over http or https only"},
        {"ftp://127.0.0.1/x.flatpakref", VorelError::Kind::ProviderError,
         "Provider error: Flatpak references are fetched over http or https only"},
        {"not a url", VorelError::Kind::ProviderError,
         "Provider error: Flatpak references are fetched over http or https only"},
        {server.url("/huge.flatpakref").toStdString(), VorelError::Kind::ProviderError,
         "Provider error: Flatpak reference is larger than 1 MiB"},
        {closed_port.toStdString(), VorelError::Kind::ProviderError, ""},
        {server.url("/cut.flatpakref").toStdString(), VorelError::Kind::ProviderError,
         "Provider error: Connection closed"},
        // 1 MiB exactly is fetched; libflatpak then rejects the content.
        {server.url("/exact.flatpakref").toStdString(), VorelError::Kind::TransactionFailed, ""},
    };
    FlatpakProvider provider;
    for (const auto& c : cases) {
        auto r = wait(provider.install_flatpakref_with_progress(c.url, {}));
        ASSERT_FALSE(r.ok()) << c.url;
        EXPECT_EQ(r.error().kind(), c.kind) << c.url << ": " << r.error().to_string();
        if (!c.text.empty()) {
            EXPECT_EQ(r.error().to_string(), c.text) << c.url;
        }
    }
    EXPECT_EQ(remotes(), "");
}

// A server that accepts the request and then sends nothing holds the download only for the
// stall limit; a slow transfer that keeps sending is not cut, however long it takes in all.
TEST(FlatpakReferenceDownload, StalledTransfersEndSteadyOnesDoNot) {
    TempEnv env;
    HttpTestServer server;
    HttpResponse silent = ok("[Flatpak Ref]\nName=org.test.Editor\n");
    silent.delay_ms = 60000;
    server.route("/silent.flatpakref", silent);
    const QByteArray slow_body = "[Flatpak Ref]\nName=org.test.Editor\n" + QByteArray(3000, '#');
    HttpResponse slow = ok(slow_body);
    slow.bytes_per_second = 2000;  // 1.5 s in all, a slice every 50 ms
    server.route("/slow.flatpakref", slow);
    const std::chrono::milliseconds limit(500);

    QElapsedTimer timer;
    timer.start();
    auto stalled = wait(flatpak::download_reference(server.url("/silent.flatpakref").toStdString(),
                                                    CancelHandle(), limit));
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().kind(), VorelError::Kind::ProviderError);
    EXPECT_NE(stalled.error().to_string().find("stalled"), std::string::npos)
        << stalled.error().to_string();
    EXPECT_LT(timer.elapsed(), 20000);

    auto steady = wait(flatpak::download_reference(server.url("/slow.flatpakref").toStdString(),
                                                   CancelHandle(), limit));
    ASSERT_TRUE(steady.ok()) << steady.error().to_string();
    EXPECT_EQ(steady.value(), slow_body);
}

// Cancelling the transaction stops its reference download at once, before the stall limit and
// whether the download has begun or not.
TEST(FlatpakReferenceDownload, CancelAbortsTheDownload) {
    TempEnv env;
    HttpTestServer server;
    HttpResponse silent = ok("[Flatpak Ref]\nName=org.test.Editor\n");
    silent.delay_ms = 60000;
    server.route("/silent.flatpakref", silent);
    const std::string url = server.url("/silent.flatpakref").toStdString();

    CancelHandle cancel;
    QElapsedTimer timer;
    timer.start();
    Pending<Result<QByteArray>> download(flatpak::download_reference(url, cancel));
    ASSERT_TRUE(spin_until([&] { return server.count("/silent.flatpakref") == 1; }, 20000));
    EXPECT_FALSE(download.done());
    cancel.cancel();
    auto r = download.take();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "Transaction failed: Cancelled");
    EXPECT_LT(timer.elapsed(), 25000);  // well under the 30 s stall limit

    CancelHandle cancelled_before;
    cancelled_before.cancel();
    auto early = wait(flatpak::download_reference(url, cancelled_before));
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().to_string(), "Transaction failed: Cancelled");
    EXPECT_EQ(server.count("/silent.flatpakref"), 1);

    // Through the provider: the install from a reference hands its cancel handle to the download.
    CancelHandle install_cancel;
    FlatpakProvider provider;
    Pending<Result<void>> install(
        provider.install_flatpakref_with_progress(url, {}, install_cancel));
    ASSERT_TRUE(spin_until([&] { return server.count("/silent.flatpakref") == 2; }, 20000));
    install_cancel.cancel();
    ASSERT_TRUE(spin_until([&] { return install.done(); }, 20000));
    auto installed = install.take();
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().to_string(), "Transaction failed: Cancelled");
}
