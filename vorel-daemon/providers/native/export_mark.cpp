#include "vorel-daemon/providers/native/export_mark.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "libvorel/file_identity.h"
#include "libvorel/regular_file.h"
#include "vorel-daemon/support/safe_name.h"
#include "vorel-daemon/support/text_lines.h"

namespace fs = std::filesystem;

namespace vorel::daemon::providers {

namespace {

constexpr std::string_view kMarkStart = "# vorel-export: ";
// Exports are a few lines; anything larger is no export of ours.
constexpr std::size_t kLargestExport = 1 << 20;

// Every Exec key (localised and variant ones included) runs through the container's entry
// command, and there is at least one.
bool starts_through(std::string_view text, std::string_view container) {
    const std::string prefix = "distrobox-enter -n " + std::string(container) + " -- ";
    bool seen = false;
    for (std::string_view line : text_lines(text)) {
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // Readers of desktop entries ignore blanks around the key.
        const std::string_view key = trimmed(line.substr(0, equals), " \t");
        if (key != "Exec" && !key.starts_with("Exec["))
            continue;
        std::string_view value = line.substr(equals + 1);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        if (!value.starts_with(prefix))
            return false;
        seen = true;
    }
    return seen;
}

bool is_wrapper_of(std::string_view text, std::string_view container, std::string_view name) {
    for (std::string_view folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string wrapper = "#!/bin/sh\nexec distrobox-enter -n " + std::string(container) +
                                    " -- \"" + std::string(folder) + std::string(name) +
                                    "\" \"$@\"\n";
        if (text == wrapper)
            return true;
    }
    return false;
}

}  // namespace

std::string export_mark(std::string_view container, std::string_view package) {
    return std::string(kMarkStart) + std::string(container) + " " + std::string(package);
}

namespace {

bool is_own_text(const std::optional<std::string>& text, const std::string& file_name,
                 ExportKind kind, std::string_view container, std::string_view package,
                 UnmarkedExports unmarked) {
    if (!text)
        return false;
    // Names the install script would not mark with could only match a mark by accident.
    const bool markable = is_safe_name(container) && is_safe_name(package);
    const std::string mark = export_mark(container, package);
    bool marked = false;
    for (std::string_view line : text_lines(*text)) {
        if (markable && line == mark)
            return true;
        marked = marked || line.starts_with(kMarkStart);
    }
    if (marked || unmarked == UnmarkedExports::NeverOwn)
        return false;
    return kind == ExportKind::DesktopEntry ? starts_through(*text, container)
                                            : is_wrapper_of(*text, container, file_name);
}

}  // namespace

bool is_own_export(const fs::path& file, ExportKind kind, std::string_view container,
                   std::string_view package, UnmarkedExports unmarked) {
    // A link is never followed: an export is a file of its own.
    return is_own_text(read_regular_file(file, kLargestExport, false), file.filename().string(),
                       kind, container, package, unmarked);
}

bool remove_own_export(const fs::path& file, ExportKind kind, std::string_view container,
                       std::string_view package, UnmarkedExports unmarked,
                       const std::function<void()>& judged) {
    std::error_code error;
    const FileDescriptor fd = open_regular_file(file, error, false);
    // Held open from here to the unlink, so that no other file can come to have its identity.
    const std::optional<FileIdentity> opened = error ? std::nullopt : identity_of_open(fd.get());
    if (!opened)
        return false;
    if (!is_own_text(read_open_file(fd, kLargestExport), file.filename().string(), kind, container,
                     package, unmarked))
        return false;
    if (judged)
        judged();
    // The name may stand for another file by now (the user's, put there since): that one was
    // never judged.
    if (identity_of(file) != opened)
        return false;
    return ::unlink(file.c_str()) == 0;
}

}  // namespace vorel::daemon::providers
