// The GitHub requests and the release download against a loopback server standing in for GitHub:
// the addresses and headers sent, the answers that count as none, the repository search, and a
// download that is refused, answered 404, cut off, stalled or cancelled halfway.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <optional>

#include "libvorel/file_identity.h"
#include "libvorel/http_fetch.h"
#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/appimage/appimage_fixture.h"
#include "tests/vorel-daemon/appimage/appimage_update_stand_ins.h"
#include "tests/vorel-daemon/log_capture.h"
#include "vorel-daemon/providers/appimage/github_releases.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/providers/appimage/update_checks.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using namespace daemon::providers::appimage;
using daemon::providers::CancelHandle;
using daemon::providers::StemLocks;
using vorel::HeldFile;
using vorel::http::kMaxAnswerBytes;

class GitHubRequests : public ::testing::Test {
protected:
    std::shared_ptr<GitHubClient> client(CancelHandle cancel = {}, int timeout_ms = 30000) {
        return std::make_shared<GitHubClient>(std::move(cancel), QUrl(server.base_url()),
                                              timeout_ms);
    }
    std::string url(const std::string& path) const {
        return server.url(QString::fromStdString(path)).toStdString();
    }
    // The installed file as an update holds it from its start.
    std::shared_ptr<const HeldFile> held() const {
        std::error_code ec;
        return std::make_shared<HeldFile>(HeldFile::open(target, ec));
    }
    Result<void> download(const std::string& path, CancelHandle cancel = {}, int timeout_ms = 30000,
                          std::optional<qint64> listed = std::nullopt) {
        return QCoro::waitFor(
            download_github_update(client(cancel, timeout_ms), url(path), target, held(), listed));
    }
    std::string error_of(const Result<void>& r) { return r.ok() ? "ok" : r.error().to_string(); }
    std::optional<RepoRef> repo_for(const std::string& stem, const fs::path& record) {
        return QCoro::waitFor(get_github_repo_for_stem(stem, record, client(), locks));
    }

    AppImageWorld world;
    HttpTestServer server;
    fs::path target = world.appimages() / "Tool-1.0.AppImage";
    // Nothing of a download is left, named or not.
    bool no_temps() const {
        return download_temps(world.appimages()).empty() &&
               unnamed_files(::getpid(), world.appimages()).empty();
    }
    std::shared_ptr<StemLocks> locks = std::make_shared<StemLocks>();
};

TEST_F(GitHubRequests, LatestReleaseAddressHeadersAndAsset) {
    server.route(QStringLiteral("/repos/own er/r/releases/latest"),
                 reply(200, release_body("v2.0", {{"Tool-x86_64.AppImage.zsync", "z"},
                                                  {"Tool-x86_64.AppImage", "https://dl/t"}})));
    auto release =
        QCoro::waitFor(github_latest_release(client(), "own er", "r", "Tool-*x86_64.AppImage"))
            .release;
    ASSERT_TRUE(release);
    EXPECT_EQ(*release,
              (LatestRelease{"v2.0", "https://dl/t", std::nullopt, {"2", "2026-01-01T00:00:00Z"}}));

    // Owner and name are path segments of their own, whatever they hold.
    EXPECT_FALSE(QCoro::waitFor(github_latest_release(client(), "a/../b", "r?x#", "*")).release);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/repos/own%20er/r/releases/latest");
    EXPECT_EQ(requests[1].target, "/repos/a%2F..%2Fb/r%3Fx%23/releases/latest");
    EXPECT_EQ(requests[0].header("User-Agent"), "vorel-daemon/1.0");
    EXPECT_TRUE(requests[0].header("Authorization").isEmpty());
}

