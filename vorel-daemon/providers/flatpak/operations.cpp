// The Flatpak source's operations: installs (from a catalogue id or a reference file), updates,
// removals and launches, each one libflatpak transaction on the blocking pool.
#include <QCoroFuture>
#include <algorithm>
#include <functional>

#include "vorel-daemon/appstream_db.h"
#include "vorel-daemon/providers/flatpak/blocking_call.h"
#include "vorel-daemon/providers/flatpak/candidates.h"
#include "vorel-daemon/providers/flatpak/copies.h"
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

using flatpak::InstallationKind;
using flatpak::InstallationPtr;
using flatpak::on_blocking_pool;
using TransactionPtr = GObjectPtr<FlatpakTransaction>;
// Each installation's turn for changes (see FlatpakProvider).
using Turns = std::shared_ptr<StemLocks>;
using HeldTurns = std::optional<std::vector<StemLocks::Guard>>;

// The turns of `kinds`, which a change may touch. It joins every line at once, when it is asked
// for, before any work of its own: a change asked for later never gets ahead of it, and what it
// finds is judged only once everything before it has happened. A change that cannot know yet
// which installation it will touch takes both, always in the same order, so no two changes wait
// for each other. None when cancelled while waiting.
QCoro::Task<HeldTurns> take_turns(Turns turns, std::vector<InstallationKind> kinds,
                                  CancelHandle cancel) {
    std::vector<QCoro::Task<std::optional<StemLocks::Guard>>> lines;
    for (const InstallationKind kind : kinds)
        lines.push_back(turns->lock(flatpak::installation_name(kind), cancel));
    std::vector<StemLocks::Guard> held;
    bool all = true;
    for (auto& line : lines) {
        std::optional<StemLocks::Guard> turn = co_await std::move(line);
        if (turn)
            held.push_back(std::move(*turn));
        else
            all = false;
    }
    if (!all)
        co_return std::nullopt;
    co_return HeldTurns(std::move(held));
}

std::vector<InstallationKind> every_installation() {
    return {flatpak::kInstallationKinds.begin(), flatpak::kInstallationKinds.end()};
}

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

// One candidate remote of an install by id, and the installation that has it.
struct RemoteChoice {
    std::string remote;
    Result<InstallationKind> installation;
};

// The candidate remotes of `id`, each with the installation that has it.
Result<std::vector<RemoteChoice>> choose_remotes(const std::string& id) {
    std::optional<std::string> catalogue_remote;
    if (auto entry = appstream_db::find_by_id(appstream_db::flatpak_db(), id))
        catalogue_remote = entry->remote;
    std::vector<RemoteChoice> choices;
    for (auto& remote : flatpak::candidate_remotes(catalogue_remote)) {
        auto installation = flatpak::installation_with_remote(remote);
        choices.push_back({std::move(remote), std::move(installation)});
    }
    return choices;
}

// How one remote's try at an install ended: installed (no error), or failed, either for good or
// leaving the next candidate remote to be tried.
struct RemoteAttempt {
    RemoteAttempt() = default;
    RemoteAttempt(VorelError e, bool next = false) : error(std::move(e)), try_next(next) {}
    std::optional<VorelError> error;
    bool try_next = false;
};

RemoteAttempt install_from_remote(InstallationKind kind, const std::string& remote_name,
                                  const std::string& id, const ProgressSender& progress,
                                  const CancelHandle& cancel) {
    const InstallationPtr found = flatpak::open_installation(kind);
    if (!found)
        return {VorelError::provider_error("remote '" + remote_name + "' not found"), true};
    FlatpakInstallation* installation = found.get();
    GErrorSlot error;
    GObjectPtr<FlatpakRemote> remote{flatpak_installation_get_remote_by_name(
        installation, remote_name.c_str(), cancel.get(), error.out())};
    if (!remote)
        return {failed(error), !error.cancelled()};
    std::optional<std::string> default_branch;
    if (const GCharPtr branch{flatpak_remote_get_default_branch(remote.get())})
        default_branch = branch.get();

    std::optional<VorelError> last_error;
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
        if (!flatpak_transaction_add_install(t, remote_name.c_str(), ref.value().c_str(), nullptr,
                                             error.out()))
            return failed(error);
        flatpak::report_progress(t, progress);
        if (flatpak_transaction_run(t, cancel.get(), error.out()))
            return {};
        // A cancelled run must not go on to the next branch.
        if (error.cancelled())
            return failed(error);
        last_error = failed(error);
    }
    // The candidate branches are never empty, so some attempt has failed by now.
    return {last_error.value_or(VorelError::transaction_failed("nothing to install")), true};
}

