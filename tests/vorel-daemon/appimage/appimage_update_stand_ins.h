#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/appimage/appimage_fixture.h"

namespace vorel::test {

// A recording stand-in for the AppImageUpdate tool in the world's bin folder, writing where its
// documentation says the real one does. Every call appends "<arguments>" to a log. The check mode
// ("--check-for-update <path>") exits with `check_exit`. The update mode ("[-O|--overwrite]
// <path>") writes `replacement`, when it is given, beside the AppImage under the release's name
// (kToolReleaseName), the old file untouched, or over the AppImage when told to overwrite, and
// exits with `update_exit`.
inline constexpr const char* kToolReleaseName = "Release-2.0-x86_64.AppImage";
struct UpdateToolScript {
    int check_exit = 0;
    int update_exit = 0;
    std::filesystem::path replacement;
};
void write_update_tool(const AppImageWorld& world, const UpdateToolScript& script);
// The recorded calls, one per line.
std::vector<std::string> update_tool_calls(const AppImageWorld& world);

// One asset of a release answer as GitHub lists it: every upload gets an id of its own and the
// time it was made, so a new build under a tag that moves ("continuous") has new ones.
struct ReleaseAsset {
    std::string name;
    std::string url;
    std::uint64_t id = 0;
    std::string updated_at;
};
QByteArray release_body_with(const std::string& tag, const std::vector<ReleaseAsset>& assets);
// A release answer with a tag and (asset name, download address) pairs, one upload each (ids 1,
// 2, ... in order).
QByteArray release_body(const std::string& tag,
                        const std::vector<std::pair<std::string, std::string>>& assets);

// The bytes of a fake AppImage for this machine (see elf_appimage) whose desktop entry names it
// `name` with version `version` (and update information, when given).
std::string fake_release(AppImageWorld& world, const std::string& name, const std::string& version,
                         const std::string& update_info = "");

// The files of a fake AppImage whose desktop entry names it `name`, version 1.0, with update
// information when given.
FakeTree named(const std::string& name, const std::string& update_info = "");

// A loopback answer with a status and a body, cut off after `cut_after` body bytes when given.
HttpResponse reply(int status, const QByteArray& body, qint64 cut_after = -1);

// GitHub's refusals for its rate limits, as its documentation describes them, with the headers
// every API answer carries. The primary limit: 403, no request remaining, and the time of the
// reset. A secondary limit: 403 (or 429) whose message says so, while requests still remain in
// the primary one, with "retry-after" only when `retry_after_s` is given.
HttpResponse primary_rate_limit(qint64 reset);
HttpResponse secondary_rate_limit(std::optional<int> retry_after_s = std::nullopt,
                                  int status = 403);

}  // namespace vorel::test