TEST_F(GitHubRequests, LatestReleaseFailuresGiveNothing) {
    // Each says why, except an answer that nothing is there, or nothing for this pattern.
    const std::string limited = "GitHub refused the request for now (rate limit); ";
    const struct {
        const char* what;
        HttpResponse response;
        std::optional<std::string> failure;
    } cases[] = {
        {"not found", reply(404, "{}"), std::nullopt},
        {"nothing matches", reply(200, release_body("v1", {{"a.zip", "u"}})), std::nullopt},
        {"secondary rate limit", secondary_rate_limit(),
         limited + "try again in a minute at the earliest"},
        {"secondary rate limit with retry-after", secondary_rate_limit(30),
         limited + "try again in 30 seconds"},
        {"too many", reply(429, release_body("v1", {{"a.AppImage", "u"}})),
         limited + "try again in a minute at the earliest"},
        {"forbidden", reply(403, release_body("v1", {{"a.AppImage", "u"}})),
         "GitHub refused the request: 403 Forbidden"},
        {"not json", reply(200, "<html>"), "GitHub's answer could not be read"},
        {"no tag", reply(200, R"({"assets":[]})"), "GitHub's answer could not be read"},
        {"cut body", reply(200, release_body("v1", {{"a.AppImage", "u"}}), 10),
         "GitHub could not be asked: Connection closed"},
    };
    for (const auto& c : cases) {
        server.route(QStringLiteral("/repos/o/r/releases/latest"), c.response);
        const ReleaseChoice choice =
            QCoro::waitFor(github_latest_release(client(), "o", "r", "*.appimage"));
        EXPECT_FALSE(choice.release) << c.what;
        EXPECT_EQ(choice.failure, c.failure) << c.what;
    }
}