// The refs an update of `id` in `installation` changes: every branch the updates list shows for
// it, and the current branch as ever (a change it has not got is nothing to do). Their texts,
// each once.
Result<std::vector<std::string>> refs_to_update(FlatpakInstallation* installation,
                                                const std::string& id, GCancellable* cancellable) {
    std::vector<std::string> out;
    auto add = [&out](FlatpakInstalledRef* installed) -> Result<void> {
        auto ref = format_ref(FLATPAK_REF(installed));
        if (!ref)
            return ref.error();
        if (std::find(out.begin(), out.end(), ref.value()) == out.end())
            out.push_back(std::move(ref).value());
        return {};
    };
    for (const auto& outdated : flatpak::branches_with_update(installation, id, cancellable))
        if (auto added = add(outdated.get()); !added)
            return added.error();
    if (const auto current = flatpak::installed_app(installation, id))
        if (auto added = add(current.get()); !added)
            return added.error();
    return out;
}

// Whether the installation of `kind` had a copy of `id` to update, or the failure.
Result<bool> update_copy(InstallationKind kind, const std::string& id,
                         const ProgressSender& progress, const CancelHandle& cancel) {
    const InstallationPtr installation = flatpak::open_installation(kind);
    if (!installation || flatpak::installed_branches(installation.get(), id).empty())
        return false;
    auto refs = refs_to_update(installation.get(), id, cancel.get());
    if (!refs)
        return refs.error();
    if (refs.value().empty())
        return true;  // no current branch and nothing to update on the others
    auto transaction = new_transaction(installation.get(), cancel.get());
    if (!transaction)
        return transaction.error();
    FlatpakTransaction* t = transaction.value().get();
    GErrorSlot error;
    for (const std::string& ref : refs.value())
        if (!flatpak_transaction_add_update(t, ref.c_str(), nullptr, nullptr, error.out()))
            return failed(error);
    flatpak::report_progress(t, progress);
    if (!flatpak_transaction_run(t, cancel.get(), error.out()))
        return failed(error);
    return true;
}

// Whether the installation of `kind` had a copy of `id` to remove, or the failure. Every branch
// goes: the application is removed only when none is left, and a branch that stays is named.
Result<bool> remove_copy(InstallationKind kind, const std::string& id) {
    const InstallationPtr installation = flatpak::open_installation(kind);
    if (!installation)
        return false;
    const auto branches = flatpak::installed_branches(installation.get(), id);
    if (branches.empty())
        return false;
    // A removal always runs to its end: it has no cancellable.
    auto transaction = new_transaction(installation.get(), nullptr);
    if (!transaction)
        return transaction.error();
    FlatpakTransaction* t = transaction.value().get();
    GErrorSlot error;
    for (const auto& branch : branches) {
        auto ref = format_ref(FLATPAK_REF(branch.get()));
        if (!ref)
            return ref.error();
        if (!flatpak_transaction_add_uninstall(t, ref.value().c_str(), error.out()))
            return failed(error);
    }
    const bool ran = flatpak_transaction_run(t, nullptr, error.out());
    // Read afresh: the transaction changed the installation behind this object's back.
    const InstallationPtr after = flatpak::open_installation(kind);
    const auto left = after ? flatpak::installed_branches(after.get(), id)
                            : std::vector<flatpak::InstalledRefPtr>();
    if (!ran && (left.empty() || branches.size() == 1))
        return failed(error);
    if (left.empty())
        return true;
    std::string text = "'" + id + "' stays installed on " +
                       (left.size() == 1 ? "branch " : "branches ") + flatpak::branch_list(left);
    if (!ran)
        text += ": " + error.message();
    return VorelError::transaction_failed(text);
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
    // Read as libflatpak will read it, and refused whole before anything is added: a remote made
    // from keys read otherwise could check nothing, or check with another key than libflatpak's.
    const auto file = flatpak::RefFile::parse(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!file)
        return file.error();
    GErrorSlot error;
    InstallationPtr user{flatpak_installation_new_user(nullptr, error.out())};
    if (!user)
        return VorelError::provider_error(error.message());
    auto remote = flatpak::ReferenceRemote::prepare(user.get(), file.value());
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
                                                         QCoro::Task<HeldTurns> waiting,
                                                         ProgressSender progress,
                                                         CancelHandle cancel) {
    // A failed download is told at once; the place in line it leaves behind passes on untouched
    // (a dropped task still takes its turn and lets it go).
    auto bytes = co_await std::move(download);
    if (!bytes)
        co_return bytes.error();
    const HeldTurns turn = co_await std::move(waiting);
    if (!turn || cancel.is_cancelled())
        co_return VorelError::cancelled(VorelError::Kind::TransactionFailed);
    co_return co_await install_reference_on_pool(std::move(bytes).value(), std::move(progress),
                                                 std::move(cancel));
}

