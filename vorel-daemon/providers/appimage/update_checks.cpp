/*
 * Decides whether an installed AppImage has a newer release. When its update information names a
 * GitHub release, that release is fetched and compared. When it has other update information, the
 * update tool's check is run. When it has none, a repository is taken from the record's
 * "GITHUB_REPO=" line, or else searched for by the stem's name and then appended to the record
 * under the stem's lock. Every request that gets no usable answer is reported through `notes`, and
 * every failure counts as no update.
 */
#include "vorel-daemon/providers/appimage/update_checks.h"

#include <QCoroFuture>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "libvorel/atomic_file.h"
#include "vorel-daemon/providers/appimage/github_info.h"
#include "vorel-daemon/providers/appimage/github_releases.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/providers/appimage/release_names.h"
#include "vorel-daemon/providers/appimage/update_tool.h"
#include "vorel-daemon/support/child_run.h"
#include "vorel-daemon/support/lower_case.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers::appimage {

namespace fs = std::filesystem;

namespace {

// Parsing with exceptions off turns a malformed body into a discarded value, which is neither
// object nor array, so the callers' is_object and is_array checks reject it instead of throwing.
nlohmann::json parse_json(const QByteArray& body) {
    return nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
}

// The string at `key` of a JSON object, or nothing.
std::optional<std::string> string_at(const nlohmann::json& object, const char* key) {
    // The "owner" member of a search item may be any JSON value, so anything that is not an object
    // is turned away before it is looked up.
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// The repository search asks for this many candidates and looks at no more.
constexpr std::size_t kSearchCandidates = 5;

// Lower case without blanks, "-", "_" and ".", so "my_tool", "My Tool" and "my.tool" compare
// equal.
std::string normalised(std::string_view name) {
    // For example, "My Tool" becomes "my tool" after lower_case and then "mytool", the same result
    // as "my.tool" or "my_tool".
    std::string out;
    for (char c : lower_case(name)) {
        if (c != '-' && c != '_' && c != '.' && c != ' ' && c != '\t' && c != '\n' && c != '\v' &&
            c != '\f' && c != '\r')
            out += c;
    }
    return out;
}

// Plain ASCII ranges, so no locale setting can widen what passes.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters GitHub allows in an account name: letters, digits and "-". Anything else (a
// line break, a "/", "=") could add a key to the record or change an address.
bool is_github_owner(std::string_view owner) {
    // For example, "my-org" passes, while "a/b" and "" fail.
    return !owner.empty() && std::all_of(owner.begin(), owner.end(),
                                         [](char c) { return is_ascii_alnum(c) || c == '-'; });
}

// The characters GitHub allows in a repository name: letters, digits, "-", "_" and ".", but not
// "." or ".." alone.
bool is_github_repo(std::string_view repo) {
    // For example, "tool.app" and "my_tool" pass, while "..", "a b" and "" fail.
    return !repo.empty() && repo != "." && repo != ".." &&
           std::all_of(repo.begin(), repo.end(), [](char c) {
               return is_ascii_alnum(c) || c == '-' || c == '_' || c == '.';
           });
}

// The file is read on the pool so the coroutine's thread does not block; the result is whatever
// read_text_file_now returns.
QCoro::Task<std::optional<std::string>> read_record(fs::path record_file) {
    auto job = [record_file] { return read_text_file_now(record_file); };
    auto future = pool_run(std::move(job));
    std::optional<std::string> text = co_await future;
    co_return text;
}

}  // namespace

// A missing record and a record without the line both give "", so callers cannot tell the two
// apart.
std::string record_update_info(const std::optional<std::string>& record_text) {
    if (!record_text)
        return {};
    return first_value(*record_text, "UPDATE_INFO=").value_or("");
}

QCoro::Task<bool> check_update_available(std::string update_info,
                                         std::shared_ptr<GitHubClient> client, Package package,
                                         fs::path appimage_path,
                                         std::optional<InstalledRelease> installed,
                                         LookupNotes notes) {
    // Once the update information parses as GitHub information, GitHub alone decides: the tool is
    // not run, even when the request fails.
    if (auto github = parse_github_info(update_info)) {
        auto choice = co_await github_latest_release(client, github->owner, github->repo,
                                                     github->pattern, github->tag);
        note_failure(notes, choice.failure);
        // No chosen release, whether from a failed request or no match, gives false.
        co_return choice.release&& release_is_update(installed, package.version,
                                                     choice.release->tag, choice.release->build);
    }
    // Only exit code 1 means an update is available; a tool that never started, or any other exit
    // code, gives false.
    const ChildOutcome outcome = co_await run_update_check(appimage_path, client->cancel());
    co_return outcome.exited_with(1);
}

QCoro::Task<bool> guess_github_update_available(std::string stem, std::string recorded_version,
                                                fs::path record_file,
                                                std::shared_ptr<GitHubClient> client,
                                                std::shared_ptr<StemLocks> locks,
                                                std::optional<InstalledRelease> installed,
                                                LookupNotes notes) {
    // An update keeps the file name, version and all: the release it installed is in the record.
    std::string current;
    // The stem's version is used only when it parses with a non-empty version and no installed
    // release is recorded; otherwise the recorded version is compared.
    if (auto parsed = parse_stem_name_version(stem);
        parsed && !parsed->second.empty() && !installed)
        current = parsed->second;
    else
        current = recorded_version;
    // With no version to compare, no repository is looked up and no request is made.
    if (current.empty())
        co_return false;
    auto repo = co_await get_github_repo_for_stem(stem, record_file, client, locks, notes);
    if (!repo)
        co_return false;
    auto choice = co_await github_latest_release(client, repo->owner, repo->repo, "*.appimage");
    note_failure(notes, choice.failure);
    co_return choice.release&& release_is_update(installed, current, choice.release->tag,
                                                 choice.release->build);
}

QCoro::Task<std::optional<RepoRef>> get_github_repo_for_stem(std::string stem, fs::path record_file,
                                                             std::shared_ptr<GitHubClient> client,
                                                             std::shared_ptr<StemLocks> locks,
                                                             LookupNotes notes) {
    // A non-empty "GITHUB_REPO=" value is used without searching. For example, "acme/tool" gives
    // {"acme", "tool"}, while "acme", "/tool" or "acme/" give nothing at all and skip the search
    // too.
    if (auto text = co_await read_record(record_file)) {
        const std::string value = first_value(*text, "GITHUB_REPO=").value_or("");
        if (!value.empty()) {
            const auto slash = value.find('/');
            if (slash == std::string::npos || slash == 0 || slash + 1 == value.size())
                co_return std::nullopt;
            co_return RepoRef{value.substr(0, slash), value.substr(slash + 1)};
        }
    }
    const auto parsed = parse_stem_name_version(stem);
    if (!parsed)
        co_return std::nullopt;
    auto found = co_await search_github_appimage_repo(client, parsed->first, notes);
    // A result found after cancellation is still returned, but it is not written to the record.
    if (!found || client->cancel().is_cancelled())
        co_return found;

    const RepoRef match = *found;
    // A repository whose names GitHub would not allow is returned but never written, so it cannot
    // add a line to the record.
    if (!is_github_owner(match.owner) || !is_github_repo(match.repo))
        co_return found;
    // Under the stem's lock, so that the append never interleaves with an integration rewriting
    // the record or a clean-up deleting it: a record that is gone stays gone.
    auto guard = co_await locks->lock(stem);
    // Cancellation is checked again because waiting for the lock may have taken a while.
    if (client->cancel().is_cancelled())
        co_return found;
    // The record is read again under the lock. If it is gone, nothing is written. If a
    // "GITHUB_REPO=" line appeared meanwhile, the line is not added twice. Otherwise the whole
    // file is replaced with the old text plus the new line, with mode 0644.
    auto remember = [record_file, match] {
        auto text = read_text_file_now(record_file);
        if (!text || text->find("GITHUB_REPO=") != std::string::npos)
            return;
        replace_file_contents(record_file,
                              *text + "GITHUB_REPO=" + match.owner + "/" + match.repo + "\n", 0644);
    };
    auto future = pool_run(std::move(remember));
    co_await future;
    co_return found;
}

QCoro::Task<std::optional<RepoRef>> search_github_appimage_repo(
    std::shared_ptr<GitHubClient> client, std::string name, LookupNotes notes) {
    // For example, "vi" is never searched.
    if (name.size() < 3)
        co_return std::nullopt;
    const std::vector<std::string> path = {"search", "repositories"};
    std::vector<std::pair<std::string, std::string>> query;
    query.emplace_back("q", name);
    query.emplace_back("sort", "stars");
    query.emplace_back("order", "desc");
    // Matches kSearchCandidates; the loop below also stops after that many, whatever the page
    // holds.
    query.emplace_back("per_page", "5");
    const QUrl url = client->api_url(path, query);
    const HttpAnswer answer = co_await client->get(url);
    // Only an answered request has a status to log; the failure is noted either way.
    if (!answer.success()) {
        if (answer.answered) {
            log()->debug("GitHub repo search for '{}' returned {}", single_line(name),
                         answer.status_text());
        }
        note_failure(notes, lookup_failure(answer));
        co_return std::nullopt;
    }
    const nlohmann::json body = parse_json(answer.body);
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array()) {
        note_failure(notes, unreadable_answer());
        co_return std::nullopt;
    }
    const std::string wanted = normalised(name);
    const nlohmann::json items = body["items"];
    // The post-increment breaks on the sixth item, so at most five items are examined.
    std::size_t looked_at = 0;
    for (const auto& item : items) {
        if (looked_at++ == kSearchCandidates)
            break;
        std::optional<std::string> repo_name;
        std::optional<std::string> login;
        if (item.is_object()) {
            repo_name = string_at(item, "name");
            if (const auto owner = item.find("owner"); owner != item.end())
                login = string_at(*owner, "login");
        }
        // One malformed item ends the whole search as unreadable instead of being skipped.
        if (!repo_name || !login) {
            note_failure(notes, unreadable_answer());
            co_return std::nullopt;
        }
        const std::string repo = *repo_name;
        const std::string user = *login;
        // A release of the repository taken here is downloaded and run: anyone can create a
        // repository whose name shares letters with an AppImage's, so only the same name counts.
        if (!is_github_owner(user) || !is_github_repo(repo)) {
            log()->debug("GitHub search skipped {}/{} for stem name '{}': not a GitHub name",
                         single_line(user), single_line(repo), single_line(name));
            continue;
        }
        const std::string candidate = normalised(repo);
        // The empty check matters for names made only of separators. For example, "..." passes the
        // length test and normalises to "", as does the allowed repository name "---"; without the
        // check the two would match.
        if (candidate.empty() || candidate != wanted) {
            log()->debug("GitHub search skipped {}/{} for stem name '{}': another name", user, repo,
                         single_line(name));
            continue;
        }

        const std::vector<std::string> release_path = {"repos", user, repo, "releases", "latest"};
        const QUrl release_url = client->api_url(release_path);
        const HttpAnswer release = co_await client->get(release_url);
        // A request without a usable answer ends the search. An unsuccessful answer that
        // lookup_failure does not count as a failure, such as a repository with no latest release,
        // moves on to the next candidate.
        if (auto failure = lookup_failure(release)) {
            note_failure(notes, failure);
            co_return std::nullopt;
        }
        if (!release.success())
            continue;
        const nlohmann::json release_body = parse_json(release.body);
        if (!release_body.is_object() || !release_body.contains("assets") ||
            !release_body["assets"].is_array()) {
            note_failure(notes, unreadable_answer());
            co_return std::nullopt;
        }
        for (const auto& asset : release_body["assets"]) {
            if (!asset.is_object())
                continue;
            const auto asset_name = asset.find("name");
            if (asset_name == asset.end() || !asset_name->is_string())
                continue;
            // The suffix is compared case-insensitively, so "Tool-x86_64.AppImage" matches. The
            // first such asset settles the search for this repository.
            if (lower_case(asset_name->get<std::string>()).ends_with(".appimage")) {
                log()->debug("GitHub search matched {}/{} for stem name '{}'", user, repo,
                             single_line(name));
                co_return RepoRef{user, repo};
            }
        }
    }
    // Reached when none of the examined candidates had a matching name and an AppImage asset.
    co_return std::nullopt;
}

}  // namespace vorel::daemon::providers::appimage
