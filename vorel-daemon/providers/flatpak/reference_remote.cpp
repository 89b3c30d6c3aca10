#include "vorel-daemon/providers/flatpak/reference_remote.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "vorel-daemon/providers/flatpak/gpg_key.h"
#include "vorel-daemon/providers/flatpak/installations.h"
#include "vorel-daemon/support/glib_ptr.h"

namespace vorel::daemon::providers::flatpak {

namespace {

// An address without the slashes at its end ("…/repo/" and "…/repo" name one remote for
// libflatpak) and without surrounding blanks (libflatpak keeps those at the end of a reference's
// value in the remote it adds).
std::string_view bare_address(std::string_view url) {
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t'))
        url.remove_prefix(1);
    while (!url.empty() && (url.back() == '/' || url.back() == ' ' || url.back() == '\t'))
        url.remove_suffix(1);
    return url;
}

bool same_address(std::string_view a, std::string_view b) {
    return bare_address(a) == bare_address(b);
}

// The application id of a main ref ("app/<id>/<arch>/<branch>").
std::string_view ref_name(std::string_view ref) {
    const auto first = ref.find('/');
    if (first == std::string_view::npos)
        return {};
    ref.remove_prefix(first + 1);
    return ref.substr(0, ref.find('/'));
}

void remove_remote(FlatpakInstallation* user, const std::string& name) {
    GErrorSlot error;
    // Not cancellable: a cancelled install is undone as well.
    flatpak_installation_remove_remote(user, name.c_str(), nullptr, error.out());
}

// The longest remote name whose files can all be made and deleted again: the key ring of a
// remote is "<name>.trustedkeys.gpg" beside the repository, one file name. libflatpak stores a
// longer name, then fails to import its key, and can never remove it.
constexpr std::size_t kMaxRemoteName = NAME_MAX - std::string_view(".trustedkeys.gpg").size();

}  // namespace

Result<ReferenceRemote> ReferenceRemote::prepare(FlatpakInstallation* user, const RefFile& file) {
    ReferenceRemote out;
    if (file.url.empty())
        return out;
    out.url_ = file.url;
    out.app_ = file.name;
    const std::vector<RemoteInfo> remotes = list_remotes(user);
    for (const RemoteInfo& remote : remotes)
        out.had_.push_back(remote.name);
    const bool known_address = std::any_of(remotes.begin(), remotes.end(), [&](const auto& r) {
        return same_address(r.url, file.url);
    });
    if (known_address)
        return out;
    const std::string& name = file.suggest_remote_name;
    if (!name.empty() && std::find(out.had_.begin(), out.had_.end(), name) != out.had_.end())
        return out;

    // A remote is added now, by this call or by libflatpak as the application's origin: what
    // would leave it half added is refused before anything is stored.
    std::optional<std::vector<unsigned char>> key;
    if (!file.gpg_key.empty()) {
        key = decode_gpg_key(file.gpg_key);
        if (!key)
            return VorelError::provider_error("Invalid gpg key");
    }
    if (name.empty())
        return out;
    if (name.size() > kMaxRemoteName)
        return VorelError::provider_error("Invalid remote name: longer than " +
                                          std::to_string(kMaxRemoteName) + " bytes");

    GObjectPtr<FlatpakRemote> remote{flatpak_remote_new(name.c_str())};
    flatpak_remote_set_url(remote.get(), file.url.c_str());
    // Without a key nothing could check a signature: the remote is marked unchecked, as flatpak
    // marks it, rather than left to refuse everything it serves.
    flatpak_remote_set_gpg_verify(remote.get(), key.has_value());
    if (key) {
        const GBytesPtr key_bytes{g_bytes_new(key->data(), key->size())};
        flatpak_remote_set_gpg_key(remote.get(), key_bytes.get());
    }
    GErrorSlot error;
    if (!flatpak_installation_add_remote(user, remote.get(), TRUE, nullptr, error.out())) {
        // libflatpak writes the remote before it imports the key: a key it then refuses leaves a
        // remote behind that this call added, checked with no key, failing every retry.
        GErrorSlot stale;
        flatpak_installation_drop_caches(user, nullptr, stale.out());
        const std::vector<std::string> now = remote_names(user);
        if (std::find(now.begin(), now.end(), name) != now.end())
            remove_remote(user, name);
        return VorelError::provider_error(error.message());
    }
    out.added_ = name;
    return out;
}

void ReferenceRemote::undo(FlatpakInstallation* user) const {
    if (url_.empty())
        return;
    // The transaction changed the configuration behind this installation object's back.
    GErrorSlot error;
    flatpak_installation_drop_caches(user, nullptr, error.out());
    if (added_) {
        remove_remote(user, *added_);
        return;
    }
    for (const RemoteInfo& remote : list_remotes(user)) {
        const bool had = std::find(had_.begin(), had_.end(), remote.name) != had_.end();
        if (!had && !remote.enumerable && same_address(remote.url, url_) && !app_.empty() &&
            ref_name(remote.main_ref) == app_)
            remove_remote(user, remote.name);
    }
}

}  // namespace vorel::daemon::providers::flatpak