QCoro::Task<Result<std::vector<RemoteChoice>>> choose_remotes_on_pool(std::string id) {
    return on_blocking_pool([id = std::move(id)] { return choose_remotes(id); },
                            &VorelError::transaction_failed);
}

QCoro::Task<RemoteAttempt> install_from_remote_on_pool(InstallationKind kind, std::string remote,
                                                       std::string id, ProgressSender progress,
                                                       CancelHandle cancel) {
    return on_blocking_pool(
        [kind, remote = std::move(remote), id = std::move(id), progress = std::move(progress),
         cancel = std::move(cancel)] {
            return install_from_remote(kind, remote, id, progress, cancel);
        },
        &VorelError::transaction_failed);
}

// Tries the candidate remotes of `id` in order, once its turn has come, until one installs it;
// reports the last failure when none does.
QCoro::Task<Result<void>> install_in_turn(QCoro::Task<HeldTurns> waiting, std::string id,
                                          ProgressSender progress, CancelHandle cancel) {
    const HeldTurns turn = co_await std::move(waiting);
    if (!turn)
        co_return VorelError::cancelled(VorelError::Kind::TransactionFailed);
    auto choosing = choose_remotes_on_pool(id);
    auto choices = co_await std::move(choosing);
    if (!choices)
        co_return choices.error();
    std::optional<VorelError> last_error;
    for (const RemoteChoice& choice : choices.value()) {
        if (!choice.installation) {
            last_error = choice.installation.error();
            continue;
        }
        const InstallationKind kind = choice.installation.value();
        auto trying = install_from_remote_on_pool(kind, choice.remote, id, progress, cancel);
        RemoteAttempt attempt = co_await std::move(trying);
        if (!attempt.error)
            co_return Result<void>();
        if (!attempt.try_next)
            co_return std::move(*attempt.error);
        last_error = std::move(attempt.error);
    }
    // The candidate remotes are never empty, so some attempt has failed by now.
    co_return last_error.value_or(VorelError::transaction_failed("nothing to install"));
}

QCoro::Task<Result<bool>> update_copy_on_pool(InstallationKind kind, std::string id,
                                              ProgressSender progress, CancelHandle cancel) {
    return on_blocking_pool(
        [kind, id = std::move(id), progress = std::move(progress), cancel = std::move(cancel)] {
            return update_copy(kind, id, progress, cancel);
        },
        &VorelError::transaction_failed);
}

QCoro::Task<Result<bool>> remove_copy_on_pool(InstallationKind kind, std::string id) {
    return on_blocking_pool([kind, id = std::move(id)] { return remove_copy(kind, id); },
                            &VorelError::transaction_failed);
}

// Changes the copy of an application in one installation: whether it had one, or the failure.
using CopyChange = std::function<QCoro::Task<Result<bool>>(InstallationKind)>;

