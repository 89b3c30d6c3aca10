// The pure pieces of the GitHub update path: asset patterns, names and versions in stems, version
// comparison, the asset chosen from a latest-release answer, the web host of the setting and the
// download's temporary name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vorel-daemon/providers/appimage/github_info.h"
#include "vorel-daemon/providers/appimage/github_releases.h"
#include "vorel-daemon/providers/appimage/lookup_failure.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/providers/appimage/release_names.h"

namespace vorel::test {
namespace {

using namespace daemon::providers::appimage;

// The cases show that '*' matches any run of bytes, even an empty one, and that every other byte
// must match exactly, letter case included. The whole text must also be used up, so "a*" rejects
// "ba" and "tool-*" rejects "tool". In "ab*ba" against "aba" the fixed head and tail need four
// bytes but the text has three. Since glob_matches keeps case, the case-blind asset matching seen
// further down must fold case before it is called.
TEST(AppImageReleaseNames, GlobMatches) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"*.appimage", "tool-1.0-x86_64.appimage", true},
        {"*.appimage", "tool.appimage.zsync", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"ab*ba", "aba", false},  // the last part may not reuse what the first consumed
        {"ab*ba", "abba", true},
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "x", false},
        {"exact", "exact", true},
        {"exact", "Exact", false},  // letter case counts
        {"tool-*", "tool-", true},
        {"tool-*", "tool", false},
        {"**x**", "x", true},
        {"a*", "ba", false},
    };
    // Pattern and text go into the failure message so that one loop can still show which case
    // broke.
    for (const auto& c : cases)
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

