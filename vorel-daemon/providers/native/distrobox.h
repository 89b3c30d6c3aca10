#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/providers/native/container_images.h"
#include "vorel-daemon/providers/native/family.h"
#include "vorel-daemon/providers/provider.h"
#include "vorel-daemon/support/stem_locks.h"

namespace vorel::daemon::providers {

// The native source: local .deb, .rpm and pacman package files installed into one Distrobox
// container per family, their desktop entries, icons and commands exported to the home folder.
// Each installed package is remembered only by its ".info" record in `packages_dir`; every query
// reads the records anew. Updates and launching are refused.
class DistroboxProvider : public PackageSource {
public:
    // HOME ("/root" when unset or not UTF-8) and the container images from the environment.
    DistroboxProvider();
    DistroboxProvider(std::filesystem::path home_dir, ContainerImages images);

    QCoro::Task<Result<std::vector<Package>>> search(std::string query) override;
    QCoro::Task<Result<std::vector<Package>>> list_installed() override;
    QCoro::Task<Result<std::vector<Package>>> list_updates() override;
    QCoro::Task<Result<void>> install(std::string path) override;
    QCoro::Task<Result<void>> remove(std::string id) override;
    // Waits for the container's turn (a cancel meanwhile means the removal never happens), then
    // reads the record as it stands at that turn and removes the package.
    QCoro::Task<Result<void>> remove_in_turn(std::string id, std::function<void()> started,
                                             CancelHandle cancel) override;
    QCoro::Task<Result<void>> update(std::string id) override;
    QCoro::Task<Result<void>> run(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string category) override;
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override;

    // Installs a package file. A cancel before the script starts in the container gives up at
    // the next step, with nothing installed; once the script runs, the package manager is never
    // interrupted mid-transaction: the handle refuses every cancel from then on
    // (CancelHandle::begin_uncancellable), and the answer is the install's real outcome. No
    // percentages.
    QCoro::Task<Result<void>> install_with_progress(std::string path, ProgressSender progress,
                                                    CancelHandle cancel) override;
    // Refuses, as update() does.
    QCoro::Task<Result<void>> update_with_progress(std::string id, ProgressSender progress,
                                                   CancelHandle cancel) override;

    // The packages of every usable record, in the order the folder lists them, once the
    // unfinished records of containers that nothing of this daemon works in are settled
    // (settle_container). Never fails.
    QCoro::Task<std::vector<Package>> read_installed();
    // Settles the records of `container` that an install or removal left unfinished (record.h)
    // and whose script no longer runs, from what the container has: the export log in the work
    // folder, and its package manager's answer whether the package is installed. An install
    // that went in is recorded as it would have been at its end (and exports nothing more); one
    // that did not leaves the record it was written over, or none. A removal whose package is
    // gone drops the record and its exports; one whose package stays keeps the record. Where the
    // container cannot answer, the record stays unfinished (and listed). The caller holds the
    // container's turn.
    QCoro::Task<> settle_container(std::string container);
    // Whether `distrobox list` shows the container (running or not). Never fails.
    QCoro::Task<bool> container_exists(std::string container);
    // Creates the container from `image` unless it exists.
    QCoro::Task<Result<void>> ensure_container(std::string container, std::string image,
                                               CancelHandle cancel = {});
    // Runs the install script in the container on a copy of the package file, then records what
    // it exported. The record is written, unfinished, before the script starts, so that a daemon
    // that ends meanwhile leaves the package recorded (settle_container). The records of other
    // packages of the container that the package manager no longer has once it is in (the new
    // package took their place) are dropped. The record takes the place of every earlier record of
    // the package in the container (the same package under another file name included), and the
    // earlier exports this version no longer exports go, where they still carry the package's mark
    // and no other record names them. The caller holds the container's turn. Once the script has
    // started, the handle refuses every cancel.
    QCoro::Task<Result<void>> install_and_export(std::string container, std::string path,
                                                 std::string guessed_name, FileFamily family,
                                                 CancelHandle cancel = {});
    // Runs the uninstall script in the container, then deletes the package's own exports and
    // its records (remove_exports_and_record); the record is marked unfinished while the script
    // runs. A package the container no longer has (the script fails because it is not there) is
    // removed as well. The caller holds the container's turn.
    // remove() skips the script for a record whose package name is unknown: the package stays in
    // the container, and only its exports and record go.
    QCoro::Task<Result<void>> uninstall_package(std::string container, std::string name,
                                                std::string real_name, PkgType type);

    const std::filesystem::path& home_dir() const { return home_dir_; }
    const std::filesystem::path& packages_dir() const { return packages_dir_; }

    // Which of `names` the package manager of `container` (of family `type`) has installed;
    // nothing when the container cannot tell.
    QCoro::Task<std::optional<std::map<std::string, bool>>> query_installed(
        std::string container, PkgType type, std::vector<std::string> names);

private:
    // A fresh, unused work folder path in the home folder, in use by this daemon until drop_work.
    std::filesystem::path new_work_folder();
    QCoro::Task<> drop_work(std::filesystem::path work);
    // Removes the work folders of the daemon's own name form that no record names and nothing
    // works in: left by a daemon that ended between its steps.
    QCoro::Task<> sweep_work_folders();
    // Records what the install script reported in `log_text`, as the record `record_file`
    // of `guessed` in `container`, in place of the package's earlier records; `what` names the
    // install in messages. Drops the records of the container's packages that are gone now.
    QCoro::Task<Result<void>> record_install(std::string container, std::string guessed,
                                             PkgType type, std::string log_text, std::string what);
    // Drops the records of `container` other than `kept_file` whose package the package manager
    // no longer has, and the exports they alone name that are still those packages' own, except
    // those in `exported` (what the package just installed exports).
    QCoro::Task<> drop_gone_records(std::string container, PkgType type, std::string kept_file,
                                    std::vector<std::string> exported_apps,
                                    std::vector<std::string> exported_bins);
    // Deletes the record of `name` and every other record of the package `real_name` in the
    // container, and those of the desktop entries and commands they name that are still the
    // package's own (export_mark.h) and that no other record names.
    QCoro::Task<> remove_exports_and_record(std::string container, std::string name,
                                            std::string real_name);

    std::filesystem::path home_dir_;
    std::filesystem::path packages_dir_;
    ContainerImages images_;
    // A container's package manager runs one transaction at a time and makes a second one fail
    // at once (apt-get, dpkg, dnf and pacman each hold a lock), so the installs and removals of
    // one container take turns: from its creation to the end of the script in it.
    std::shared_ptr<StemLocks> container_turns_ = std::make_shared<StemLocks>();
    // The work folders of this daemon's changes, by name (main thread only).
    std::shared_ptr<std::set<std::string>> live_work_ = std::make_shared<std::set<std::string>>();
};

}  // namespace vorel::daemon::providers