TEST_F(GitHubRequests, RepositorySearch) {
    // The first candidate's release answers 404 and is passed over; names that only contain the
    // searched one, or are contained in it, are never asked about; "my.tool" is the same name.
    server.route(QStringLiteral("/search/repositories"), reply(200, R"({"items":[
                     {"name":"My_Tool","owner":{"login":"first"}},
                     {"name":"other","owner":{"login":"x"}},
                     {"name":"my-tool-fork","owner":{"login":"second"}},
                     {"name":"tool","owner":{"login":"short"}},
                     {"name":"my.tool","owner":{"login":"third"}}]})"));
    server.route(QStringLiteral("/repos/first/My_Tool/releases/latest"), reply(404, "{}"));
    server.route(QStringLiteral("/repos/second/my-tool-fork/releases/latest"),
                 reply(200, release_body("v3", {{"MyTool.AppImage", "u"}})));
    server.route(QStringLiteral("/repos/third/my.tool/releases/latest"),
                 reply(200, release_body("v3", {{"notes.txt", "u"}, {"MyTool.APPIMAGE", "u2"}})));
    LogCapture log("vorel_daemon::providers::appimage");
    auto found = QCoro::waitFor(search_github_appimage_repo(client(), "my-tool"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (RepoRef{"third", "my.tool"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].target,
              "/search/repositories?q=my-tool&sort=stars&order=desc&per_page=5");
    EXPECT_EQ(requests[1].target, "/repos/first/My_Tool/releases/latest");
    EXPECT_EQ(requests[2].target, "/repos/third/my.tool/releases/latest");
    for (const auto& r : requests)
        EXPECT_EQ(r.header("User-Agent"), "vorel-daemon/1.0");
    EXPECT_EQ(log.lines_with("skipped").size(), 3u);
    EXPECT_EQ(log.lines_with("skipped second/my-tool-fork for stem name 'my-tool'").size(), 1u);
    EXPECT_EQ(log.lines_with("GitHub search matched third/my.tool for stem name 'my-tool'").size(),
              1u);

    // The query is one value, whatever characters the name holds; short names are not searched.
    server.route(QStringLiteral("/search/repositories"), reply(200, R"({"items":[]})"));
    EXPECT_FALSE(QCoro::waitFor(search_github_appimage_repo(client(), "c++ & a=b")));
    EXPECT_EQ(server.requests().back().target,
              "/search/repositories?q=c%2B%2B%20%26%20a%3Db&sort=stars&order=desc&per_page=5");
    const auto before = server.requests().size();
    EXPECT_FALSE(QCoro::waitFor(search_github_appimage_repo(client(), "ab")));
    EXPECT_EQ(server.requests().size(), before);
}

// A search that could not be made says why and ends there: a rate limit or other refusal of the
// search or of a candidate's release, an answer that is not GitHub's. A candidate without a
// release (404) is passed over for the next one.
TEST_F(GitHubRequests, SearchThatCouldNotBeMadeSaysWhy) {
    const QByteArray two_candidates = R"({"items":[{"name":"tool","owner":{"login":"first"}},)"
                                      R"({"name":"tool","owner":{"login":"second"}}]})";
    const std::string limited = "GitHub refused the request for now (rate limit); ";
    const std::string unreadable = "GitHub's answer could not be read";
    const struct {
        const char* what;
        HttpResponse search;
        HttpResponse first_release;
        std::optional<std::string> why;
        int requests;
        bool found;  // the second candidate
    } cases[] = {
        {"search rate limited", secondary_rate_limit(), reply(404, "{}"),
         limited + "try again in a minute at the earliest", 1, false},
        {"search refused", reply(403, R"({"message":"Resource not accessible by integration"})"),
         reply(404, "{}"),
         "GitHub refused the request: 403 Forbidden (Resource not accessible by integration)", 1,
         false},
        {"search answer not GitHub's", reply(200, "<html>"), reply(404, "{}"), unreadable, 1,
         false},
        {"a candidate without its owner", reply(200, R"({"items":[{"name":"tool"}]})"),
         reply(404, "{}"), unreadable, 1, false},
        {"candidate's release rate limited", reply(200, two_candidates), secondary_rate_limit(30),
         limited + "try again in 30 seconds", 2, false},
        {"candidate's release refused", reply(200, two_candidates),
         reply(403, R"({"message":"Repository access blocked"})"),
         "GitHub refused the request: 403 Forbidden (Repository access blocked)", 2, false},
        {"candidate's release not GitHub's", reply(200, two_candidates), reply(200, "[]"),
         unreadable, 2, false},
        {"candidate without a release", reply(200, two_candidates), reply(404, "{}"), std::nullopt,
         3, true},
    };
    server.route(QStringLiteral("/repos/second/tool/releases/latest"),
                 reply(200, release_body("v2", {{"Tool.AppImage", "u"}})));
    for (const auto& c : cases) {
        server.route(QStringLiteral("/search/repositories"), c.search);
        server.route(QStringLiteral("/repos/first/tool/releases/latest"), c.first_release);
        const auto before = server.requests().size();
        auto notes = std::make_shared<LookupNote>();
        const auto found = QCoro::waitFor(search_github_appimage_repo(client(), "tool", notes));
        EXPECT_EQ(found, c.found ? std::optional<RepoRef>(RepoRef{"second", "tool"}) : std::nullopt)
            << c.what;
        EXPECT_EQ(notes->why, c.why) << c.what;
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.what;
    }
}

// A release asset found by the search is downloaded and run: only a repository of the same name
// is taken, never one that merely shares letters with it, one whose names GitHub would not allow,
// or one beyond the five most starred.
TEST_F(GitHubRequests, SearchTakesOnlyARepositoryOfTheSameName) {
    const auto item = [](const std::string& owner, const std::string& name) {
        return nlohmann::json{{"name", name}, {"owner", {{"login", owner}}}};
    };
    const struct {
        const char* what;
        std::string name;
        std::vector<nlohmann::json> items;
    } cases[] = {
        {"a one-letter repository inside the name", "krita", {item("anyone", "a")}},
        {"the name inside a longer one", "krita", {item("anyone", "krita-appimage-builds")}},
        {"a blank or dot in the owner", "krita", {item("any one", "krita"), item("a.b", "krita")}},
        {"a line break in the owner", "krita", {item("kde\nPATH=/x", "krita")}},
        {"a slash or other sign in the name",
         "krita",
         {item("kde", "krita/../x"), item("kde", "krita!"), item("kde", "krita\t")}},
        {"dots only", "...", {item("kde", "."), item("kde", ".."), item("kde", "...")}},
        {"the sixth candidate",
         "krita",
         {item("a", "x1"), item("a", "x2"), item("a", "x3"), item("a", "x4"), item("a", "x5"),
          item("kde", "krita")}},
    };
    for (const auto& c : cases) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& i : c.items)
            items.push_back(i);
        server.route(
            QStringLiteral("/search/repositories"),
            reply(200, QByteArray::fromStdString(nlohmann::json{{"items", items}}.dump())));
        const auto before = server.requests().size();
        EXPECT_FALSE(QCoro::waitFor(search_github_appimage_repo(client(), c.name))) << c.what;
        EXPECT_EQ(server.requests().size(), before + 1) << c.what;  // no release asked for
    }

    // A name that differs only in letter case, blanks, "-", "_" and "." is the same name.
    server.route(QStringLiteral("/search/repositories"),
                 reply(200, R"({"items":[{"name":"Kri_ta.","owner":{"login":"K-D-E"}}]})"));
    server.route(QStringLiteral("/repos/K-D-E/Kri_ta./releases/latest"),
                 reply(200, release_body("v5", {{"krita.AppImage", "u"}})));
    EXPECT_EQ(QCoro::waitFor(search_github_appimage_repo(client(), "kri ta")),
              (RepoRef{"K-D-E", "Kri_ta."}));
}

