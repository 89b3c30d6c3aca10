// Installing a local AppImage file into the folder, removing an installed one, and launching one.
#include <sys/stat.h>
#include <QCoroFuture>

#include "libvorel/file_identity.h"
#include "libvorel/regular_file.h"
#include "tamber/move_appimage.h"
#include "vorel-daemon/providers/appimage/appimage.h"
#include "vorel-daemon/providers/appimage/files.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/support/child_run.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

namespace {

VorelError invalid_id(const std::string& id) {
    return VorelError::provider_error("Invalid AppImage id: " + id);
}

// The stem of an "appimage:" id when it names a single file (no listed package has the empty
// stem).
std::optional<std::string> stem_of_id(const std::string& id) {
    constexpr std::string_view kPrefix = "appimage:";
    if (!id.starts_with(kPrefix))
        return std::nullopt;
    std::string stem = id.substr(kPrefix.size());
    if (stem.empty() || !appimage::is_single_component(stem))
        return std::nullopt;
    return stem;
}

// Where the file that an install names lies.
struct Placement {
    bool found = false;                 // a regular file is there (links followed)
    std::optional<fs::path> in_folder;  // the AppImage folder's own entry for it, if it has one
};

fs::path canonical_or_empty(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return ec ? fs::path() : real;
}

// A file already in the AppImage folder, reached through a link or under a second name, stays
// there under its own name: moving it to the name the install was given would rename another
// installed AppImage and leave its record and menu entry pointing at nothing. Blocking.
Placement place(const fs::path& source, const fs::path& folder, const fs::path& destination) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    Placement placement{true, std::nullopt};
    const fs::path real_folder = canonical_or_empty(folder);
    if (real_folder.empty())
        return placement;
    std::error_code ec;
    const fs::path absolute = fs::absolute(source, ec);
    if (!ec && canonical_or_empty(absolute.parent_path()) == real_folder) {
        placement.in_folder = folder / source.filename();
        return placement;
    }
    const fs::path real_source = canonical_or_empty(source);
    if (real_source.parent_path() == real_folder) {
        placement.in_folder = folder / real_source.filename();
        return placement;
    }
    // The entry itself, not a link to the file: that is the entry the folder has for it.
    const FileIdentity file = FileIdentity::of(st);
    const auto same_file = [&file](const fs::path& entry) { return identity_of(entry) == file; };
    if (same_file(destination)) {
        placement.in_folder = destination;
        return placement;
    }
    if (st.st_nlink > 1) {
        for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            if (appimage::is_appimage_path(it->path()) && same_file(it->path())) {
                placement.in_folder = it->path();
                break;
            }
        }
    }
    return placement;
}

}  // namespace

QCoro::Task<Result<void>> AppImageProvider::install(std::string id) {
    co_return co_await install_with_progress(std::move(id), ProgressSender{}, CancelHandle{});
}

