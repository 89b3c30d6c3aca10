#include "vorel-daemon/providers/native/record.h"

#include "libvorel/control_text.h"
#include "vorel-daemon/providers/native/family.h"
#include "vorel-daemon/support/text_lines.h"

namespace vorel::daemon::providers {

namespace {

// Every export written by a record of this format carries its package's mark.
constexpr std::string_view kRecordFormat = "2";

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names) {
        if (&name != &names.front())
            out += ' ';
        out += name;
    }
    return out;
}

}  // namespace

std::string record_text(const NativeRecord& r) {
    return "GUESSED_NAME=" + r.guessed_name + "\nREAL_NAME=" + r.real_name +
           "\nPKG_TYPE=" + r.pkg_type + "\nCONTAINER=" + r.container +
           "\nEXPORTED_APPS=" + joined(r.exported_apps) +
           "\nEXPORTED_BINS=" + joined(r.exported_bins) + "\n" +
           (r.marked ? "FORMAT=" + std::string(kRecordFormat) + "\n" : std::string()) +
           (r.real_name_unknown ? "REAL_NAME_UNKNOWN=1\n" : "");
}

bool has_record_format(std::string_view text) {
    return record_value(text, "FORMAT").has_value();
}

bool real_name_unknown(std::string_view text) {
    return record_value(text, "REAL_NAME_UNKNOWN") == "1";
}

Unfinished unfinished_of(std::string_view text) {
    const auto value = record_value(text, "UNFINISHED");
    if (value == "install")
        return Unfinished::Install;
    if (value == "install-new")
        return Unfinished::InstallNew;
    if (value == "remove")
        return Unfinished::Remove;
    return Unfinished::No;
}

std::string work_of(std::string_view text) {
    return record_value(text, "WORK").value_or("");
}

std::string without_unfinished(std::string_view text) {
    std::string out;
    for (std::string_view line : text_lines(text)) {
        if (line.starts_with("UNFINISHED=") || line.starts_with("WORK="))
            continue;
        out += line;
        out += '\n';
    }
    return out;
}

std::string with_unfinished(std::string_view text, Unfinished kind, std::string_view work) {
    std::string out = without_unfinished(text);
    if (kind == Unfinished::No)
        return out;
    out += kind == Unfinished::Install      ? "UNFINISHED=install\n"
           : kind == Unfinished::InstallNew ? "UNFINISHED=install-new\n"
                                            : "UNFINISHED=remove\n";
    out += "WORK=" + std::string(work) + "\n";
    return out;
}

std::string record_file_name(std::string_view container, std::string_view name) {
    return std::string(container) + "___" + std::string(name) + ".info";
}

std::optional<std::string> record_value(std::string_view text, std::string_view key) {
    std::optional<std::string> value;
    for (std::string_view line : text_lines(text)) {
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            value = std::string(line.substr(key.size() + 1));
    }
    return value;
}

std::vector<std::string> record_words(std::string_view text, std::string_view key) {
    std::vector<std::string> words;
    const std::string value = record_value(text, key).value_or("");
    std::string_view rest = value;
    constexpr std::string_view blanks = " \t\n\r\f\v";
    while (true) {
        const auto start = rest.find_first_not_of(blanks);
        if (start == std::string_view::npos)
            return words;
        rest.remove_prefix(start);
        const auto end = rest.find_first_of(blanks);
        words.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            return words;
        rest.remove_prefix(end);
    }
}

std::optional<Package> parse_info(std::string_view text) {
    const std::string guessed = record_value(text, "GUESSED_NAME").value_or("");
    const std::string reported = record_value(text, "REAL_NAME").value_or("");
    const std::string type = record_value(text, "PKG_TYPE").value_or("");
    const std::string container = record_value(text, "CONTAINER").value_or("");
    // Both make the package id, whose parts become the record's path again on removal.
    if (guessed.empty() || container.empty() || has_control_characters(guessed) ||
        has_control_characters(container))
        return std::nullopt;

    Package package;
    package.id = "distrobox:" + container + ":" + guessed + ":" + type;
    package.name = reported.empty() ? guessed : reported;
    package.description = native_description(type, container);
    package.provider = Provider::Distrobox;
    package.installed = true;
    return package;
}

}  // namespace vorel::daemon::providers
