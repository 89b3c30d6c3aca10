#pragma once

#include "vorel-daemon/support/flatpak_headers.h"

#include <optional>
#include <string>
#include <vector>

#include "libvorel/errors.h"
#include "vorel-daemon/providers/flatpak/ref_file.h"

namespace vorel::daemon::providers::flatpak {

// The remote a reference is installed from, in the user installation, chosen as the flatpak
// command chooses it:
// - a reference whose address is that of one of the user's remotes is installed from that remote,
//   and no remote is added;
// - one that suggests a name gets a remote of that name (one the user already has is used as it
//   is), checked with the reference's key, or unchecked when the reference carries none;
// - one without a name is left to libflatpak, which adds an origin remote serving that one
//   application, removed with it.
// Where a remote is to be added, a key that is not Base64 of a public key ("Invalid gpg key") and a
// name too long for the remote's files are refused first, with nothing added. A remote added for
// the reference, and only such a one, is removed again when a later step fails.
// Synchronous: call it inside a blocking closure.
class ReferenceRemote {
public:
    // Adds the suggested remote where one is needed; ProviderError when it cannot be added (and
    // then nothing of it stays).
    static Result<ReferenceRemote> prepare(FlatpakInstallation* user, const RefFile& file);

    // After a failed install: removes the remote prepare() added or libflatpak added as the
    // application's origin. One that something was installed from meanwhile stays: libflatpak
    // refuses to remove it.
    void undo(FlatpakInstallation* user) const;

private:
    std::vector<std::string> had_;      // the user's remotes before the install
    std::optional<std::string> added_;  // the suggested remote added by prepare()
    std::string url_;
    std::string app_;
};

}  // namespace vorel::daemon::providers::flatpak
