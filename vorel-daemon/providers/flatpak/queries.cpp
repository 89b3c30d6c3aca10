// The Flatpak source's queries: the catalogue of every remote, a category, one application's
// entry, and the installed applications with or without updates.
#include <unordered_set>

#include "vorel-daemon/appstream_db.h"
#include "vorel-daemon/providers/flatpak/blocking_call.h"
#include "vorel-daemon/providers/flatpak/flatpak.h"
#include "vorel-daemon/providers/flatpak/installations.h"
#include "vorel-daemon/support/glib_ptr.h"

namespace vorel::daemon::providers {

namespace {

using flatpak::on_blocking_pool;

Package bare_package(const std::string& id, bool installed) {
    Package p;
    p.id = id;
    p.name = id;
    p.provider = Provider::Flatpak;
    p.installed = installed;
    return p;
}

std::vector<Package> fetch_all_blocking() {
    const auto& db = appstream_db::flatpak_db();
    const auto installed = flatpak::installed_app_names();
    std::unordered_set<std::string> available;
    for (auto& installation : flatpak::all_installations()) {
        for (const flatpak::RemoteInfo& remote : flatpak::list_remotes(installation.get())) {
            // An origin remote serves the one application a reference brought; the catalogue
            // offers nothing of it.
            if (!remote.enumerable)
                continue;
            GErrorSlot error;
            GPtrArrayPtr refs{flatpak_installation_list_remote_refs_sync(
                installation.get(), remote.name.c_str(), nullptr, error.out())};
            if (!refs)
                continue;
            for (guint j = 0; j < refs->len; ++j) {
                FlatpakRef* ref = FLATPAK_REF(g_ptr_array_index(refs.get(), j));
                const char* name = flatpak_ref_get_name(ref);
                if (name && flatpak_ref_get_kind(ref) == FLATPAK_REF_KIND_APP)
                    available.insert(name);
            }
        }
    }
    std::vector<Package> out;
    out.reserve(available.size());
    for (const auto& name : available) {
        const bool is_installed = installed.count(name) > 0;
        if (auto entry = appstream_db::find_by_id(db, name))
            out.push_back(appstream_db::entry_to_flatpak_package(std::move(*entry), is_installed));
        else
            out.push_back(bare_package(name, is_installed));
    }
    return out;
}

std::vector<Package> search_category_blocking(const std::string& category) {
    const auto installed = flatpak::installed_app_names();
    const auto& db = appstream_db::flatpak_db();
    std::vector<Package> out;
    for (const auto& item : db.components()) {
        if (!item.component.is_application() || !appstream::in_category(item.component, category))
            continue;
        auto entry = appstream_db::component_to_entry(item.component, item.remote);
        const bool is_installed = installed.count(entry.id) > 0;
        out.push_back(appstream_db::entry_to_flatpak_package(std::move(entry), is_installed));
    }
    return out;
}

// Installed applications of every installation (user first), optionally only those with updates.
// An application installed in both is one row, the user installation's: its update and removal
// act on every copy.
std::vector<Package> installed_blocking(bool updates_only) {
    std::vector<Package> out;
    std::unordered_set<std::string> listed;
    for (auto& installation : flatpak::all_installations()) {
        GErrorSlot error;
        GPtrArrayPtr refs{
            updates_only ? flatpak_installation_list_installed_refs_for_update(installation.get(),
                                                                               nullptr, error.out())
                         : flatpak_installation_list_installed_refs_by_kind(
                               installation.get(), FLATPAK_REF_KIND_APP, nullptr, error.out())};
        if (!refs)
            continue;
        for (guint i = 0; i < refs->len; ++i) {
            auto* ref = FLATPAK_INSTALLED_REF(g_ptr_array_index(refs.get(), i));
            if (flatpak_ref_get_kind(FLATPAK_REF(ref)) != FLATPAK_REF_KIND_APP)
                continue;
            Package package = flatpak::installed_ref_to_package(ref);
            if (listed.insert(package.id).second)
                out.push_back(std::move(package));
        }
    }
    return out;
}

template <class T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

}  // namespace

// The operations below are no coroutines (see on_blocking_pool): they only hand their arguments
// to the blocking work and return its task.

QCoro::Task<Result<std::vector<Package>>> FlatpakProvider::search(std::string) {
    // Searches are answered from the dispatcher's cache of fetch_all().
    return ready(Result<std::vector<Package>>(std::vector<Package>{}));
}

QCoro::Task<Result<std::vector<Package>>> FlatpakProvider::fetch_all() {
    return on_blocking_pool([]() -> Result<std::vector<Package>> { return fetch_all_blocking(); },
                            &VorelError::provider_error);
}

QCoro::Task<Result<std::vector<Package>>> FlatpakProvider::search_category(std::string category) {
    return on_blocking_pool(
        [category = std::move(category)]() -> Result<std::vector<Package>> {
            return search_category_blocking(category);
        },
        &VorelError::provider_error);
}

QCoro::Task<Result<std::optional<Package>>> FlatpakProvider::get_app_info(std::string id) {
    return on_blocking_pool(
        [id = std::move(id)]() -> Result<std::optional<Package>> {
            auto entry = appstream_db::find_by_id(appstream_db::flatpak_db(), id);
            if (!entry)
                return std::optional<Package>();
            // Installed state comes from list_installed, never from here.
            return std::optional<Package>(
                appstream_db::entry_to_flatpak_package(std::move(*entry), false));
        },
        &VorelError::provider_error);
}

QCoro::Task<Result<std::vector<Package>>> FlatpakProvider::list_installed() {
    return on_blocking_pool(
        []() -> Result<std::vector<Package>> { return installed_blocking(false); },
        &VorelError::provider_error);
}

QCoro::Task<Result<std::vector<Package>>> FlatpakProvider::list_updates() {
    return on_blocking_pool(
        []() -> Result<std::vector<Package>> { return installed_blocking(true); },
        &VorelError::provider_error);
}

}  // namespace vorel::daemon::providers
