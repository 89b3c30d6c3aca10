#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/vorel-daemon/appimage/appimage_fixture.h"

namespace vorel::test {

// A recording stand-in for the AppImageUpdate tool in the world's bin folder. Every call appends
// "<arguments>" to a log. The check mode ("--check-for-update <path>") exits with `check_exit`;
// the update mode ("<path>") copies `replacement` over the AppImage when it is given and exits
// with `update_exit`.
struct UpdateToolScript {
    int check_exit = 0;
    int update_exit = 0;
    std::filesystem::path replacement;
};
void write_update_tool(const AppImageWorld& world, const UpdateToolScript& script);
// The recorded calls, one per line.
std::vector<std::string> update_tool_calls(const AppImageWorld& world);

// A latest-release answer with a tag and (asset name, download address) pairs.
QByteArray release_body(const std::string& tag,
                        const std::vector<std::pair<std::string, std::string>>& assets);

// A fake AppImage's script text (see AppImageWorld) whose desktop entry names it `name` with
// version `version` (and update information, when given).
std::string fake_release(AppImageWorld& world, const std::string& name, const std::string& version,
                         const std::string& update_info = "");

}  // namespace vorel::test
