// The Flatpak source's operations: installs (from a catalogue id or a reference file), updates,
// removals and launches, each one libflatpak transaction on the blocking pool.
#include <QCoroFuture>

#include "vorel-daemon/appstream_db.h"
#include "vorel-daemon/providers/flatpak/blocking_call.h"
#include "vorel-daemon/providers/flatpak/candidates.h"
#include "vorel-daemon/providers/flatpak/flatpak.h"
#include "vorel-daemon/providers/flatpak/flatpak_progress.h"
#include "vorel-daemon/providers/flatpak/installations.h"
#include "vorel-daemon/providers/flatpak/ref_download.h"
#include "vorel-daemon/providers/flatpak/ref_file.h"
#include "vorel-daemon/providers/flatpak/reference_remote.h"
#include "vorel-daemon/support/detached_launch.h"
#include "vorel-daemon/support/glib_ptr.h"

namespace vorel::daemon::providers {

namespace {

using flatpak::InstallationPtr;
using flatpak::on_blocking_pool;
using TransactionPtr = GObjectPtr<FlatpakTransaction>;

VorelError failed(const GErrorSlot& error) {
    return VorelError::transaction_failed(error.message());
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

// A transaction in the installation that holds `id`, and the text of the installed ref.
struct InstalledTransaction {
    TransactionPtr transaction;
    std::string ref;
};

Result<InstalledTransaction> transaction_for_installed(const std::string& id,
                                                       GCancellable* cancellable) {
    auto app = flatpak::installation_with_app(id);
    if (!app)
        return app.error();
    auto ref = format_ref(FLATPAK_REF(app.value().ref.get()));
    if (!ref)
        return ref.error();
    auto transaction = new_transaction(app.value().installation.get(), cancellable);
    if (!transaction)
        return transaction.error();
    return InstalledTransaction{std::move(transaction).value(), std::move(ref).value()};
}

Result<void> update_blocking(const std::string& id, const ProgressSender& progress,
                             const CancelHandle& cancel) {
    auto installed = transaction_for_installed(id, cancel.get());
    if (!installed)
        return installed.error();
    FlatpakTransaction* t = installed.value().transaction.get();
    GErrorSlot error;
    if (!flatpak_transaction_add_update(t, installed.value().ref.c_str(), nullptr, nullptr,
                                        error.out()))
        return failed(error);
    flatpak::report_progress(t, progress);
    if (!flatpak_transaction_run(t, cancel.get(), error.out()))
        return failed(error);
    return {};
}

Result<void> remove_blocking(const std::string& id) {
    // A removal always runs to its end: it has no cancellable.
    auto installed = transaction_for_installed(id, nullptr);
    if (!installed)
        return installed.error();
    FlatpakTransaction* t = installed.value().transaction.get();
    GErrorSlot error;
    if (!flatpak_transaction_add_uninstall(t, installed.value().ref.c_str(), error.out()))
        return failed(error);
    if (!flatpak_transaction_run(t, nullptr, error.out()))
        return failed(error);
    return {};
}

// The install of a reference's bytes as one transaction on the user installation.
Result<void> run_reference_transaction(FlatpakInstallation* user, const QByteArray& bytes,
                                       const ProgressSender& progress, const CancelHandle& cancel) {
    const GBytesPtr data{g_bytes_new(bytes.constData(), static_cast<gsize>(bytes.size()))};
    auto transaction = new_transaction(user, cancel.get());
    if (!transaction)
        return transaction.error();
    FlatpakTransaction* t = transaction.value().get();
    GErrorSlot error;
    if (!flatpak_transaction_add_install_flatpakref(t, data.get(), error.out()))
        return failed(error);
    flatpak::report_progress(t, progress);
    if (!flatpak_transaction_run(t, cancel.get(), error.out()))
        return failed(error);
    return {};
}

Result<void> install_reference_blocking(const QByteArray& bytes, const ProgressSender& progress,
                                        const CancelHandle& cancel) {
    const auto file = flatpak::RefFile::parse(std::string_view(bytes.constData(), bytes.size()));
    GErrorSlot error;
    InstallationPtr user{flatpak_installation_new_user(nullptr, error.out())};
    if (!user)
        return VorelError::provider_error(error.message());
    auto remote = flatpak::ReferenceRemote::prepare(user.get(), file);
    if (!remote)
        return remote.error();
    Result<void> installed = run_reference_transaction(user.get(), bytes, progress, cancel);
    // A retry must not find a remote that only this failed attempt brought.
    if (!installed)
        remote.value().undo(user.get());
    return installed;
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

// An install or update of `id` on the blocking pool, reporting to `progress` and stopped by
// `cancel`; any failure is a failed transaction.
using BlockingOperation = Result<void> (*)(const std::string&, const ProgressSender&,
                                           const CancelHandle&);
QCoro::Task<Result<void>> run_with_progress(BlockingOperation operation, std::string id,
                                            ProgressSender progress, CancelHandle cancel) {
    return on_blocking_pool(
        [operation, id = std::move(id), progress = std::move(progress),
         cancel = std::move(cancel)] { return operation(id, progress, cancel); },
        &VorelError::transaction_failed);
}

}  // namespace

// The operations below are no coroutines (see on_blocking_pool): they only hand their arguments
// to the blocking work and return its task.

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
    return run_with_progress(&install_blocking, std::move(id), std::move(progress),
                             std::move(cancel));
}

QCoro::Task<Result<void>> FlatpakProvider::update_with_progress(std::string id,
                                                                ProgressSender progress,
                                                                CancelHandle cancel) {
    return run_with_progress(&update_blocking, std::move(id), std::move(progress),
                             std::move(cancel));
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
