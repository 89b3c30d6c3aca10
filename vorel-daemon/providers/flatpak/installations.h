#pragma once

#include "vorel-daemon/support/flatpak_headers.h"

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "libvorel/errors.h"
#include "libvorel/types.h"
#include "vorel-daemon/support/glib_ptr.h"

// Helpers every Flatpak operation shares. Synchronous: call them only inside a blocking closure,
// on the thread that made the objects.
namespace vorel::daemon::providers::flatpak {

using InstallationPtr = GObjectPtr<FlatpakInstallation>;

enum class InstallationKind { User, System };
// The order in which installations are tried: the user's first.
inline constexpr std::array<InstallationKind, 2> kInstallationKinds{InstallationKind::User,
                                                                    InstallationKind::System};

// "user" or "system": the name of the installation's queue of changes.
const char* installation_name(InstallationKind kind);
// How a message names where a copy is: "per-user" or "system-wide".
const char* installation_scope(InstallationKind kind);

// The installation of that kind; none when it cannot be opened.
InstallationPtr open_installation(InstallationKind kind);

// The user installation, then the system one; one that cannot be opened is left out.
std::vector<InstallationPtr> all_installations();

// The installed ref of the current version of `id` in `installation`; none when it is not
// installed there.
GObjectPtr<FlatpakInstalledRef> installed_app(FlatpakInstallation* installation,
                                              const std::string& id);

using InstalledRefPtr = GObjectPtr<FlatpakInstalledRef>;

// Every installed ref of the application `id` in `installation`: each branch (and architecture)
// beside the current one. None when it is not installed there or the refs cannot be listed.
std::vector<InstalledRefPtr> installed_branches(FlatpakInstallation* installation,
                                                const std::string& id);

// The installed refs of the application `id` in `installation` that have an update, as the
// updates list shows them; none when they cannot be listed. Asks the remotes: `cancellable` stops
// that.
std::vector<InstalledRefPtr> branches_with_update(FlatpakInstallation* installation,
                                                  const std::string& id, GCancellable* cancellable);

// The branch of each ref, quoted and joined: "'stable', 'beta'".
std::string branch_list(const std::vector<InstalledRefPtr>& refs);

// The installations (user first) in which `id` is installed.
std::vector<InstallationKind> installations_with_app(const std::string& id);

// What the provider needs to know of one remote.
struct RemoteInfo {
    std::string name;
    std::string url;
    // False for an origin remote, which serves one application (its main ref) and is left out
    // of listings, as flatpak leaves it out.
    bool enumerable = true;
    std::string main_ref;
};

// The installation's remotes; none when they cannot be listed.
std::vector<RemoteInfo> list_remotes(FlatpakInstallation* installation);

// The names of the installation's remotes; none when they cannot be listed.
std::vector<std::string> remote_names(FlatpakInstallation* installation);

// The first installation (user first) that has a remote named exactly `name`; or ProviderError
// "remote '<name>' not found".
Result<InstallationKind> installation_with_remote(const std::string& name);

// An installed application as a package: AppStream name, version and summary where the
// installation has them, its origin remote.
Package installed_ref_to_package(FlatpakInstalledRef* ref);

// Names (application ids) of the applications installed in any installation.
std::unordered_set<std::string> installed_app_names();

}  // namespace vorel::daemon::providers::flatpak
