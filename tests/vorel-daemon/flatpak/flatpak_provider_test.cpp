// The Flatpak provider against real libflatpak, on the fixture repository in a throw-away home and
// system installation; the `flatpak` command checks the outcome independently.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/flatpak/flatpak_env.h"
#include "vorel-daemon/blocking_pool.h"
#include "vorel-daemon/providers/flatpak/flatpak.h"

using vorel::Package;
using vorel::Provider;
using vorel::VorelError;
using vorel::daemon::providers::CancelHandle;
using vorel::daemon::providers::FlatpakProvider;
using namespace vorel::test;

namespace {

// Returns a pointer into list, or nullptr when no id matches; the pointer stays valid only while
// list is unchanged.
const Package* find(const std::vector<Package>& list, const std::string& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Package& p) { return p.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// Sorted so that comparisons do not depend on the order in which the provider returns packages.
std::vector<std::string> ids(const std::vector<Package>& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p.id);
    std::sort(out.begin(), out.end());
    return out;
}

// The catalogue's view of org.test.Hello, with icon, screenshots and remote but no version;
// fetch_all, get_app_info and search results are compared against it.
Package hello_from_catalogue(bool installed) {
    Package p;
    p.id = "org.test.Hello";
    p.name = "Hello";
    p.description = "Says hello from a tiny sandbox";
    p.provider = Provider::Flatpak;
    p.installed = installed;
    p.icon_url = "local:org.test.Hello.png";
    p.remote = "test";
    p.screenshots = {"https://vorel.test/screenshots/hello-1.png",
                     "https://vorel.test/screenshots/hello-2.png"};
    return p;
}

// The fixture as the user remote "test" over file://.
class FlatpakProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = build_fixture(env);
        add_remote("test", "file://" + dir + "/repo");
    }
    TempEnv env;
    QString dir;
    FlatpakProvider provider;
};

}  // namespace

// Checks the catalogue contents, then installs through the flatpak command and checks that
// fetch_all and list_installed pick up a change made outside the provider.
TEST_F(FlatpakProviderTest, QueriesFollowCatalogueAndInstallationState) {
    auto all = wait(provider.fetch_all());
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(ids(all.value()), (std::vector<std::string>{"org.test.Editor", "org.test.Failing",
                                                          "org.test.Hello", "org.test.Player"}));
    ASSERT_NE(find(all.value(), "org.test.Hello"), nullptr);
    EXPECT_EQ(*find(all.value(), "org.test.Hello"), hello_from_catalogue(false));

    auto info = wait(provider.get_app_info("org.test.Hello"));
    ASSERT_TRUE(info.ok());
    ASSERT_TRUE(info.value().has_value());
    EXPECT_EQ(*info.value(), hello_from_catalogue(false));
    // The id differs from a catalogue entry only in case, so the lookup is exact and answers ok
    // with an empty optional rather than an error.
    auto unknown = wait(provider.get_app_info("org.test.hello"));
    ASSERT_TRUE(unknown.ok());
    EXPECT_FALSE(unknown.value().has_value());

    flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Hello"});

    all = wait(provider.fetch_all());
    ASSERT_TRUE(all.ok());
    EXPECT_TRUE(find(all.value(), "org.test.Hello")->installed);
    EXPECT_FALSE(find(all.value(), "org.test.Editor")->installed);
    // Installed state never comes from get_app_info.
    EXPECT_FALSE(wait(provider.get_app_info("org.test.Hello")).value()->installed);

    auto installed = wait(provider.list_installed());
    ASSERT_TRUE(installed.ok());
    ASSERT_EQ(installed.value().size(), 1u);  // the runtime is no application
    // The installed entry carries a version taken from the installation but no icon or
    // screenshots, unlike the catalogue entry.
    Package expected;
    expected.id = "org.test.Hello";
    expected.name = "Hello";
    expected.version = "1.0";
    expected.description = "Says hello from a tiny sandbox";
    expected.installed = true;
    expected.remote = "test";
    EXPECT_EQ(installed.value().front(), expected);

    // The repository still holds only the commit just installed, so no update is offered.
    auto updates = wait(provider.list_updates());
    ASSERT_TRUE(updates.ok());
    EXPECT_TRUE(updates.value().empty());
}

