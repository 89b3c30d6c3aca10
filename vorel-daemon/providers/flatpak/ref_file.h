#pragma once

#include <string>
#include <string_view>

namespace vorel::daemon::providers::flatpak {

// The three keys of a Flatpak reference file the provider acts on. Read line by line from the
// text (invalid UTF-8 replaced), each line trimmed; a key must start the line, letter case counts,
// the last occurrence wins, every other line is ignored. Absent keys are empty.
struct RefFile {
    std::string url;                  // "Url="
    std::string gpg_key;              // "GPGKey=" (Base64)
    std::string suggest_remote_name;  // "SuggestRemoteName="

    static RefFile parse(std::string_view bytes);

    // The remote to add for the reference: the suggested name, or "flatpakref-remote".
    std::string remote_name() const;
};

}  // namespace vorel::daemon::providers::flatpak
