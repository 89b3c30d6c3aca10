#pragma once

#include <string>
#include <string_view>

namespace vorel::daemon::providers::flatpak {

// The three keys of a Flatpak reference file the provider acts on, read from the text (invalid
// UTF-8 replaced) by flatpak_ref::read (libvorel/flatpak_ref.h). Absent keys are empty.
struct RefFile {
    std::string url;                  // "Url="
    std::string gpg_key;              // "GPGKey=" (Base64)
    std::string suggest_remote_name;  // "SuggestRemoteName="

    static RefFile parse(std::string_view bytes);

    // The remote to add for the reference: the suggested name, or "flatpakref-remote".
    std::string remote_name() const;
};

}  // namespace vorel::daemon::providers::flatpak
