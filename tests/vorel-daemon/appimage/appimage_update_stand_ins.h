#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/vorel-daemon/appimage/appimage_fixture.h"

namespace vorel::test {

// Recording stand-ins for the two editions of the AppImage update tool in the world's bin
// folder, answering as their documentation says the real ones do. Every call appends "<program>
// <arguments>" to a log. Both answer the check mode ("--check-for-update <path>") with
// `check_exit`. In the update mode the command-line edition, "appimageupdatetool", writes
// `replacement` (when given) over the AppImage when told to overwrite ("-O" or "--overwrite"),
// else beside it under the release's name (kToolReleaseName), the old file untouched; the
// graphical edition, "AppImageUpdate", knows no such option (it ignores it) and always writes
// beside the old file. Both exit with `update_exit`. With a gate, the update mode waits until a
// file exists at the gate's path before it writes anything.
inline constexpr const char* kToolReleaseName = "Release-2.0-x86_64.AppImage";
struct UpdateToolScript {
    int check_exit = 0;
    int update_exit = 0;
    std::filesystem::path replacement;
    enum class Editions { CommandLine, Graphical, Both };
    Editions editions = Editions::CommandLine;
    std::filesystem::path gate = {};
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
    std::optional<std::uint64_t> size = std::nullopt;  // listed as "size" when given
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

// Deletes `file` and has `make` put a new file (or link) at its name, as a user saving a newer
// version there would: the new one is made under spare names until one gets the deleted file's
// inode number (ext4 hands a freed number to the next new file), and that one is moved to the
// name. Whether it got that number; the spares are removed again.
bool replace_by_hand(const std::filesystem::path& file,
                     const std::function<void(const std::filesystem::path&)>& make);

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
