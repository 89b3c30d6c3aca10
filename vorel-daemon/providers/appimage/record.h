#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libvorel/types.h"
#include "vorel-daemon/providers/appimage/release_build.h"

namespace vorel::daemon::providers::appimage {

// The values an integration writes into an AppImage's `.info` record.
struct RecordValues {
    std::string stem;
    std::string name;
    std::string version;
    std::string description;
    std::string path;  // display form
    std::string update_info;
    std::string icon_path;  // display form; empty without an icon copy
    // The release tag an update installed, also the version then; empty otherwise.
    std::string release;
    // Which upload of the release's asset that update installed; empty fields unknown.
    AssetBuild release_build;
};

// The record text: seven "KEY=value" lines in fixed order; after an update from a release a
// "RELEASE=" line, and "RELEASE_ASSET_ID=" and "RELEASE_ASSET_UPDATED=" lines for what is known
// of the asset's build. Control characters in a value become spaces, so no value can add a line
// (and with it a key) of its own.
std::string record_text(const RecordValues& values);

// The package of a record's text, or nothing without a non-empty STEM line. The installed flag is
// whether something exists at PATH.
std::optional<Package> parse_info(std::string_view text);

// The record's lines: split at line feeds, a carriage return before a line feed removed with it.
std::vector<std::string_view> record_lines(std::string_view text);

// The value of the first line that begins with `key` ("PATH=", "ICON_PATH=", ...), if any.
std::optional<std::string> first_value(std::string_view text, std::string_view key);

// The value of the first line that begins with `key` when it can name a file: nothing when the
// line is missing or empty, or when the value holds a control character. A NUL would end the path
// for the system while the text after it went on (a check of the text and the use of the path
// would see different files), and no integration writes a path with any control character.
std::optional<std::string> first_path(std::string_view text, std::string_view key);

// Whether a record's path value can name a file (see first_path).
bool usable_path(std::string_view value);

// Every record of the data folder as a package, in folder order; unreadable entries skipped, an
// unreadable folder gives an empty list. Blocking.
std::vector<Package> list_records(const std::filesystem::path& data_dir);

// Whether something exists at the path, following links.
bool exists_following_links(const std::filesystem::path& path);

// The file the record's PATH line names, when something exists there (links followed); nothing
// when the record cannot be read or has no usable PATH line. Blocking.
std::optional<std::filesystem::path> recorded_path_now(const std::filesystem::path& record);

}  // namespace vorel::daemon::providers::appimage
