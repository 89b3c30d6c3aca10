#include "vorel-daemon/providers/flatpak/installations.h"

#include <algorithm>

namespace vorel::daemon::providers::flatpak {

const char* installation_name(InstallationKind kind) {
    return kind == InstallationKind::User ? "user" : "system";
}

const char* installation_scope(InstallationKind kind) {
    return kind == InstallationKind::User ? "per-user" : "system-wide";
}

InstallationPtr open_installation(InstallationKind kind) {
    GErrorSlot error;
    return InstallationPtr{kind == InstallationKind::User
                               ? flatpak_installation_new_user(nullptr, error.out())
                               : flatpak_installation_new_system(nullptr, error.out())};
}

std::vector<InstallationPtr> all_installations() {
    std::vector<InstallationPtr> out;
    for (const InstallationKind kind : kInstallationKinds)
        if (InstallationPtr installation = open_installation(kind))
            out.push_back(std::move(installation));
    return out;
}

GObjectPtr<FlatpakInstalledRef> installed_app(FlatpakInstallation* installation,
                                              const std::string& id) {
    GErrorSlot error;
    return GObjectPtr<FlatpakInstalledRef>{flatpak_installation_get_current_installed_app(
        installation, id.c_str(), nullptr, error.out())};
}

namespace {

// The application refs named `id` among `refs` (a listing's array), each with a reference of its
// own.
std::vector<InstalledRefPtr> refs_named(GPtrArray* refs, const std::string& id) {
    std::vector<InstalledRefPtr> out;
    if (!refs)
        return out;
    for (guint i = 0; i < refs->len; ++i) {
        auto* ref = FLATPAK_INSTALLED_REF(g_ptr_array_index(refs, i));
        const char* name = flatpak_ref_get_name(FLATPAK_REF(ref));
        if (flatpak_ref_get_kind(FLATPAK_REF(ref)) == FLATPAK_REF_KIND_APP && name && id == name)
            out.emplace_back(FLATPAK_INSTALLED_REF(g_object_ref(ref)));
    }
    return out;
}

}  // namespace

std::vector<InstalledRefPtr> installed_branches(FlatpakInstallation* installation,
                                                const std::string& id) {
    GErrorSlot error;
    const GPtrArrayPtr refs{flatpak_installation_list_installed_refs_by_kind(
        installation, FLATPAK_REF_KIND_APP, nullptr, error.out())};
    return refs_named(refs.get(), id);
}

std::vector<InstalledRefPtr> branches_with_update(FlatpakInstallation* installation,
                                                  const std::string& id,
                                                  GCancellable* cancellable) {
    GErrorSlot error;
    const GPtrArrayPtr refs{flatpak_installation_list_installed_refs_for_update(
        installation, cancellable, error.out())};
    return refs_named(refs.get(), id);
}

std::string branch_list(const std::vector<InstalledRefPtr>& refs) {
    std::string out;
    for (const InstalledRefPtr& ref : refs) {
        if (!out.empty())
            out += ", ";
        out += "'" + text_or_empty(flatpak_ref_get_branch(FLATPAK_REF(ref.get()))) + "'";
    }
    return out;
}

std::vector<InstallationKind> installations_with_app(const std::string& id) {
    std::vector<InstallationKind> out;
    for (const InstallationKind kind : kInstallationKinds) {
        const InstallationPtr installation = open_installation(kind);
        if (installation && installed_app(installation.get(), id))
            out.push_back(kind);
    }
    return out;
}

std::vector<RemoteInfo> list_remotes(FlatpakInstallation* installation) {
    std::vector<RemoteInfo> out;
    GErrorSlot error;
    GPtrArrayPtr remotes{flatpak_installation_list_remotes(installation, nullptr, error.out())};
    if (!remotes)
        return out;
    for (guint i = 0; i < remotes->len; ++i) {
        FlatpakRemote* remote = FLATPAK_REMOTE(g_ptr_array_index(remotes.get(), i));
        const char* name = flatpak_remote_get_name(remote);
        if (!name)
            continue;
        RemoteInfo info;
        info.name = name;
        if (const GCharPtr url{flatpak_remote_get_url(remote)})
            info.url = url.get();
        info.enumerable = !flatpak_remote_get_noenumerate(remote);
        if (const GCharPtr main_ref{flatpak_remote_get_main_ref(remote)})
            info.main_ref = main_ref.get();
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<std::string> remote_names(FlatpakInstallation* installation) {
    std::vector<std::string> names;
    for (RemoteInfo& remote : list_remotes(installation))
        names.push_back(std::move(remote.name));
    return names;
}

Result<InstallationKind> installation_with_remote(const std::string& name) {
    for (const InstallationKind kind : kInstallationKinds) {
        const InstallationPtr installation = open_installation(kind);
        if (!installation)
            continue;
        const std::vector<std::string> names = remote_names(installation.get());
        if (std::find(names.begin(), names.end(), name) != names.end())
            return kind;
    }
    return VorelError::provider_error("remote '" + name + "' not found");
}

Package installed_ref_to_package(FlatpakInstalledRef* installed) {
    FlatpakRef* ref = FLATPAK_REF(installed);
    Package p;
    p.id = text_or_empty(flatpak_ref_get_name(ref));
    const char* appdata_name = flatpak_installed_ref_get_appdata_name(installed);
    p.name = appdata_name && *appdata_name ? std::string(appdata_name) : p.id;
    if (const char* version = flatpak_installed_ref_get_appdata_version(installed))
        p.version = version;
    else
        p.version = text_or_empty(flatpak_ref_get_branch(ref));
    p.description = text_or_empty(flatpak_installed_ref_get_appdata_summary(installed));
    p.provider = Provider::Flatpak;
    p.installed = true;
    if (const char* origin = flatpak_installed_ref_get_origin(installed))
        p.remote = origin;
    return p;
}

std::unordered_set<std::string> installed_app_names() {
    std::unordered_set<std::string> names;
    for (auto& installation : all_installations()) {
        GErrorSlot error;
        GPtrArrayPtr refs{flatpak_installation_list_installed_refs_by_kind(
            installation.get(), FLATPAK_REF_KIND_APP, nullptr, error.out())};
        if (!refs)
            continue;
        for (guint i = 0; i < refs->len; ++i) {
            if (const char* name =
                    flatpak_ref_get_name(FLATPAK_REF(g_ptr_array_index(refs.get(), i))))
                names.insert(name);
        }
    }
    return names;
}

}  // namespace vorel::daemon::providers::flatpak