TEST_F(GitHubRequests, RepositoryOfTheRecordOrRemembered) {
    const fs::path record = world.data() / "Tool-1.0.info";
    // A usable line: no request.
    write_file(record, "STEM=Tool-1.0\nGITHUB_REPO=own/re/po\n");
    EXPECT_EQ(repo_for("Tool-1.0", record), (RepoRef{"own", "re/po"}));
    // A broken line: no search either.
    write_file(record, "STEM=Tool-1.0\nGITHUB_REPO=own/\n");
    EXPECT_FALSE(repo_for("Tool-1.0", record));
    EXPECT_TRUE(server.requests().isEmpty());

    server.route(QStringLiteral("/search/repositories"),
                 reply(200, R"({"items":[{"name":"tool","owner":{"login":"tools"}}]})"));
    server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                 reply(200, release_body("v2", {{"Tool.AppImage", "u"}})));
    write_file(record, "STEM=Tool-1.0\r\n");
    EXPECT_EQ(repo_for("Tool-1.0", record), (RepoRef{"tools", "tool"}));
    EXPECT_EQ(read_file(record), "STEM=Tool-1.0\r\nGITHUB_REPO=tools/tool\n");
    // An empty line searches, but the match is not appended again.
    write_file(record, "GITHUB_REPO=\n");
    EXPECT_TRUE(repo_for("Tool-1.0", record));
    EXPECT_EQ(read_file(record), "GITHUB_REPO=\n");

    // An owner that is no GitHub name never reaches the record, where it would add keys.
    server.route(QStringLiteral("/search/repositories"),
                 reply(200, R"({"items":[{"name":"tool","owner":{"login":"x\nPATH=/etc"}}]})"));
    server.route(QStringLiteral("/repos/x\nPATH=/etc/tool/releases/latest"),
                 reply(200, release_body("v2", {{"Tool.AppImage", "u"}})));
    write_file(record, "STEM=Tool-1.0\n");
    EXPECT_FALSE(repo_for("Tool-1.0", record));
    EXPECT_EQ(read_file(record), "STEM=Tool-1.0\n");
}

