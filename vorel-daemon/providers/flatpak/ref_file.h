#pragma once

#include <string>
#include <string_view>

namespace vorel::daemon::providers::flatpak {

// The keys of a Flatpak reference file the provider acts on, read from the text (invalid UTF-8
// replaced) by flatpak_ref::read (libvorel/flatpak_ref.h). Absent keys are empty.
struct RefFile {
    std::string url;                  // "Url="
    std::string gpg_key;              // "GPGKey=" (Base64)
    std::string suggest_remote_name;  // "SuggestRemoteName="
    std::string name;                 // "Name=" (the application id)

    static RefFile parse(std::string_view bytes);
};

}  // namespace vorel::daemon::providers::flatpak