// Hello is installed first so that a search result can be checked to carry installed=true. The
// cases show that matching ignores case but not surrounding blanks: " utility" finds nothing, and
// a category no app registers gives an empty list.
TEST_F(FlatpakProviderTest, CategorySearchMatchesRegisteredCategoriesInAnyCase) {
    flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Hello"});
    const struct {
        const char* key;
        std::vector<std::string> expected;
    } cases[] = {
        {"Utility", {"org.test.Failing", "org.test.Hello"}},
        {"utility", {"org.test.Failing", "org.test.Hello"}},
        {"DEVELOPMENT", {"org.test.Editor"}},
        {"texteditor", {"org.test.Editor"}},
        {"audiovideo", {"org.test.Player"}},
        {"Game", {}},
        {" utility", {}},
    };
    for (const auto& c : cases) {
        auto found = wait(provider.search_category(c.key));
        ASSERT_TRUE(found.ok()) << c.key;
        EXPECT_EQ(ids(found.value()), c.expected) << c.key;
        // Unlike get_app_info, search results report the installed state.
        if (const Package* hello = find(found.value(), "org.test.Hello")) {
            EXPECT_EQ(*hello, hello_from_catalogue(true));
        }
    }
}

// Install, update and remove through the provider, each checked against the flatpak command's own
// listing.
TEST_F(FlatpakProviderTest, InstallUpdateRemoveRoundTrip) {
    ProgressLog install_progress;
    auto installed =
        wait(provider.install_with_progress("org.test.Hello", install_progress.sender()));
    ASSERT_TRUE(installed.ok()) << installed.error().to_string();
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Hello\t1.0\ttest"))
        << flatpak_user_apps().toStdString();
    // The progress channel may close after the install has answered, so the event loop is pumped
    // until it does; every value must be a percentage.
    EXPECT_TRUE(spin_until([&] { return install_progress.closed(); }, 5000));
    for (auto v : install_progress.values())
        EXPECT_LE(v, 100);

    // A second commit: offered as an update, then installed.
    ASSERT_TRUE(make_flatpak_repo(dir, {"--update", "org.test.Hello"}).ok());
    auto updates = wait(provider.list_updates());
    ASSERT_TRUE(updates.ok());
    EXPECT_EQ(ids(updates.value()), std::vector<std::string>{"org.test.Hello"});
    ProgressLog update_progress;
    auto updated = wait(provider.update_with_progress("org.test.Hello", update_progress.sender()));
    ASSERT_TRUE(updated.ok()) << updated.error().to_string();
    EXPECT_TRUE(flatpak_user_apps().contains("org.test.Hello\t2.0\ttest"));
    // front() is used because Hello is the only installed application, now at the second commit's
    // version 2.0.
    EXPECT_EQ(wait(provider.list_installed()).value().front().version, "2.0");
    EXPECT_TRUE(wait(provider.list_updates()).value().empty());

    // After removal, neither the command's listing nor list_installed keeps any trace of Hello.
    auto removed = wait(provider.remove("org.test.Hello"));
    ASSERT_TRUE(removed.ok()) << removed.error().to_string();
    EXPECT_FALSE(flatpak_user_apps().contains("org.test.Hello"));
    EXPECT_TRUE(wait(provider.list_installed()).value().empty());
}

// The pointer-to-member type lets remove and run share one set of assertions. Both must fail with
// the same kind and exact message for an app that is in the catalogue but not installed.
TEST_F(FlatpakProviderTest, OperationsOnAnAppThatIsNotInstalledFail) {
    using Op = QCoro::Task<vorel::Result<void>> (FlatpakProvider::*)(std::string);
    for (Op op : {Op(&FlatpakProvider::remove), Op(&FlatpakProvider::run)}) {
        auto r = wait((provider.*op)("org.test.Editor"));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), VorelError::Kind::TransactionFailed);
        EXPECT_EQ(r.error().to_string(), "Transaction failed: 'org.test.Editor' is not installed");
    }
    // update_with_progress takes a sender, so it is checked separately, with an empty one, and
    // must give the same message.
    auto r = wait(provider.update_with_progress("org.test.Editor", {}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), "Transaction failed: 'org.test.Editor' is not installed");
}