// The record is edited under its stem's lock, so that a clean-up holding the lock (which deletes
// the record) is never undone by the append.
TEST_F(GitHubRequests, RememberingWaitsForTheStemAndNeverBringsBackARecord) {
    const fs::path record = world.data() / "Tool-1.0.info";
    write_file(record, "STEM=Tool-1.0\n");
    server.route(QStringLiteral("/search/repositories"),
                 reply(200, R"({"items":[{"name":"tool","owner":{"login":"tools"}}]})"));
    server.route(QStringLiteral("/repos/tools/tool/releases/latest"),
                 reply(200, release_body("v2", {{"Tool.AppImage", "u"}})));

    auto guard = std::make_unique<StemLocks::Guard>(QCoro::waitFor(locks->lock("Tool-1.0")));
    auto task = get_github_repo_for_stem("Tool-1.0", record, client(), locks);
    const auto run_events_for = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Both requests are answered; the append has nothing left to wait for but the lock.
    QElapsedTimer waited;
    waited.start();
    while (server.count(QStringLiteral("/repos/tools/tool/releases/latest")) == 0 &&
           waited.elapsed() < 10000)
        run_events_for(10);
    ASSERT_EQ(server.count(QStringLiteral("/repos/tools/tool/releases/latest")), 1);
    run_events_for(500);
    EXPECT_EQ(read_file(record), "STEM=Tool-1.0\n");

    // The holder deletes the record (a clean-up) and lets go.
    fs::remove(record);
    guard.reset();
    EXPECT_EQ(QCoro::waitFor(std::move(task)), (RepoRef{"tools", "tool"}));
    EXPECT_FALSE(fs::exists(record));
}

TEST_F(GitHubRequests, StatusWithoutReasonPhraseIsNamedInFull) {
    HttpResponse bare = reply(503, "{}");
    bare.without_reason = true;
    server.route(QStringLiteral("/search/repositories"), bare);
    LogCapture log("vorel_daemon::providers::appimage");
    EXPECT_FALSE(QCoro::waitFor(search_github_appimage_repo(client(), "tool\x1b[2J")));
    EXPECT_EQ(log.lines_with("GitHub repo search for"),
              std::vector<std::string>{
                  "GitHub repo search for 'tool [2J' returned 503 Service Unavailable"});
}

// However large the answer, at most a few MiB of it are held: announced or not, a larger one is
// given up with a clear error, and the checks take it as no answer.
TEST_F(GitHubRequests, AnswersAreCapped) {
    const QByteArray huge =
        release_body("v2", {{"Tool.AppImage", "u"}}) + QByteArray(kMaxAnswerBytes, ' ');
    for (bool announced : {true, false}) {
        HttpResponse big = reply(200, huge);
        big.without_length = !announced;
        server.route(QStringLiteral("/repos/o/r/releases/latest"), big);
        const HttpAnswer answer = QCoro::waitFor(
            client()->get(client()->api_url({"repos", "o", "r", "releases", "latest"})));
        EXPECT_FALSE(answer.answered) << announced;
        EXPECT_EQ(answer.error, "the answer is larger than 4 MiB") << announced;
        EXPECT_LE(answer.body.size(), kMaxAnswerBytes) << announced;
        EXPECT_FALSE(
            QCoro::waitFor(github_latest_release(client(), "o", "r", "*.appimage")).release)
            << announced;
    }
    // Just within the limit is an answer.
    HttpResponse fits = reply(200, huge.left(kMaxAnswerBytes));
    fits.without_length = true;
    server.route(QStringLiteral("/repos/o/r/releases/latest"), fits);
    EXPECT_TRUE(QCoro::waitFor(github_latest_release(client(), "o", "r", "*.appimage")).release);
}

