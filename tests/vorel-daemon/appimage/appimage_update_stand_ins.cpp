#include "tests/vorel-daemon/appimage/appimage_update_stand_ins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDateTime>
#include <fstream>
#include <nlohmann/json.hpp>

namespace vorel::test {

namespace fs = std::filesystem;

namespace {

std::string tool_script(const AppImageWorld& world, const UpdateToolScript& script,
                        const std::string& program, bool can_overwrite) {
    const fs::path log = world.root() / "appimageupdate.log";
    // The call is logged before any mode is chosen, so check calls and update calls both appear in
    // update_tool_calls.
    std::string text = "#!/bin/sh\necho \"" + program + " $*\" >> '" + log.string() + "'\n";
    // "-j" counts as the check mode too, and the script exits with check_exit before it looks at
    // any overwrite flag.
    text += "if [ \"$1\" = --check-for-update ] || [ \"$1\" = -j ]; then exit " +
            std::to_string(script.check_exit) + "; fi\n";
    text += "overwrite=no\n";
    // The flag is shifted away even by the edition that cannot overwrite, so $1 is the AppImage's
    // path either way; only can_overwrite turns overwrite to yes.
    text += "if [ \"$1\" = -O ] || [ \"$1\" = --overwrite ]; then overwrite=" +
            std::string(can_overwrite ? "yes" : "no") + "; shift; fi\n";
    if (!script.gate.empty()) {
        // The script tries at most 600 times, 0.05 s apart, so it waits about 30 s; after that it
        // goes on as if the gate were there.
        text += "i=0; while [ ! -e '" + script.gate.string() +
                "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n";
    }
    if (!script.replacement.empty()) {
        const std::string from = "'" + script.replacement.string() + "'";
        text += "if [ $overwrite = yes ]; then\n";
        // The copy goes to a ".zs-part" file first and mv -f swaps it in with one rename, so the
        // path never holds a half-written file; any failed step exits 70.
        text += "  cp " + from + " \"$1.zs-part\" && mv -f \"$1.zs-part\" \"$1\" || exit 70\n";
        text += "else\n";
        text += "  cp " + from + " \"$(dirname \"$1\")/" + kToolReleaseName + "\" || exit 70\n";
        text += "fi\n";
    }
    text += "exit " + std::to_string(script.update_exit) + "\n";
    return text;
}

}  // namespace

void write_update_tool(const AppImageWorld& world, const UpdateToolScript& script) {
    using Editions = UpdateToolScript::Editions;
    const struct {
        const char* program;
        bool can_overwrite;
        bool wanted;
    } editions[] = {
        {"appimageupdatetool", true, script.editions != Editions::Graphical},
        {"AppImageUpdate", false, script.editions != Editions::CommandLine},
    };
    for (const auto& edition : editions) {
        const fs::path tool = world.bin() / edition.program;
        // Removing first means an unwanted edition is absent from bin, even if an earlier call
        // wrote it.
        fs::remove(tool);
        if (!edition.wanted)
            continue;
        write_file(tool, tool_script(world, script, edition.program, edition.can_overwrite));
        ::chmod(tool.c_str(), 0755);
    }
}

std::vector<std::string> update_tool_calls(const AppImageWorld& world) {
    std::vector<std::string> out;
    // If no call was ever logged, the file does not open, the loop reads nothing and the result is
    // empty.
    std::ifstream in(world.root() / "appimageupdate.log");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

QByteArray release_body_with(const std::string& tag, const std::vector<ReleaseAsset>& assets) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& asset : assets) {
        nlohmann::json listed = {{"id", asset.id},
                                 {"name", asset.name},
                                 {"browser_download_url", asset.url},
                                 {"updated_at", asset.updated_at}};
        // "size" is listed only when set, so tests can check answers with and without it.
        if (asset.size)
            listed["size"] = *asset.size;
        list.push_back(std::move(listed));
    }
    return QByteArray::fromStdString(nlohmann::json{{"tag_name", tag}, {"assets", list}}.dump());
}

QByteArray release_body(const std::string& tag,
                        const std::vector<std::pair<std::string, std::string>>& assets) {
    std::vector<ReleaseAsset> listed;
    for (const auto& [name, url] : assets)
        listed.push_back({name, url, listed.size() + 1, "2026-01-01T00:00:00Z", std::nullopt});
    return release_body_with(tag, listed);
}