// run answers only after the launched app exits, and an app that fails turns into a
// TransactionFailed error that names it.
TEST_F(FlatpakProviderTest, RunAnswersWhenTheAppExits) {
    flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Hello",
                "org.test.Failing"});
    auto ok = wait(provider.run("org.test.Hello"));
    EXPECT_TRUE(ok.ok()) << ok.error().to_string();
    auto failing = wait(provider.run("org.test.Failing"));
    ASSERT_FALSE(failing.ok());
    EXPECT_EQ(failing.error().to_string(), "Transaction failed: Failed to run org.test.Failing");
}

// The launched application holds no pool thread while it runs; the call answers when it exits.
TEST_F(FlatpakProviderTest, RunHoldsNoThreadWhileTheAppRuns) {
    flatpak_ok({"--user", "install", "-y", "--noninteractive", "test", "org.test.Hello"});
    // The app is kept alive for at least 3 seconds, which the elapsed-time check below relies on.
    env.set("VOREL_FIXTURE_APP_SLEEP", "3");
    // The app also waits for the test to let it go, so it is surely still running when looked at.
    env.set("VOREL_FIXTURE_APP_HOLD", "1");
    // The per-app data folder under the test home, where the app leaves its started and ran
    // markers and looks for release.
    const QString data = env.home() + "/.var/app/org.test.Hello/data";
    QElapsedTimer timer;
    timer.start();
    Pending<vorel::Result<void>> run(provider.run("org.test.Hello"));
    ASSERT_TRUE(spin_until([&] { return QFile::exists(data + "/started"); }, 30000));
    // run must not have answered yet, since the app is still waiting for the release file.
    EXPECT_FALSE(run.done());
    EXPECT_EQ(vorel::daemon::blocking_pool().activeThreadCount(), 0);
    // Creating the empty release file lets the app finish; take() then pumps the event loop until
    // run answers.
    QFile release(data + "/release");
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    release.close();
    auto r = run.take();
    EXPECT_TRUE(r.ok()) << r.error().to_string();
    // At least the 3 seconds of VOREL_FIXTURE_APP_SLEEP, so run really waited for the exit.
    EXPECT_GE(timer.elapsed(), 3000);
    QFile ran(env.home() + "/.var/app/org.test.Hello/data/ran");
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), "1.0\n");
}

TEST_F(FlatpakProviderTest, InstallOfAnIdNoRemoteOffersReportsTheLastAttempt) {
    // Not in the catalogue and no "flathub" remote: nothing to try.
    auto none = wait(provider.install_with_progress("org.test.Nowhere", {}));
    // With nothing to try, the result is a ProviderError rather than TransactionFailed, and the
    // message names the remote the provider falls back to.
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind(), VorelError::Kind::ProviderError);
    EXPECT_EQ(none.error().to_string(), "Provider error: remote 'flathub' not found");

    // With a "flathub" remote every candidate branch is asked; the last failure is reported.
    flatpak_ok({"--user", "remote-add", "--no-gpg-verify", "flathub", "file://" + dir + "/repo"});
    // The "flathub" remote here serves the fixture repository, which lacks the id, so every
    // attempt fails. The payload naming "main" shows the reported error comes from that branch's
    // attempt.
    auto missing = wait(provider.install_with_progress("org.test.Nowhere", {}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), VorelError::Kind::TransactionFailed);
    EXPECT_NE(missing.error().payload().find("main"), std::string::npos)
        << missing.error().payload();
    EXPECT_EQ(flatpak_user_apps(), "");
}