TEST_F(GitHubRequests, DownloadReplacesTheFileOnlyWhenWhole) {
    write_file(target, "old");
    const QByteArray body =
        QByteArray::fromStdString(elf_appimage("exit 0\n")) + QByteArray(300 * 1024, 'n');
    server.route(QStringLiteral("/dl/ok"), reply(200, body));
    ASSERT_TRUE(download("/dl/ok").ok());
    EXPECT_EQ(read_file(target), body.toStdString());
    EXPECT_TRUE(no_temps());
    EXPECT_EQ(server.requests().back().header("User-Agent"), "vorel-daemon/1.0");
    // 0666 less the umask: the integration makes it executable later.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);

    write_file(target, "old");
    server.route(QStringLiteral("/dl/missing"), reply(404, "gone"));
    EXPECT_EQ(error_of(download("/dl/missing")), "Provider error: Download HTTP 404 Not Found");
    EXPECT_TRUE(no_temps());
    EXPECT_EQ(read_file(target), "old");
    // Over HTTP/2 no reason phrase arrives: the code's standard phrase stands in.
    HttpResponse bare = reply(404, "gone");
    bare.without_reason = true;
    server.route(QStringLiteral("/dl/bare"), bare);
    EXPECT_EQ(error_of(download("/dl/bare")), "Provider error: Download HTTP 404 Not Found");

    server.route(QStringLiteral("/dl/cut"), reply(200, body, 100 * 1024));
    EXPECT_EQ(error_of(download("/dl/cut")),
              "Provider error: Download incomplete: " + std::to_string(100 * 1024) + " of " +
                  std::to_string(body.size()) + " bytes");
    EXPECT_EQ(read_file(target), "old");

    HttpResponse stalled = reply(200, body);
    stalled.delay_ms = 5000;
    server.route(QStringLiteral("/dl/stalled"), stalled);
    EXPECT_EQ(error_of(download("/dl/stalled", {}, 300)),
              "Provider error: Download stalled: nothing received for 300 ms");
    EXPECT_EQ(read_file(target), "old");
}

// A server or proxy that closes early sends the first part of the file only, a runnable start
// of it included: where the release lists the asset's size, or the answer its length, a body of
// another length is a failed download, and the installed file stays.
TEST_F(GitHubRequests, ACutDownloadIsNeverInstalled) {
    const QByteArray body =
        QByteArray::fromStdString(elf_appimage("exit 0\n")) + QByteArray(300 * 1024, 'n');
    const qint64 whole = body.size();
    const qint64 part = whole - 1000;
    const std::string of_whole = " of " + std::to_string(whole) + " bytes";
    HttpResponse closes_early = reply(200, body, part);
    closes_early.without_length = true;
    const struct {
        const char* what;
        HttpResponse response;
        std::optional<qint64> listed;
        std::string error;
    } cases[] = {
        {"closed early without a length", closes_early, whole,
         "Download incomplete: " + std::to_string(part) + of_whole},
        {"an honest shorter length", reply(200, body.left(part)), whole,
         "Download incomplete: " + std::to_string(part) + of_whole},
        {"shorter than its length, no size listed", reply(200, body, part), std::nullopt,
         "Download incomplete: " + std::to_string(part) + of_whole},
        {"shorter than its length and the size listed", reply(200, body, part), whole,
         "Download incomplete: " + std::to_string(part) + of_whole},
    };
    for (const auto& c : cases) {
        write_file(target, "old");
        server.route(QStringLiteral("/dl/part"), c.response);
        EXPECT_EQ(error_of(download("/dl/part", {}, 30000, c.listed)), "Provider error: " + c.error)
            << c.what;
        EXPECT_EQ(read_file(target), "old") << c.what;
        EXPECT_TRUE(no_temps()) << c.what;
    }
    // Whole, as listed: installed.
    HttpResponse whole_body = closes_early;
    whole_body.cut_after = -1;
    server.route(QStringLiteral("/dl/whole"), whole_body);
    EXPECT_EQ(error_of(download("/dl/whole", {}, 30000, whole)), "ok");
    EXPECT_EQ(read_file(target), body.toStdString());
}

// GitHub answers every release asset with a redirect to its file storage: each kind of redirect
// leads the download to the file, under the same address rule.
TEST_F(GitHubRequests, DownloadFollowsTheAssetRedirect) {
    const QByteArray body = QByteArray::fromStdString(elf_appimage("exit 0\n"));
    server.route(QStringLiteral("/storage/asset-1"), reply(200, body));
    for (int status : {301, 302, 303, 307, 308}) {
        write_file(target, "old");
        server.route(QStringLiteral("/o/r/releases/download/v2/Tool.AppImage"),
                     HttpResponse::redirect(status, server.url("/storage/asset-1?sig=x")));
        EXPECT_EQ(error_of(download("/o/r/releases/download/v2/Tool.AppImage")), "ok") << status;
        EXPECT_EQ(read_file(target), body.toStdString()) << status;
        EXPECT_TRUE(no_temps()) << status;
    }
    EXPECT_EQ(server.count("/storage/asset-1"), 5);
}

