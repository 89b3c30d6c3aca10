#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "libvorel/control_text.h"
#include "libvorel/path_component.h"

namespace vorel::daemon::providers::appimage {

// The stem of an AppImage path: its file name without the ".appimage" suffix in any letter case
// (the rest keeps its case). Nothing when the name is not UTF-8, lacks the suffix, or holds a
// control character: such a character would break the line-based records and desktop entries
// written for the stem.
std::optional<std::string> stem_from_path(const std::filesystem::path& path);
bool is_appimage_path(const std::filesystem::path& path);

// A stem taken from a package id must name one file: no "/", not "." and not "..".
using vorel::is_single_component;

// Whether `path` names an entry directly inside `folder` (both compared after removing "." and
// ".." components): what the provider deletes or takes as its own must lie there, whatever a
// record or a link says.
bool directly_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The bytes of a path as UTF-8, invalid sequences replaced by U+FFFD.
std::string display_form(const std::filesystem::path& path);

using vorel::has_control_characters;
using vorel::single_line;

// The text between double quotes, with the escapes of a quoted string (for log lines).
std::string quoted(std::string_view text);

// The operating system's error as "{message} (os error {number})".
std::string os_error_text(const std::error_code& error);

// A fresh random UUID as 32 lower-case hexadecimal digits.
std::string uuid_simple();

// Whether `name` ends in `infix` followed by what uuid_simple gives, after something: the form
// of the names the daemon makes for its own temporary files and folders.
bool ends_in_uuid_after(std::string_view name, std::string_view infix);

// The extension of a file name (after the last dot; none for names like ".DirIcon"), or
// `fallback` when it has none or it is not UTF-8.
std::string extension_or(const std::filesystem::path& path, std::string_view fallback);

}  // namespace vorel::daemon::providers::appimage