std::string fake_release(AppImageWorld& world, const std::string& name, const std::string& version,
                         const std::string& update_info) {
    std::string entry = "[Desktop Entry]\nName=" + name + "\nX-AppImage-Version=" + version + "\n";
    if (!update_info.empty())
        entry += "X-AppImage-Update-Information=" + update_info + "\n";
    return elf_appimage(
        world.script_for(world.make_tree({{"a.desktop", entry}, {"a.png", "icon"}})));
}

FakeTree named(const std::string& name, const std::string& update_info) {
    std::string entry = "[Desktop Entry]\nName=" + name + "\nX-AppImage-Version=1.0\n";
    if (!update_info.empty())
        entry += "X-AppImage-Update-Information=" + update_info + "\n";
    return {{"a.desktop", entry}, {"a.png", "icon"}};
}

bool replace_by_hand(const fs::path& file, const std::function<void(const fs::path&)>& make) {
    struct stat old {};
    // A missing file only marks the test as failed; the function still runs to its end.
    if (::lstat(file.c_str(), &old) != 0)
        ADD_FAILURE() << "nothing to replace at " << file;
    fs::remove(file);
    std::vector<fs::path> spares;
    bool reused = false;
    // At most 32 spares are made, and the loop stops at the first one that reuses the old inode.
    for (int i = 0; i < 32 && !reused; ++i) {
        const fs::path spare = file.parent_path() / ("by-hand-" + std::to_string(i));
        make(spare);
        struct stat made {};
        // lstat compares the spare itself, so a link made by `make` counts by its own inode, not
        // its target's.
        reused = ::lstat(spare.c_str(), &made) == 0 && made.st_ino == old.st_ino;
        if (reused)
            fs::rename(spare, file);
        else
            spares.push_back(spare);
    }
    for (const auto& spare : spares)
        fs::remove(spare);
    // With no match, `make` writes straight at the name, under a new inode, and the result false
    // tells the caller.
    if (!reused)
        make(file);
    return reused;
}

HttpResponse reply(int status, const QByteArray& body, qint64 cut_after) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.cut_after = cut_after;
    return r;
}

namespace {

// The primary limit's headers as GitHub sends them on every answer (unauthenticated: 60 an
// hour), for a reset an hour ahead.
QList<QPair<QByteArray, QByteArray>> rate_headers(int remaining, qint64 reset) {
    return {{"content-type", "application/json; charset=utf-8"},
            {"x-ratelimit-limit", "60"},
            {"x-ratelimit-remaining", QByteArray::number(remaining)},
            {"x-ratelimit-reset", QByteArray::number(reset)},
            {"x-ratelimit-used", QByteArray::number(60 - remaining)},
            {"x-ratelimit-resource", "core"}};
}

}  // namespace

HttpResponse primary_rate_limit(qint64 reset) {
    HttpResponse r = reply(
        403, R"json({"message":"API rate limit exceeded for 127.0.0.1. (But here's the good )json"
             R"json(news: Authenticated requests get a higher rate limit. Check out the )json"
             R"json(documentation for more details.)","documentation_url":"https://docs.)json"
             R"json(github.com/rest/overview/resources-in-the-rest-api#rate-limiting"})json");
    // With 0 remaining, the used count comes out as 60, the whole hourly limit.
    r.headers = rate_headers(0, reset);
    return r;
}

HttpResponse secondary_rate_limit(std::optional<int> retry_after_s, int status) {
    HttpResponse r =
        reply(status, R"({"message":"You have exceeded a secondary rate limit. Please wait a )"
                      R"(few minutes before you try again. If you reach out to GitHub Support )"
                      R"(for help, please include the request ID 0A1B:2C3D:4E5F:6071:8293A4B5.",)"
                      R"("documentation_url":"https://docs.github.com/free-pro-team@latest/rest/)"
                      R"(overview/rate-limits-for-the-rest-api#about-secondary-rate-limits"})");
    // 57 requests remain, with a reset an hour ahead, so the primary limit is clearly not the
    // cause of this refusal.
    r.headers = rate_headers(57, QDateTime::currentSecsSinceEpoch() + 3600);
    if (retry_after_s)
        r.headers.append({"retry-after", QByteArray::number(*retry_after_s)});
    return r;
}

}  // namespace vorel::test
