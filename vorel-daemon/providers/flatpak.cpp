#include "vorel-daemon/providers/flatpak.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>
#include <unordered_set>

#include "vorel-daemon/appstream_db.h"
#include "vorel-daemon/blocking_pool.h"
#include "vorel-daemon/providers/detached_launch.h"
#include "vorel-daemon/providers/flatpak_candidates.h"
#include "vorel-daemon/providers/flatpak_installations.h"
#include "vorel-daemon/providers/flatpak_progress.h"
#include "vorel-daemon/providers/flatpak_ref_download.h"
#include "vorel-daemon/providers/flatpak_ref_file.h"
#include "vorel-daemon/providers/glib_ptr.h"

namespace vorel::daemon::providers {

namespace {

using flatpak::InstallationPtr;
using TransactionPtr = GObjectPtr<FlatpakTransaction>;

VorelError failed(const GErrorSlot& error) {
    return VorelError::transaction_failed(error.message());
}

template <class R>
QCoro::Task<R> await_future(QFuture<R> future) {
    co_return co_await future;
}

// Runs `work` on the blocking pool inside its own thread-default main context; the task resumes
// on the calling thread with its result. A fault inside the work becomes `on_fault` with its text
// instead of ending the daemon.
//
// Deliberately no coroutine: closures are built here from plain parameters, because g++ 12
// miscompiles init-captures of a coroutine's own parameters.
template <class Work>
QCoro::Task<std::invoke_result_t<Work&>> on_blocking_pool(Work work,
                                                          VorelError (*on_fault)(std::string)) {
    using R = std::invoke_result_t<Work&>;
    auto guarded = [work = std::move(work), on_fault]() mutable -> R {
        try {
            ThreadDefaultContext context;
            return work();
        } catch (const std::exception& e) {
            return on_fault(e.what());
        } catch (...) {
            return on_fault("blocking task failed with an unknown fault");
        }
    };
    return await_future(QtConcurrent::run(&blocking_pool(), std::move(guarded)));
}

// A transaction on `installation` that asks nothing; a failure to create it is TransactionFailed.
Result<TransactionPtr> new_transaction(FlatpakInstallation* installation,
                                       GCancellable* cancellable) {
    GErrorSlot error;
    TransactionPtr transaction{
        flatpak_transaction_new_for_installation(installation, cancellable, error.out())};
    if (!transaction)
        return failed(error);
    flatpak_transaction_set_no_interaction(transaction.get(), TRUE);
    return transaction;
}

Result<std::string> format_ref(FlatpakRef* ref) {
    const GCharPtr text{flatpak_ref_format_ref(ref)};
    if (!text)
        return VorelError::transaction_failed("could not format ref");
    return std::string(text.get());
}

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
        for (const std::string& remote : flatpak::remote_names(installation.get())) {
            GErrorSlot error;
            GPtrArrayPtr refs{flatpak_installation_list_remote_refs_sync(
                installation.get(), remote.c_str(), nullptr, error.out())};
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
std::vector<Package> installed_blocking(bool updates_only) {
    std::vector<Package> out;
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
            out.push_back(flatpak::installed_ref_to_package(ref));
        }
    }
    return out;
}

Result<void> install_blocking(const std::string& id, const ProgressSender& progress,
                              const CancelHandle& cancel) {
    std::optional<std::string> catalogue_remote;
    if (auto entry = appstream_db::find_by_id(appstream_db::flatpak_db(), id))
        catalogue_remote = entry->remote;

    std::optional<VorelError> last_error;
    for (const auto& remote_name : flatpak::candidate_remotes(catalogue_remote)) {
        auto found = flatpak::installation_with_remote(remote_name);
        if (!found) {
            last_error = found.error();
            continue;
        }
        FlatpakInstallation* installation = found.value().get();
        GErrorSlot error;
        GObjectPtr<FlatpakRemote> remote{flatpak_installation_get_remote_by_name(
            installation, remote_name.c_str(), cancel.get(), error.out())};
        if (!remote) {
            if (error.cancelled())
                return failed(error);
            last_error = failed(error);
            continue;
        }
        std::optional<std::string> default_branch;
        if (const GCharPtr branch{flatpak_remote_get_default_branch(remote.get())})
            default_branch = branch.get();

        for (const auto& branch : flatpak::candidate_branches(default_branch)) {
            GObjectPtr<FlatpakRemoteRef> remote_ref{flatpak_installation_fetch_remote_ref_sync(
                installation, remote_name.c_str(), FLATPAK_REF_KIND_APP, id.c_str(), nullptr,
                branch.c_str(), cancel.get(), error.out())};
            if (!remote_ref) {
                if (error.cancelled())
                    return failed(error);
                last_error = failed(error);
                continue;
            }
            auto ref = format_ref(FLATPAK_REF(remote_ref.get()));
            if (!ref)
                return ref.error();
            auto transaction = new_transaction(installation, cancel.get());
            if (!transaction)
                return transaction.error();
            FlatpakTransaction* t = transaction.value().get();
            if (!flatpak_transaction_add_install(t, remote_name.c_str(), ref.value().c_str(),
                                                 nullptr, error.out()))
                return failed(error);
            flatpak::report_progress(t, progress);
            if (flatpak_transaction_run(t, cancel.get(), error.out()))
                return {};
            // A cancelled run must not go on to the next branch.
            if (error.cancelled())
                return failed(error);
            last_error = failed(error);
        }
    }
    // The candidate lists are never empty, so some attempt has failed by now.
    return last_error.value_or(VorelError::transaction_failed("nothing to install"));
}

Result<void> update_blocking(const std::string& id, const ProgressSender& progress,
                             const CancelHandle& cancel) {
    auto app = flatpak::installation_with_app(id);
    if (!app)
        return app.error();
    auto ref = format_ref(FLATPAK_REF(app.value().ref.get()));
    if (!ref)
        return ref.error();
    auto transaction = new_transaction(app.value().installation.get(), cancel.get());
    if (!transaction)
        return transaction.error();
    FlatpakTransaction* t = transaction.value().get();
    GErrorSlot error;
    if (!flatpak_transaction_add_update(t, ref.value().c_str(), nullptr, nullptr, error.out()))
        return failed(error);
    flatpak::report_progress(t, progress);
    if (!flatpak_transaction_run(t, cancel.get(), error.out()))
        return failed(error);
    return {};
}

Result<void> remove_blocking(const std::string& id) {
    auto app = flatpak::installation_with_app(id);
    if (!app)
        return app.error();
    auto ref = format_ref(FLATPAK_REF(app.value().ref.get()));
    if (!ref)
        return ref.error();
    // A removal always runs to its end: it has no cancellable.
    auto transaction = new_transaction(app.value().installation.get(), nullptr);
    if (!transaction)
        return transaction.error();
    FlatpakTransaction* t = transaction.value().get();
    GErrorSlot error;
    if (!flatpak_transaction_add_uninstall(t, ref.value().c_str(), error.out()))
        return failed(error);
    if (!flatpak_transaction_run(t, nullptr, error.out()))
        return failed(error);
    return {};
}

bool user_has_remote(FlatpakInstallation* user, const std::string& name) {
    GErrorSlot error;
    GPtrArrayPtr remotes{flatpak_installation_list_remotes(user, nullptr, error.out())};
    if (!remotes)
        return false;
    for (guint i = 0; i < remotes->len; ++i) {
        const char* remote =
            flatpak_remote_get_name(FLATPAK_REMOTE(g_ptr_array_index(remotes.get(), i)));
        if (remote && name == remote)
            return true;
    }
    return false;
}

Result<void> install_reference_blocking(const QByteArray& bytes, const ProgressSender& progress,
                                        const CancelHandle& cancel) {
    const auto file = flatpak::RefFile::parse(std::string_view(bytes.constData(), bytes.size()));
    GErrorSlot error;
    InstallationPtr user{flatpak_installation_new_user(nullptr, error.out())};
    if (!user)
        return VorelError::provider_error(error.message());

    if (!file.url.empty()) {
        const std::string name = file.remote_name();
        // An existing remote of that name is used as it is, whatever its address or key.
        if (!user_has_remote(user.get(), name)) {
            GObjectPtr<FlatpakRemote> remote{flatpak_remote_new(name.c_str())};
            flatpak_remote_set_url(remote.get(), file.url.c_str());
            if (!file.gpg_key.empty()) {
                flatpak_remote_set_gpg_verify(remote.get(), TRUE);
                gsize size = 0;
                guchar* key = g_base64_decode(file.gpg_key.c_str(), &size);
                const GBytesPtr key_bytes{g_bytes_new_take(key, size)};
                flatpak_remote_set_gpg_key(remote.get(), key_bytes.get());
            }
            if (!flatpak_installation_add_remote(user.get(), remote.get(), TRUE, cancel.get(),
                                                 error.out()))
                return VorelError::provider_error(error.message());
        }
    }

    const GBytesPtr data{g_bytes_new(bytes.constData(), static_cast<gsize>(bytes.size()))};
    auto transaction = new_transaction(user.get(), cancel.get());
    if (!transaction)
        return transaction.error();
    FlatpakTransaction* t = transaction.value().get();
    if (!flatpak_transaction_add_install_flatpakref(t, data.get(), error.out()))
        return failed(error);
    flatpak::report_progress(t, progress);
    if (!flatpak_transaction_run(t, cancel.get(), error.out()))
        return failed(error);
    return {};
}

template <class T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

// Starts the application once `installed` says it is there. It runs as a child of its own, not on
// a pool thread: the call answers when it exits, and it lives on when the daemon stops.
QCoro::Task<Result<void>> launch_installed(QCoro::Task<Result<void>> installed, std::string id) {
    Result<void> check = co_await std::move(installed);
    if (!check)
        co_return check;
    std::vector<std::string> args{std::string("run"), id};
    auto exit = co_await launch_and_wait(std::string("flatpak"), std::move(args));
    if (!exit)
        co_return VorelError::transaction_failed(exit.error());
    if (!exit.value().success)
        co_return VorelError::transaction_failed("Failed to run " + id);
    co_return Result<void>();
}

QCoro::Task<Result<void>> install_reference_on_pool(QByteArray bytes, ProgressSender progress,
                                                    CancelHandle cancel) {
    return on_blocking_pool(
        [bytes = std::move(bytes), progress = std::move(progress), cancel = std::move(cancel)] {
            return install_reference_blocking(bytes, progress, cancel);
        },
        &VorelError::transaction_failed);
}

QCoro::Task<Result<void>> download_and_install_reference(QCoro::Task<Result<QByteArray>> download,
                                                         ProgressSender progress,
                                                         CancelHandle cancel) {
    auto bytes = co_await std::move(download);
    if (!bytes)
        co_return bytes.error();
    if (cancel.is_cancelled())
        co_return VorelError::cancelled(VorelError::Kind::TransactionFailed);
    co_return co_await install_reference_on_pool(std::move(bytes).value(), std::move(progress),
                                                 std::move(cancel));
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

QCoro::Task<Result<void>> FlatpakProvider::install(std::string id) {
    return install_with_progress(std::move(id), ProgressSender());
}

QCoro::Task<Result<void>> FlatpakProvider::update(std::string id) {
    return update_with_progress(std::move(id), ProgressSender());
}

QCoro::Task<Result<void>> FlatpakProvider::remove(std::string id) {
    return on_blocking_pool([id = std::move(id)] { return remove_blocking(id); },
                            &VorelError::transaction_failed);
}

QCoro::Task<Result<void>> FlatpakProvider::run(std::string id) {
    auto installed = on_blocking_pool(
        [id]() -> Result<void> {
            auto app = flatpak::installation_with_app(id);
            if (!app)
                return app.error();
            return {};
        },
        &VorelError::transaction_failed);
    return launch_installed(std::move(installed), std::move(id));
}

QCoro::Task<Result<void>> FlatpakProvider::install_with_progress(std::string id,
                                                                 ProgressSender progress,
                                                                 CancelHandle cancel) {
    return on_blocking_pool(
        [id = std::move(id), progress = std::move(progress), cancel = std::move(cancel)] {
            return install_blocking(id, progress, cancel);
        },
        &VorelError::transaction_failed);
}

QCoro::Task<Result<void>> FlatpakProvider::update_with_progress(std::string id,
                                                                ProgressSender progress,
                                                                CancelHandle cancel) {
    return on_blocking_pool(
        [id = std::move(id), progress = std::move(progress), cancel = std::move(cancel)] {
            return update_blocking(id, progress, cancel);
        },
        &VorelError::transaction_failed);
}

QCoro::Task<Result<void>> FlatpakProvider::install_flatpakref_with_progress(std::string url,
                                                                            ProgressSender progress,
                                                                            CancelHandle cancel) {
    // Cancelling stops the download as well as the install that follows it.
    QCoro::Task<Result<QByteArray>> download = flatpak::download_reference(std::move(url), cancel);
    return download_and_install_reference(std::move(download), std::move(progress),
                                          std::move(cancel));
}

}  // namespace vorel::daemon::providers
