#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libvorel/types.h"

namespace vorel::daemon::providers {

// One installed native package, as its ".info" record file remembers it: six "KEY=value" lines,
// values written as they are, then the lines that later writers added (FORMAT, REAL_NAME_UNKNOWN).
struct NativeRecord {
    std::string guessed_name;
    std::string real_name;
    std::string pkg_type;
    std::string container;
    std::vector<std::string> exported_apps;
    std::vector<std::string> exported_bins;
    // The container named the package with a name that cannot be used: REAL_NAME is empty and a
    // seventh line "REAL_NAME_UNKNOWN=1" says so. A reader that knows no such line hands the
    // empty name to the package manager, which refuses it, and never removes another package.
    bool real_name_unknown = false;
    // Every export it names carries the package's mark: the record is written with its format
    // key (has_record_format). Not so when it carries names over from a record written before
    // marks were, whose exports may have none.
    bool marked = true;
};

// The record's text, lists joined by single spaces, with the FORMAT line of records written since
// every export carries its package's mark.
std::string record_text(const NativeRecord& record);

// Whether a record's text carries the FORMAT line. A record without it may have been written
// before exports carried marks: only for such a record can an export without any mark still be
// the package's own (export_mark.h).
bool has_record_format(std::string_view text);

// Whether a record's text says the package's name in its container is unknown.
bool real_name_unknown(std::string_view text);

// What a record that is not yet settled stands for. The daemon writes the record before a change
// in the container can no longer be called back (the install or uninstall script starts) with two
// more lines, "UNFINISHED=" and "WORK=" naming the change's work folder in the home folder, and
// takes them away once it knows how the change ended: "install" over an earlier record of the
// name (whose lines it keeps), "install-new" where there was none, "remove". A daemon
// that ended meanwhile leaves them for the next one to settle from what the container has. A
// reader that knows no such lines sees the record it is written over: the earlier record of the
// name, or one with an empty REAL_NAME, which no package manager removes.
enum class Unfinished { No, Install, InstallNew, Remove };
Unfinished unfinished_of(std::string_view text);
// The work folder's name (".vorel-distrobox-<hex>") an unfinished record names; empty when none.
std::string work_of(std::string_view text);
// `text` without its unfinished lines, then with those of `kind` and `work`.
std::string with_unfinished(std::string_view text, Unfinished kind, std::string_view work);
// `text` without its unfinished lines.
std::string without_unfinished(std::string_view text);

// "{container}___{name}.info".
std::string record_file_name(std::string_view container, std::string_view name);

// The value of `key` in a record's text: lines split at line feeds (one carriage return before
// the feed dropped), the key at the very start of a line followed by '=', the rest of the line
// verbatim; the last occurrence wins. Nothing when the key is absent.
std::optional<std::string> record_value(std::string_view text, std::string_view key);

// The words of `key`'s value (split at runs of white space, empty pieces dropped): the lists of
// exported desktop entries and commands. None when the key is absent.
std::vector<std::string> record_words(std::string_view text, std::string_view key);

// The package a record describes, or nothing when it lacks a guessed name or a container, or
// when either holds a control character.
std::optional<Package> parse_info(std::string_view text);

}  // namespace vorel::daemon::providers
