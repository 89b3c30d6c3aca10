#pragma once

#include <QCoroTask>
#include <optional>
#include <string>
#include <vector>

#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/providers/progress.h"
#include "vorel-daemon/providers/provider.h"
#include "vorel-daemon/support/stem_locks.h"

namespace vorel::daemon::providers {

// The Flatpak source over libflatpak: the per-user and the system-wide installation, with
// descriptive data from the AppStream catalogue. Keeps nothing between calls but each
// installation's turn for changes; every libflatpak call runs inside one closure on
// blocking_pool() with its own thread-default main context, and no libflatpak object leaves that
// closure.
//
// Installs, updates and removals change one installation at a time, in the order asked: a
// libflatpak transaction reads the whole installation (every installed ref, the remotes' cached
// summaries) without a lock of its own, so another transaction's change under it breaks it
// (a directory listed and gone, a cache file renamed away). A change takes its place in line
// when it is asked for and looks at the installation only when its turn has come, so "remove"
// asked after "install" finds the application installed. One that cannot tell yet which
// installation it changes (an install by id, an update, a removal) waits for both. Queries never
// wait for a turn. A change cancelled while it waits never begins.
//
// An application installed both per user and system-wide, or on several branches, is one row in
// the lists; its update applies every update listed for it (and the current branch's), its
// removal removes every branch, in every installation, user first.
//
// The operations that change the system take a CancelHandle: cancelling it stops the libflatpak
// transaction and the remote lookups before it, so that a cancelled install leaves nothing
// installed.
class FlatpakProvider : public PackageSource {
public:
    QCoro::Task<Result<std::vector<Package>>> search(std::string query) override;
    QCoro::Task<Result<std::vector<Package>>> list_installed() override;
    QCoro::Task<Result<std::vector<Package>>> list_updates() override;
    QCoro::Task<Result<void>> install(std::string id) override;
    QCoro::Task<Result<void>> remove(std::string id) override;
    QCoro::Task<Result<void>> remove_in_turn(std::string id, std::function<void()> started,
                                             CancelHandle cancel) override;
    QCoro::Task<Result<void>> update(std::string id) override;
    // Answers when the application has exited.
    QCoro::Task<Result<void>> run(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string category) override;
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override;

    // Installs `id` from the remote its catalogue entry names, else from "flathub", trying the
    // remote's default branch, then "stable", "master", "beta", "main".
    QCoro::Task<Result<void>> install_with_progress(std::string id, ProgressSender progress,
                                                    CancelHandle cancel = {}) override;
    QCoro::Task<Result<void>> update_with_progress(std::string id, ProgressSender progress,
                                                   CancelHandle cancel = {}) override;
    // Fetches the reference file at `url` (http or https, at most 1 MiB), adds the remote it
    // names to the user installation unless one of that name exists, and installs it there.
    QCoro::Task<Result<void>> install_flatpakref_with_progress(std::string url,
                                                               ProgressSender progress,
                                                               CancelHandle cancel = {}) override;

private:
    // Keyed by installation_name(): a change holds its installation's turn for as long as it runs.
    std::shared_ptr<StemLocks> installation_turns_ = std::make_shared<StemLocks>();
};

}  // namespace vorel::daemon::providers
