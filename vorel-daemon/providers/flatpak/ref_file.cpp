#include "vorel-daemon/providers/flatpak/ref_file.h"

#include "libvorel/flatpak_ref.h"

namespace vorel::daemon::providers::flatpak {

Result<RefFile> RefFile::parse(std::string_view bytes) {
    auto keys = flatpak_ref::read(bytes);
    if (!keys)
        return VorelError::transaction_failed("Invalid .flatpakref: " + keys.error());
    flatpak_ref::Keys& read = keys.value();
    return RefFile{std::move(read.url), std::move(read.gpg_key),
                   std::move(read.suggest_remote_name), std::move(read.name)};
}

}  // namespace vorel::daemon::providers::flatpak