// The fixture is built with --branch beta. The install names no branch and still ends up with
// Editor on beta, as the branch column shows.
TEST(FlatpakProviderBranches, InstallFindsAnAppOnALaterBranch) {
    TempEnv env;
    const QString dir = build_fixture(env, {"--branch", "beta"});
    add_remote("test", "file://" + dir + "/repo");
    FlatpakProvider provider;
    auto r = wait(provider.install_with_progress("org.test.Editor", {}));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(flatpak_ok({"--user", "list", "--app", "--columns=application,branch"})
                    .contains("org.test.Editor\tbeta"));
}

// The remote "sys" exists only in the system installation, so the install, list_installed and
// remove must all follow it there and leave the user installation empty.
TEST(FlatpakProviderInstallations, InstallGoesToTheInstallationThatHasTheRemote) {
    TempEnv env;
    const QString dir = build_fixture(env);
    add_remote("sys", "file://" + dir + "/repo", /*system=*/true);
    FlatpakProvider provider;
    auto r = wait(provider.install_with_progress("org.test.Player", {}));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(flatpak_ok({"--system", "list", "--app", "--columns=application,origin"})
                    .contains("org.test.Player\tsys"));
    EXPECT_EQ(flatpak_user_apps(), "");
    auto installed = wait(provider.list_installed());
    ASSERT_TRUE(installed.ok());
    ASSERT_EQ(ids(installed.value()), std::vector<std::string>{"org.test.Player"});
    EXPECT_EQ(installed.value().front().remote, "sys");
    EXPECT_TRUE(wait(provider.remove("org.test.Player")).ok());
    EXPECT_FALSE(flatpak_ok({"--system", "list", "--app"}).contains("org.test.Player"));
}

TEST(FlatpakProviderHttp, ProgressArrivesFromAnHttpRemote) {
    TempEnv env;
    const QString dir = build_fixture(env, {"--large", "6"});
    HttpTestServer server;
    // A 6 MiB payload at 2 MiB per second keeps the transfer going for about 3 s, long enough for
    // intermediate progress to be reported.
    server.serve_directory("/repo", dir + "/repo", 2 * 1024 * 1024);
    add_remote("test", server.url("/repo"));
    FlatpakProvider provider;
    ProgressLog progress;
    auto r = wait(provider.install_with_progress("org.test.Large", progress.sender()));
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_TRUE(spin_until([&] { return progress.closed(); }, 5000));
    ASSERT_FALSE(progress.values().empty());
    // At least one value strictly between 0 and 100 shows progress arrived during the transfer,
    // not only at its ends.
    EXPECT_TRUE(std::any_of(progress.values().begin(), progress.values().end(),
                            [](auto v) { return v > 0 && v < 100; }));
    for (auto v : progress.values())
        EXPECT_LE(v, 100);
}

// Cancelling stops the transaction itself: the install ends early and leaves nothing installed.
TEST(FlatpakProviderHttp, CancelStopsAnInstallAndLeavesTheAppUninstalled) {
    TempEnv env;
    const QString dir = build_fixture(env, {"--large", "6"});
    HttpTestServer server;
    server.serve_directory("/repo", dir + "/repo", 512 * 1024);  // about 12 s for the payload
    add_remote("test", server.url("/repo"));
    FlatpakProvider provider;
    ProgressLog progress;
    CancelHandle cancel;
    auto task = provider.install_with_progress("org.test.Large", progress.sender(), cancel);
    // Cancelling only after the first progress value ensures the transaction is under way when it
    // is stopped.
    ASSERT_TRUE(spin_until([&] { return !progress.values().empty(); }, 60000)) << "no progress";
    QElapsedTimer timer;
    timer.start();
    cancel.cancel();
    auto r = wait(std::move(task));
    // This is well under the roughly 12 s the throttled payload needs, so cancel ended the
    // transfer instead of waiting it out.
    EXPECT_LT(timer.elapsed(), 8000);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), VorelError::Kind::TransactionFailed);
    EXPECT_FALSE(flatpak_user_apps().contains("org.test.Large"));
    // flatpak info failing shows that no partly installed copy was left behind.
    EXPECT_FALSE(vorel::test::run("flatpak", {"--user", "info", "org.test.Large"}).ok());
}
