#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "vorel-daemon/providers/appimage/meta.h"
#include "vorel-daemon/providers/appimage/release_build.h"
#include "vorel-daemon/providers/cancel_handle.h"
#include "vorel-daemon/providers/provider.h"
#include "vorel-daemon/support/stem_locks.h"

namespace vorel::daemon::providers {

// The AppImage source: AppImage files in ~/.appimages, and for each integrated one a `.info`
// record and an icon copy in ~/.local/share/vorel/appimages, a desktop entry and a themed icon.
// All state is on disk; the object only knows the folders. Main thread only.
class AppImageProvider : public PackageSource,
                         public std::enable_shared_from_this<AppImageProvider> {
public:
    // Keeps the folder's watch alive while held; dropping it ends the watch and its task.
    using WatcherHandle = std::shared_ptr<void>;

    // Folders under HOME ("/root" when HOME is unset or not UTF-8); nothing is created.
    AppImageProvider();

    QCoro::Task<Result<std::vector<Package>>> search(std::string query) override;
    QCoro::Task<Result<std::vector<Package>>> list_installed() override;
    QCoro::Task<Result<std::vector<Package>>> list_updates() override;
    QCoro::Task<Result<void>> install(std::string id) override;
    QCoro::Task<Result<void>> remove(std::string id) override;
    QCoro::Task<Result<void>> update(std::string id) override;
    QCoro::Task<Result<void>> run(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> search_category(std::string category) override;
    QCoro::Task<Result<std::optional<Package>>> get_app_info(std::string id) override;
    QCoro::Task<Result<std::vector<Package>>> fetch_all() override;

    // Install and update that give up at their next step once `cancel` is cancelled: a download
    // or an unpacking in progress is stopped, and no record or desktop entry is written after it.
    // Neither reports percentages.
    QCoro::Task<Result<void>> install_with_progress(std::string path, ProgressSender progress,
                                                    CancelHandle cancel) override;
    QCoro::Task<Result<void>> update_with_progress(std::string id, ProgressSender progress,
                                                   CancelHandle cancel) override;
    // Starts the folder's watch, then its scan (start_watcher and scan_and_sync below); the watch
    // lasts while the handle is held. The provider must be held by a shared_ptr.
    BackgroundWork start_background_work(std::shared_ptr<spdlog::logger> startup_log) override;

    // How many update checks run at the same time.
    static constexpr std::size_t kConcurrentChecks = 4;

    // Every record of the data folder as a package; never fails.
    QCoro::Task<Result<std::vector<Package>>> read_installed();

    // Integrates every AppImage of the folder that has no record yet and, when the folder could
    // be listed completely, cleans up the records whose AppImage is gone. Never fails.
    QCoro::Task<> scan_and_sync();
    // Starts watching the AppImage folder, made first when missing; the error carries the
    // system's message. Reports are handled while a scan runs, each stem under its lock.
    static Expected<WatcherHandle, std::string> start_watcher(
        std::shared_ptr<AppImageProvider> provider);

    // Makes the file executable, reads its metadata and writes icon copies, themed icon, desktop
    // entry and record for the stem, then refreshes the desktop database.
    QCoro::Task<Result<void>> process_appimage(std::filesystem::path path, std::string stem,
                                               CancelHandle cancel = {});
    // The same after an update from `release`, the GitHub release just installed: its tag is
    // recorded as the version (the file keeps its name, and with it any version the name spells)
    // and its asset's build beside it.
    QCoro::Task<Result<void>> process_appimage(std::filesystem::path path, std::string stem,
                                               CancelHandle cancel,
                                               appimage::InstalledRelease release);
    // Removes the desktop entry, icons and record of the stem and refreshes the desktop's caches.
    QCoro::Task<> cleanup_stem(std::string stem);
    // Integrates the AppImage at `path` unless its stem's record names a file that is there.
    // Anything but a regular file is skipped with a log line.
    QCoro::Task<> process_if_new(std::filesystem::path path);
    // After `removed`, an AppImage file of the stem, was deleted: removes the stem's integration
    // unless its record names another file that is still there. Whether it was removed.
    QCoro::Task<bool> cleanup_after_removal(std::filesystem::path removed, std::string stem);
    // Holds one stem for the caller: integrations, clean-ups and record edits of a stem take it.
    QCoro::Task<StemLocks::Guard> lock_stem(std::string stem);

    // Lets the AppImage unpack itself in a private temporary folder and reads its desktop entry,
    // AppStream summary, icon and update information; falls back to the file name. Fails only
    // when the unpacking outlasts its time limit: the AppImage is then stopped and skipped.
    static QCoro::Task<Result<AppImageMeta>> extract_metadata(std::filesystem::path path,
                                                              CancelHandle cancel = {});

    // The path of the AppImage file of a stem: the record's first PATH when something exists
    // there, else the default path.
    QCoro::Task<std::filesystem::path> resolve_appimage_path(std::string stem) const;

    static std::optional<std::string> stem_from_path(const std::filesystem::path& path);
    // Why nothing may be moved or written for `stem`, as the error to answer with `shown` naming
    // the file; nothing when it may. The stem must be a non-empty single file-name component
    // without control characters (an id made of it must name a listed package), and every file
    // written for it must fit a file name, with the temporary name it is first written under.
    std::optional<VorelError> stem_refusal(const std::string& stem, std::string_view shown) const;
    std::filesystem::path info_file(const std::string& stem) const;
    std::filesystem::path icon_file(const std::string& stem) const;
    std::filesystem::path icons_dir() const { return data_dir_ / "icons"; }
    std::filesystem::path hicolor_dir() const;
    std::filesystem::path hicolor_icon_path(const std::string& stem, const std::string& ext) const;
    std::filesystem::path desktop_entry_file(const std::string& stem) const;
    std::filesystem::path default_appimage_path(const std::string& stem) const;

    // The daemon's own folder where the update tool works on copies of AppImages.
    std::filesystem::path update_work_dir() const;
    // Removes what updates cut short by an end of the daemon left (a kill, a power cut): the
    // download files of the AppImage folder and the tool's folders, each by its exact name form
    // and kind (never a link, nor anything else of another name), once no update of its stem
    // runs. Never fails.
    QCoro::Task<> remove_leftovers();

    const std::filesystem::path& appimages_dir() const { return appimages_dir_; }
    const std::filesystem::path& applications_dir() const { return applications_dir_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }
    const std::filesystem::path& home_dir() const { return home_dir_; }

private:
    QCoro::Task<Result<void>> integrate_locked(std::filesystem::path path, std::string stem,
                                               CancelHandle cancel = {});
    // A release as a class-type default argument would be a temporary inside the caller's
    // co_await, which g++ 12 may destroy twice: those without one pass none by name.
    QCoro::Task<Result<void>> integrate_locked(std::filesystem::path path, std::string stem,
                                               CancelHandle cancel,
                                               appimage::InstalledRelease release);
    // The record's update information, else the AppImage's ELF section's; empty without.
    QCoro::Task<std::string> update_info_of(std::string stem, std::filesystem::path appimage);
    QCoro::Task<> cleanup_locked(std::string stem);
    QCoro::Task<std::optional<std::string>> install_icon_to_hicolor(std::string stem,
                                                                    std::filesystem::path icon);
    // Whether an AppImage of the stem lies in the AppImage folder now.
    bool has_appimage_in_folder(const std::string& stem) const;
    // Whether the stem's record names a file (other than `except`) that is there now.
    QCoro::Task<bool> recorded_file_present(std::string stem, std::filesystem::path except = {});
    QCoro::Task<> refresh_desktop_database();
    QCoro::Task<> refresh_icon_cache();

    std::filesystem::path appimages_dir_;
    std::filesystem::path applications_dir_;
    std::filesystem::path data_dir_;
    std::filesystem::path home_dir_;
    std::shared_ptr<StemLocks> locks_;
    // Changes to one AppImage (install, update, removal) take turns, each judged when its turn
    // comes; taken before the stem's lock in `locks_`, never while holding it.
    std::shared_ptr<StemLocks> change_locks_ = std::make_shared<StemLocks>();
};

}  // namespace vorel::daemon::providers