// Runs `change` on every installation, user first, once the change's turn has come, and sums up
// the copies it met: whether the application is installed is judged then, not when it was asked
// for. When `started` is given it runs as the turn comes.
QCoro::Task<Result<void>> change_each_copy(QCoro::Task<HeldTurns> waiting, std::string id,
                                           CopyChange change, std::string left_as,
                                           std::function<void()> started) {
    const HeldTurns turn = co_await std::move(waiting);
    if (!turn)
        co_return VorelError::cancelled(VorelError::Kind::TransactionFailed);
    if (started)
        started();
    std::vector<flatpak::CopyOutcome> copies;
    for (const InstallationKind kind : flatpak::kInstallationKinds) {
        auto changing = change(kind);
        Result<bool> changed = co_await std::move(changing);
        if (!changed)
            copies.push_back({kind, changed.error()});
        else if (changed.value())
            copies.push_back({kind, std::nullopt});
    }
    co_return flatpak::outcome_over_copies(id, copies, left_as);
}

}  // namespace

// The operations below are no coroutines (see on_blocking_pool): they only hand their arguments
// to the work and return its task.

QCoro::Task<Result<void>> FlatpakProvider::install(std::string id) {
    return install_with_progress(std::move(id), ProgressSender());
}

QCoro::Task<Result<void>> FlatpakProvider::update(std::string id) {
    return update_with_progress(std::move(id), ProgressSender());
}

QCoro::Task<Result<void>> FlatpakProvider::remove(std::string id) {
    return remove_in_turn(std::move(id), {}, CancelHandle());
}

QCoro::Task<Result<void>> FlatpakProvider::remove_in_turn(std::string id,
                                                          std::function<void()> started,
                                                          CancelHandle cancel) {
    // Once its turn has come a removal is no longer called off: it runs to its end.
    auto waiting = take_turns(installation_turns_, every_installation(), std::move(cancel));
    CopyChange change = [id](InstallationKind kind) { return remove_copy_on_pool(kind, id); };
    return change_each_copy(std::move(waiting), std::move(id), std::move(change), "stays installed",
                            std::move(started));
}

QCoro::Task<Result<void>> FlatpakProvider::run(std::string id) {
    auto installed = on_blocking_pool(
        [id]() -> Result<void> {
            if (flatpak::installations_with_app(id).empty())
                return VorelError::transaction_failed("'" + id + "' is not installed");
            return {};
        },
        &VorelError::transaction_failed);
    return launch_installed(std::move(installed), std::move(id));
}

QCoro::Task<Result<void>> FlatpakProvider::install_with_progress(std::string id,
                                                                 ProgressSender progress,
                                                                 CancelHandle cancel) {
    auto waiting = take_turns(installation_turns_, every_installation(), cancel);
    return install_in_turn(std::move(waiting), std::move(id), std::move(progress),
                           std::move(cancel));
}

QCoro::Task<Result<void>> FlatpakProvider::update_with_progress(std::string id,
                                                                ProgressSender progress,
                                                                CancelHandle cancel) {
    CopyChange change = [id, progress, cancel](InstallationKind kind) {
        return update_copy_on_pool(kind, id, progress, cancel);
    };
    auto waiting = take_turns(installation_turns_, every_installation(), std::move(cancel));
    return change_each_copy(std::move(waiting), std::move(id), std::move(change), "was not updated",
                            {});
}

QCoro::Task<Result<void>> FlatpakProvider::install_flatpakref_with_progress(std::string url,
                                                                            ProgressSender progress,
                                                                            CancelHandle cancel) {
    // Cancelling stops the download as well as the install that follows it.
    QCoro::Task<Result<QByteArray>> download = flatpak::download_reference(std::move(url), cancel);
    // In line from now on: the download happens while earlier changes take their turns.
    auto waiting = take_turns(installation_turns_, {InstallationKind::User}, cancel);
    return download_and_install_reference(std::move(download), std::move(waiting),
                                          std::move(progress), std::move(cancel));
}

}  // namespace vorel::daemon::providers