QCoro::Task<Result<void>> AppImageProvider::install_with_progress(std::string path_text,
                                                                  ProgressSender,
                                                                  CancelHandle cancel) {
    const fs::path source(path_text);
    const auto named_stem = stem_from_path(source);
    if (!named_stem)
        co_return VorelError::provider_error("Not an AppImage path: " + path_text);

    const fs::path folder = appimages_dir_;
    auto mkdir_job = [folder] {
        std::error_code ec;
        fs::create_directories(folder, ec);
        return ec;
    };
    auto mkdir_future = pool_run(std::move(mkdir_job));
    if (const std::error_code failed = co_await mkdir_future)
        co_return VorelError::provider_error(appimage::os_error_text(failed));

    const fs::path named_destination = default_appimage_path(*named_stem);
    auto place_job = [source, folder, named_destination] {
        return place(source, folder, named_destination);
    };
    auto place_future = pool_run(std::move(place_job));
    const Placement placement = co_await place_future;
    if (!placement.found)
        co_return VorelError::provider_error("Failed to move AppImage to install directory");

    // Every rule a name must pass is checked before anything moves: a refused file stays where
    // it was.
    const fs::path destination = placement.in_folder.value_or(named_destination);
    const auto stem = placement.in_folder ? stem_from_path(destination) : named_stem;
    if (!stem) {
        co_return VorelError::provider_error(
            "Not an AppImage path: " + appimage::single_line(appimage::display_form(destination)));
    }
    if (auto refused = stem_refusal(*stem, path_text))
        co_return std::move(*refused);
    // A line break in the path would add lines of its own to the record and the desktop entry.
    if (appimage::has_control_characters(appimage::display_form(destination)))
        co_return VorelError::provider_error("Not an AppImage path: " + path_text);
    // An update or removal of the same AppImage finishes first; this install is judged after it.
    auto changes = change_locks_;
    auto changing = co_await changes->lock(*stem, cancel);
    if (!changing)
        co_return VorelError::cancelled();
    // Held from before the move until the record is written: the folder watch sees the file
    // arrive and would otherwise integrate it a second time, beside this install.
    auto guard = co_await lock_stem(*stem);
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    if (!placement.in_folder) {
        // An installed AppImage of that name gives way only to one that runs here; a source that
        // is no file, or is that very file, replaces nothing.
        auto vet_job = [source, destination] {
            std::error_code ec;
            if (!vorel::is_regular_file(source) ||
                !fs::exists(fs::symlink_status(destination, ec)) ||
                fs::equivalent(source, destination, ec))
                return std::optional<std::string>();
            return appimage::not_for_this_machine(source, "The file to install");
        };
        auto vet_future = pool_run(std::move(vet_job));
        if (auto refused = co_await vet_future)
            co_return VorelError::provider_error(*refused + "; the installed one is kept");
        const std::string name = destination.filename().string();
        auto move_job = [source, destination, name] {
            // Only a file is moved (a link is followed to it), and the install succeeds only when
            // a file is what the folder holds afterwards: never a link that leads nowhere.
            return vorel::is_regular_file(source) &&
                   tamber::appimage::move_appimage(source, destination, name, false) &&
                   vorel::is_regular_file(destination);
        };
        auto move_future = pool_run(std::move(move_job));
        if (!co_await move_future)
            co_return VorelError::provider_error("Failed to move AppImage to install directory");
    }
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    co_return co_await integrate_locked(destination, *stem, std::move(cancel));
}

QCoro::Task<Result<void>> AppImageProvider::remove(std::string id) {
    const auto stem = stem_of_id(id);
    if (!stem)
        co_return invalid_id(id);
    // Waits for a running update of the AppImage: removed afterwards, it stays removed.
    auto changes = change_locks_;
    auto changing = co_await changes->lock(*stem);
    const fs::path file = co_await resolve_appimage_path(*stem);
    // The file goes only from the AppImage folder: a record naming a file elsewhere (edited, or
    // left from another home) does not make that file ours to delete.
    const fs::path folder = appimages_dir_;
    auto delete_job = [file, folder] {
        if (appimage::directly_inside(file, folder))
            appimage::remove_file(file);
    };
    auto delete_future = pool_run(std::move(delete_job));
    co_await delete_future;
    co_await cleanup_stem(*stem);
    co_return Result<void>{};
}

QCoro::Task<Result<void>> AppImageProvider::run(std::string id) {
    const auto stem = stem_of_id(id);
    if (!stem)
        co_return invalid_id(id);
    const fs::path file = co_await resolve_appimage_path(*stem);
    if (!appimage::exists_following_links(file))
        co_return VorelError::package_not_found(id);
    // Without arguments, with the daemon's environment, working folder and standard streams, but
    // default signal handling; not waited for.
    ChildRun launch;
    launch.program = file.string();
    launch.detach = true;
    const ChildOutcome outcome = co_await run_child(std::move(launch));
    if (!outcome.started) {
        co_return VorelError::provider_error(
            "Failed to launch AppImage: " +
            appimage::os_error_text(std::error_code(outcome.error_number, std::system_category())));
    }
    co_return Result<void>{};
}

}  // namespace vorel::daemon::providers