// From the cases, the stem is split at '-' and tokens are lower-cased into the name until a token
// stops it. A stopping token is one that looks like a version (a digit and a dot, as "1.2" or
// "1.0RC", but not "2024" or "v1.2"), a machine word such as x86_64, AARCH64, arm64 or i386, or
// "linux". The version is that first version token, kept in its case, and later tokens are
// dropped. If the very first token stops the name, there is no result. Example:
// "Tool-5.2.2-x86_64" gives tokens Tool, 5.2.2 and x86_64, so the result is "tool" and "5.2.2".
TEST(AppImageReleaseNames, StemNameAndVersion) {
    using P = std::pair<std::string, std::string>;
    const struct {
        const char* stem;
        std::optional<P> expected;
    } cases[] = {
        {"Tool-5.2.2-x86_64", P{"tool", "5.2.2"}},
        {"Some-App-x86_64", P{"some-app", ""}},
        {"x86_64-1.2", std::nullopt},
        {"Tool-v1.2-linux", P{"tool-v1.2", ""}},
        {"App-1.2-beta-3.4", P{"app", "1.2"}},
        {"App-2024", P{"app-2024", ""}},
        {"App-1.0RC-AARCH64", P{"app", "1.0RC"}},  // version keeps its case
        {"", P{"", ""}},                           // one empty name token
        {"a--1.0", P{"a-", "1.0"}},                // the empty token belongs to the name
        {"ÉDIT-1.0", P{"édit", "1.0"}},            // Unicode lower case
        {"i386-arm64", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_stem_name_version(c.stem), c.expected) << c.stem;
}

// Leading lower-case 'v's are ignored however many there are ("vv1.0" equals "1.0"), but an
// upper-case 'V' counts. Other letters compare without case ("1.0-RC" equals "v1.0-rc"). Numbers
// are not normalised, so "1.0" and "1.0.0" differ, as do "" and "v1".
TEST(AppImageReleaseNames, VersionsDiffer) {
    const struct {
        const char* a;
        const char* b;
        bool differ;
    } cases[] = {
        {"v1.2.0", "1.2.0", false}, {"vv1.0", "1.0", false}, {"V1.0", "1.0", true},
        {"1.0", "1.0.0", true},     {"", "", false},         {"1.0-RC", "v1.0-rc", false},
        {"", "v1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(versions_differ(c.a, c.b), c.differ) << c.a << " / " << c.b;
}

TEST(AppImageReleaseNames, AssetChosenFromLatestRelease) {
    using R = LatestRelease;
    // Builds a latest-release answer with the fixed tag "v2.0", so every expected release carries
    // that tag.
    const auto release = [](nlohmann::json assets) {
        return nlohmann::json{{"tag_name", "v2.0"}, {"assets", std::move(assets)}};
    };
    // Builds one asset carrying only the two keys that selection needs.
    const auto asset = [](const char* name, const char* url) {
        return nlohmann::json{{"name", name}, {"browser_download_url", url}};
    };
    // Each expected R holds the tag, the download address, the size and the build's id and time
    // stamp. The cases show several rules. The first matching asset wins and names match without
    // case. A size is kept only when it is a non-negative number. An id is kept as decimal text
    // only when it is a non-negative integer, and a time stamp only when it is a string, with any
    // line break made a space. A nameless asset, or a matching asset without an address, ends the
    // search with no release, even when a later asset would do. A bad shape of the answer also
    // gives none.
    const struct {
        const char* what;
        nlohmann::json answer;
        const char* pattern;
        std::optional<R> expected;
    } cases[] = {
        {"second asset after a zsync, any case",
         release({asset("Tool-x86_64.AppImage.zsync", "u1"), asset("TOOL-X86_64.APPIMAGE", "u2")}),
         "tool-*x86_64.appimage", R{"v2.0", "u2", std::nullopt, {}}},
        {"first match wins", release({asset("a.AppImage", "u1"), asset("b.AppImage", "u2")}),
         "*.appimage", R{"v2.0", "u1", std::nullopt, {}}},
        {"the listed size comes along",
         release({nlohmann::json{
             {"name", "a.AppImage"}, {"browser_download_url", "u1"}, {"size", 4096}}}),
         "*.appimage", R{"v2.0", "u1", 4096, {}}},
        {"a size that is no count is none",
         release({nlohmann::json{
             {"name", "a.AppImage"}, {"browser_download_url", "u1"}, {"size", -1}}}),
         "*.appimage", R{"v2.0", "u1", std::nullopt, {}}},
        {"the upload's id and time stamp come along",
         release({nlohmann::json{{"name", "a.AppImage"},
                                 {"browser_download_url", "u1"},
                                 {"id", 4242},
                                 {"updated_at", "2026-12-01T10:00:00Z"}}}),
         "*.appimage", R{"v2.0", "u1", std::nullopt, {"4242", "2026-12-01T10:00:00Z"}}},
        {"an id or time stamp of another type is unknown",
         release({nlohmann::json{{"name", "a.AppImage"},
                                 {"browser_download_url", "u1"},
                                 {"id", "4242"},
                                 {"updated_at", 5}}}),
         "*.appimage", R{"v2.0", "u1", std::nullopt, {}}},
        {"a negative id is unknown, a time stamp stays on one line",
         release({nlohmann::json{{"name", "a.AppImage"},
                                 {"browser_download_url", "u1"},
                                 {"id", -3},
                                 {"updated_at", "2026\nRELEASE=x"}}}),
         "*.appimage", R{"v2.0", "u1", std::nullopt, {"", "2026 RELEASE=x"}}},
        {"empty assets", release(nlohmann::json::array()), "*", std::nullopt},
        {"no asset matches", release({asset("a.zip", "u")}), "*.appimage", std::nullopt},
        {"nameless asset ends the search",
         release({nlohmann::json{{"browser_download_url", "u0"}}, asset("a.AppImage", "u1")}),
         "*.appimage", std::nullopt},
        {"match without an address",
         release({nlohmann::json{{"name", "a.AppImage"}}, asset("b.AppImage", "u")}), "*.appimage",
         std::nullopt},
        {"no tag", nlohmann::json{{"assets", {asset("a.AppImage", "u")}}}, "*.appimage",
         std::nullopt},
        {"tag not a string", nlohmann::json{{"tag_name", 2}, {"assets", nlohmann::json::array()}},
         "*", std::nullopt},
        {"assets not an array", nlohmann::json{{"tag_name", "v"}, {"assets", "x"}}, "*",
         std::nullopt},
        {"not an object", nlohmann::json::array(), "*", std::nullopt},
    };
    // The machine is fixed to x86_64, and no asset name here carries another machine's word, so
    // the machine never changes which asset is chosen. known_arch is dereferenced unchecked
    // because "x86_64" is expected to be known.
    const MachineArch x86_64 = *known_arch("x86_64");
    for (const auto& c : cases)
        EXPECT_EQ(pick_release_asset(c.answer, c.pattern, x86_64).release, c.expected) << c.what;
}

// The cases show the order of preference among matching assets. An asset naming this machine comes
// first, then the first asset naming no machine, and otherwise there is no release.
// only_other_machines is set only when assets match but each one names another machine. arm64
// counts as aarch64, i686 as i386 and armv7l as arm. A word counts only as a whole token between
// '-', '_' or '.', so "alarm" and "farm64" name nothing. An asset naming this machine and another
// one counts as another machine's.
TEST(AppImageReleaseNames, AssetForTheMachine) {
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        const char* machine;
        Names names;  // asset i gets the address "u" followed by i + 1
        const char* pattern;
        const char* chosen;  // none: no release
        bool only_other_machines;
    } cases[] = {
        {"aarch64 listed first", "x86_64",
         Names{"Widget-2-aarch64.AppImage", "Widget-2-x86_64.AppImage"}, "*.appimage", "u2", false},
        {"the same release on aarch64", "aarch64",
         Names{"Widget-2-aarch64.AppImage", "Widget-2-x86_64.AppImage"}, "*.appimage", "u1", false},
        {"arm64 means aarch64", "aarch64",
         Names{"Widget-2-x86_64.AppImage", "Widget-2-arm64.AppImage"}, "*.appimage", "u2", false},
        {"this machine's word before one without", "x86_64",
         Names{"Widget-2.AppImage", "Widget-2-x86_64.AppImage"}, "*.appimage", "u2", false},
        {"without a word when none is this machine's", "x86_64",
         Names{"Widget-2-aarch64.AppImage", "Widget-2-linux.AppImage", "Widget-2.AppImage"},
         "*.appimage", "u2", false},
        {"only other machines", "x86_64",
         Names{"Widget-2-aarch64.AppImage", "Widget-2-armhf.AppImage", "Widget-2-i686.AppImage"},
         "*.appimage", nullptr, true},
        {"i686 is i386's, x86_64 is not", "i386",
         Names{"Widget-2-x86_64.AppImage", "Widget-2-i686.AppImage"}, "*.appimage", "u2", false},
        {"armv7l is arm's, arm64 is not", "arm",
         Names{"Widget-2-arm64.AppImage", "Widget-2-armv7l.AppImage"}, "*.appimage", "u2", false},
        {"any letter case", "x86_64", Names{"WIDGET-AARCH64.APPIMAGE", "WIDGET-X86_64.APPIMAGE"},
         "*.appimage", "u2", false},
        {"words between other separators", "x86_64",
         Names{"widget_2_aarch64.AppImage", "widget.arm.AppImage", "widget_2_x86_64.AppImage"},
         "*.appimage", "u3", false},
        {"a word inside another is none", "x86_64",
         Names{"alarm-clock-2.AppImage", "farm64.AppImage"}, "*.appimage", "u1", false},
        {"a word and another machine's", "x86_64", Names{"Widget-x86_64-arm64.AppImage"},
         "*.appimage", nullptr, true},
        {"assets that do not match do not count", "x86_64",
         Names{"Widget-2-x86_64.zip", "Widget-2-aarch64.AppImage"}, "*.appimage", nullptr, true},
        {"nothing matches", "x86_64", Names{"Widget-2-aarch64.zip"}, "*.appimage", nullptr, false},
        {"a pattern naming another machine", "x86_64",
         Names{"Widget-2-aarch64.AppImage", "Widget-2-x86_64.AppImage"},
         "widget-*-aarch64.appimage", nullptr, true},
    };
    for (const auto& c : cases) {
        nlohmann::json assets = nlohmann::json::array();
        // Asset i gets the address "u" followed by i + 1, so index 0 is "u1", which matches the
        // 1-based "chosen" values.
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            assets.push_back(
                {{"name", c.names[i]}, {"browser_download_url", "u" + std::to_string(i + 1)}});
        }
        const nlohmann::json answer{{"tag_name", "v2"}, {"assets", assets}};
        const ReleaseChoice choice = pick_release_asset(answer, c.pattern, *known_arch(c.machine));
        // Comparing the address, or "none" when there is no release, lets one check cover both
        // outcomes; a null "chosen" maps to "none" as well.
        EXPECT_EQ(choice.release ? choice.release->download_url : "none",
                  c.chosen ? c.chosen : "none")
            << c.what;
        EXPECT_EQ(choice.only_other_machines, c.only_other_machines) << c.what;
    }
}

// web_host_of drops the scheme, any path and a trailing '/', keeps a port, and passes a bare host
// through.
TEST(AppImageReleaseNames, WebHostOfTheSetting) {
    EXPECT_EQ(web_host_of("https://github.com"), "github.com");
    EXPECT_EQ(web_host_of("https://github.com/"), "github.com");
    EXPECT_EQ(web_host_of("http://127.0.0.1:8080/base"), "127.0.0.1:8080");
    EXPECT_EQ(web_host_of("github.example"), "github.example");
    // With the host and port as web_host_of gives them, a zsync address on that host yields owner
    // o, repo r, file stem T (".zsync" dropped) and tag v1.
    EXPECT_EQ(parse_github_info("zsync|http://127.0.0.1:8080/o/r/releases/download/v1/T.zsync",
                                web_host_of("http://127.0.0.1:8080")),
              (GitHubInfo{"o", "r", "T", "v1"}));
}

// The name is the target's file name up to its last dot, then ".download-", 32 characters and
// ".tmp", in the target's directory. "/a/.hidden" keeps nothing before its dot, and "/a/Tool" has
// no dot, so it keeps "Tool". Example: "Tool.download-" has 14 characters, plus 32, plus 4, which
// makes 50.
TEST(AppImageReleaseNames, DownloadTemporaryName) {
    // A name of its own for every download, beside the target.
    const struct {
        const char* target;
        const char* start;
    } cases[] = {
        {"/a/Tool-1.2.AppImage", "Tool-1.2.download-"},
        {"/a/Tool", "Tool.download-"},
        {"/a/.hidden", ".download-"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path first = download_temp_path(c.target);
        EXPECT_EQ(first.parent_path(), "/a") << c.target;
        const std::string name = first.filename().string();
        EXPECT_TRUE(name.starts_with(c.start) && name.ends_with(".tmp") &&
                    name.size() == std::string(c.start).size() + 32 + 4)
            << name;
        // A second call for the same target must give a different name, so two downloads to one
        // target never share a temporary file.
        EXPECT_NE(download_temp_path(c.target), first) << c.target;
        // The form the start-up clean-up knows the daemon's own files by.
        EXPECT_TRUE(is_download_temp_name(name)) << name;
    }
    // The rejected names show that the middle part must be exactly 32 lower-case hexadecimal
    // characters, with ".download-" and a lower-case ".tmp" that ends the name.
    const std::string hex = "0123456789abcdef0123456789abcdef";
    for (const std::string& other : std::vector<std::string>{
             "Tool.download-1234.tmp", "Tool.download-" + hex + ".tmp.part",
             "Tool.download-0123456789ABCDEF0123456789ABCDEF.tmp", "Tool.download-" + hex + "0.tmp",
             "Tool-download-" + hex + ".tmp", "Tool.download-" + hex + ".TMP", "Tool.AppImage"})
        EXPECT_FALSE(is_download_temp_name(other)) << other;
}

// GitHub's refusals as its documentation describes them, with the time it gives for trying
// again; any other refusal with its message; answers that are not refusals are no failure.
TEST(AppImageReleaseNames, RefusalsSayWhenToTryAgain) {
    // A fixed now makes the absolute retry time in the expected texts stable.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    // The reset header value is now plus 90 seconds, written as decimal text, which is why the
    // primary-limit texts say "in 90 seconds".
    const QByteArray reset = QByteArray::number(1800000000 + 90);
    // Every rate-limit failure begins with this text, and is_rate_limited is checked against that
    // prefix below.
    const std::string limited = "GitHub refused the request for now (rate limit); ";
    const QByteArray secondary =
        R"({"message":"You have exceeded a secondary rate limit. Please wait a few minutes )"
        R"(before you try again.","documentation_url":"https://docs.github.com/rest"})";
    // The 300-character message is longer than the cap. The expected text keeps "Validation Failed
    // " (18 characters) plus 182 x's, so 200 characters, then an ellipsis.
    const std::string long_message(300, 'x');
    // The cases show that Retry-After wins over the reset header and that header names match
    // without case. A 403 with requests left is a rate limit only when its message says so. Then,
    // as with a 429 without any time, the text falls back to "a minute at the earliest". Other
    // refusals give the status, the reason and the message, the message only when the body is JSON
    // with one. 404 and 200 are no failure, 5xx is GitHub's side, and no answer reports the
    // transport error. One second is singular.
    const struct {
        const char* what;
        bool answered;
        int status;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::optional<std::string> failure;
    } cases[] = {
        {"primary limit",
         true,
         403,
         {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", reset}},
         "",
         limited + "try again after 2027-01-15 08:01:30 UTC (in 90 seconds)"},
        {"header names in any case",
         true,
         403,
         {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", reset}},
         "",
         limited + "try again after 2027-01-15 08:01:30 UTC (in 90 seconds)"},
        {"secondary limit",
         true,
         429,
         {{"Retry-After", "30"}},
         "",
         limited + "try again in 30 seconds"},
        {"Retry-After before the reset",
         true,
         403,
         {{"Retry-After", "1"}, {"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", reset}},
         "",
         limited + "try again in 1 second"},
        // Told by its message alone; the reset is the primary limit's, not this one's end.
        {"secondary limit with requests left",
         true,
         403,
         {{"x-ratelimit-remaining", "57"}, {"x-ratelimit-reset", reset}},
         secondary,
         limited + "try again in a minute at the earliest"},
        {"secondary limit with requests left and retry-after",
         true,
         403,
         {{"x-ratelimit-remaining", "57"}, {"x-ratelimit-reset", reset}, {"retry-after", "60"}},
         secondary,
         limited + "try again in 60 seconds"},
        {"429 without a time",
         true,
         429,
         {},
         "",
         limited + "try again in a minute at the earliest"},
        {"403 with requests left, another reason",
         true,
         403,
         {{"X-RateLimit-Remaining", "12"}},
         R"({"message":"Repository access blocked"})",
         "GitHub refused the request: 403 Forbidden (Repository access blocked)"},
        {"a refusal without a message", true, 401, {}, "<html>", "GitHub refused the request: 401"},
        {"a message kept to one line and a few words",
         true,
         422,
         {},
         QByteArray::fromStdString(R"({"message":"Validation\nFailed )" + long_message + R"("})"),
         "GitHub refused the request: 422 (Validation Failed " + long_message.substr(0, 182) +
             "…)"},
        {"not found", true, 404, {}, "", std::nullopt},
        {"found", true, 200, {}, "", std::nullopt},
        {"GitHub's side", true, 502, {}, "", "GitHub could not answer: 502 Bad Gateway"},
        {"no answer", false, 0, {}, "", "GitHub could not be asked: Connection refused"},
    };
    for (const auto& c : cases) {
        HttpAnswer answer;
        answer.answered = c.answered;
        answer.status = c.status;
        // Only 502 and 403 get a reason text, which is why the other expected failures show bare
        // status codes.
        answer.reason = c.status == 502 ? "Bad Gateway" : c.status == 403 ? "Forbidden" : "";
        answer.error = c.answered ? "" : "Connection refused";
        answer.headers = c.headers;
        answer.body = c.body;
        EXPECT_EQ(lookup_failure(answer, now), c.failure) << c.what;
        // is_rate_limited must agree with lookup_failure: it is true exactly when the failure text
        // starts with the rate-limit prefix.
        EXPECT_EQ(is_rate_limited(answer), c.failure && c.failure->starts_with(limited)) << c.what;
    }
}

}  // namespace
}  // namespace vorel::test
