// Installing from a Flatpak reference file fetched over loopback HTTP, with real libflatpak.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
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

// Without a key the new remote keeps libflatpak's default, signature checking, and an unsigned
// repository is refused.
TEST(FlatpakReference, UnsignedReferenceToANewAddressFailsClosed) {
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
    // The remote is added under the fallback name and stays.
    EXPECT_TRUE(remotes().contains("flatpakref-remote\tfile://" + dir + "/repo"))
        << remotes().toStdString();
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

TEST(FlatpakReference, ErrorPageIsReadAsAReferenceWithoutKeys) {
    TempEnv env;
    HttpTestServer server;  // every path answers 404 "not found"
    FlatpakProvider provider;
    auto r = wait(provider.install_flatpakref_with_progress(
        server.url("/missing.flatpakref").toStdString(), {}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), VorelError::Kind::TransactionFailed);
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
