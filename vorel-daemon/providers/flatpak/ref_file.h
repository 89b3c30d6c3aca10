#pragma once

#include <string>
#include <string_view>

#include "libvorel/errors.h"

namespace vorel::daemon::providers::flatpak {

// The keys of a Flatpak reference file the provider acts on, read as libflatpak reads them
// (flatpak_ref::read, libvorel/flatpak_ref.h). Absent keys are empty.
struct RefFile {
    std::string url;                  // Url
    std::string gpg_key;              // GPGKey (Base64)
    std::string suggest_remote_name;  // SuggestRemoteName
    std::string name;                 // Name (the application id)

    // TransactionFailed "Invalid .flatpakref: " and the reader's reason when it refuses the file,
    // as libflatpak would refuse it.
    static Result<RefFile> parse(std::string_view bytes);
};

}  // namespace vorel::daemon::providers::flatpak