// A download ends by itself however the server misbehaves, says which limit ended it, leaves the
// installed file as it was and holds no connection afterwards.
TEST_F(GitHubRequests, DownloadLimits) {
    qputenv("VOREL_DOWNLOAD_MIN_RATE", "1024");
    qputenv("VOREL_DOWNLOAD_RATE_WINDOW", "0.5");
    const QByteArray body = QByteArray::fromStdString(elf_appimage("exit 0\n"));
    HttpResponse trickle = reply(200, body);
    trickle.trickle_ms = 20;
    trickle.without_length = true;
    server.route(QStringLiteral("/dl/trickle"), trickle);
    HttpResponse endless = reply(200, QByteArray(64 * 1024, 'e'));
    endless.without_length = true;
    server.route(QStringLiteral("/dl/big"), endless);
    HttpResponse flood;
    flood.flood = HttpResponse::Flood::HeaderLines;
    server.route(QStringLiteral("/dl/flood"), flood);
    HttpResponse quiet = reply(200, body);
    quiet.stall_after = 10;
    server.route(QStringLiteral("/dl/quiet"), quiet);

    const struct {
        const char* path;
        std::optional<qint64> listed;
        std::string error;
    } cases[] = {
        {"/dl/trickle", std::nullopt, "Download too slow: less than 1 KiB/s over 500 ms"},
        {"/dl/big", 1000,
         "Download is larger than the release lists: the answer is larger than 1000 bytes"},
        {"/dl/flood", std::nullopt,
         "Download request failed: the answer's header is larger than 64 KiB"},
        {"/dl/quiet", std::nullopt, "Download stalled: nothing received for 300 ms"},
    };
    for (const auto& c : cases) {
        write_file(target, "old");
        const auto r = download(c.path, {}, 300, c.listed);
        EXPECT_EQ(error_of(r), "Provider error: " + c.error) << c.path;
        EXPECT_EQ(read_file(target), "old") << c.path;
        QElapsedTimer waited;
        waited.start();
        while (server.open_connections() > 0 && waited.elapsed() < 10000)
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
        EXPECT_EQ(server.open_connections(), 0) << c.path;
    }
    qunsetenv("VOREL_DOWNLOAD_MIN_RATE");
    qunsetenv("VOREL_DOWNLOAD_RATE_WINDOW");
}

// An API request to a server that never stops trickling ends with the overall limit, named.
TEST_F(GitHubRequests, ApiRequestsEndInBoundedTime) {
    qputenv("VOREL_HTTP_TIMEOUT", "0.3");
    HttpResponse trickle = reply(200, "{");
    trickle.trickle_ms = 20;
    trickle.without_length = true;
    server.route(QStringLiteral("/repos/o/r/releases/latest"), trickle);
    const HttpAnswer answer =
        QCoro::waitFor(client()->get(client()->api_url({"repos", "o", "r", "releases", "latest"})));
    qunsetenv("VOREL_HTTP_TIMEOUT");
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.error, "no complete answer within 300 ms");
}

TEST_F(GitHubRequests, DownloadOpensNothingThatLiesInTheFolderAlready) {
    // Whatever lies at the name earlier downloads used, or at any other name: a link to a private
    // file of the user's, a hard link to it, a FIFO that nobody reads.
    const fs::path secret = world.home() / "secret";
    write_file(secret, "private");
    fs::permissions(secret, fs::perms(0600));
    const fs::path old_name = world.appimages() / "Tool-1.0.download.tmp";
    const QByteArray body = QByteArray::fromStdString(elf_appimage("exit 0\n"));
    server.route(QStringLiteral("/dl/ok"), reply(200, body));
    enum class Kind { Symlink, HardLink, Fifo };
    for (const Kind kind : {Kind::Symlink, Kind::HardLink, Kind::Fifo}) {
        SCOPED_TRACE(static_cast<int>(kind));
        write_file(target, "old");
        fs::remove(old_name);
        if (kind == Kind::Symlink)
            fs::create_symlink(secret, old_name);
        else if (kind == Kind::HardLink)
            fs::create_hard_link(secret, old_name);
        else
            ASSERT_EQ(::mkfifo(old_name.c_str(), 0600), 0);
        ASSERT_EQ(error_of(download("/dl/ok")), "ok");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(read_file(target), body.toStdString());
        EXPECT_TRUE(fs::exists(fs::symlink_status(old_name))) << "left as it was";
        EXPECT_EQ(read_file(secret), "private");
        EXPECT_EQ(fs::status(secret).permissions(), fs::perms(0600));
        EXPECT_TRUE(no_temps());
    }
}

TEST_F(GitHubRequests, DownloadThatCannotRunHereLeavesTheInstalledFile) {
    if (this_machine().name != "x86_64")
        GTEST_SKIP() << "the texts name an x86-64 machine";
    const std::string runnable = elf_appimage("exit 0\n");
    const struct {
        const char* what;
        std::string body;
        const char* why;
    } cases[] = {
        {"built for AArch64", with_elf_machine(runnable, 183), "it is built for aarch64"},
        {"a shell script", "#!/bin/sh\nexit 0\n", "it is not an ELF executable"},
        {"an error page", "<html>rate limited</html>", "it is not an ELF executable"},
        {"the start of a header only", runnable.substr(0, 40), "it is not an ELF executable"},
    };
    for (const auto& c : cases) {
        write_file(target, "old");
        server.route(QStringLiteral("/dl/file"), reply(200, QByteArray::fromStdString(c.body)));
        EXPECT_EQ(error_of(download("/dl/file")),
                  std::string("Provider error: Downloaded update does not run on this machine "
                              "(x86_64): ") +
                      c.why)
            << c.what;
        EXPECT_EQ(read_file(target), "old") << c.what;
        EXPECT_TRUE(no_temps()) << c.what;
    }
}

TEST_F(GitHubRequests, DownloadOnlyOverHttps) {
    write_file(target, "old");
    for (const char* address : {"http://example.org/x.AppImage", "file:///etc/passwd", "data:,abc",
                                "ftp://127.0.0.1/x"}) {
        auto r = QCoro::waitFor(download_github_update(client(), address, target, held()));
        EXPECT_EQ(error_of(r),
                  "Provider error: Download request failed: only https addresses are fetched")
            << address;
    }
    // A redirect may not lead to a plain http address elsewhere either.
    HttpResponse redirect = reply(302, "");
    redirect.headers = {{"Location", "http://example.org/x.AppImage"}};
    server.route(QStringLiteral("/dl/redirect"), redirect);
    EXPECT_FALSE(download("/dl/redirect").ok());
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(server.requests().size() == 1);
}

TEST_F(GitHubRequests, CancelledDownloadStopsAndRemovesItsFile) {
    write_file(target, "old");
    HttpResponse slow = reply(200, QByteArray(400 * 1024, 's'));
    slow.bytes_per_second = 40 * 1024;  // ten seconds
    server.route(QStringLiteral("/dl/slow"), slow);
    CancelHandle cancel;
    // Cancel once part of the file has arrived.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto written = unnamed_files(::getpid(), world.appimages());
        if (!written.empty() && written.front() > 0)
            cancel.cancel();
    });
    poll.start(20);
    EXPECT_EQ(error_of(download("/dl/slow", cancel)), "Provider error: Cancelled");
    EXPECT_TRUE(no_temps());
    EXPECT_EQ(read_file(target), "old");
}

}  // namespace
}  // namespace vorel::test
