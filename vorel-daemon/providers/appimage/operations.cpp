// Installing a local AppImage file into the folder, removing an installed one, and launching one.
#include <sys/stat.h>
#include <QCoroFuture>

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

// The stem of an "appimage:" id when it names a single file.
std::optional<std::string> stem_of_id(const std::string& id) {
    constexpr std::string_view kPrefix = "appimage:";
    if (!id.starts_with(kPrefix))
        return std::nullopt;
    std::string stem = id.substr(kPrefix.size());
    if (!appimage::is_single_component(stem))
        return std::nullopt;
    return stem;
}

// The path without "." components, so that "a//b/./c" and "a/b/c" compare equal.
fs::path without_dot_components(const fs::path& path) {
    fs::path out;
    for (const auto& part : path) {
        if (part != ".")
            out /= part;
    }
    return out;
}

}  // namespace

QCoro::Task<Result<void>> AppImageProvider::install(std::string id) {
    co_return co_await install_with_progress(std::move(id), ProgressSender{}, CancelHandle{});
}

QCoro::Task<Result<void>> AppImageProvider::install_with_progress(std::string path_text,
                                                                  ProgressSender,
                                                                  CancelHandle cancel) {
    const fs::path source(path_text);
    const auto stem = stem_from_path(source);
    if (!stem)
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

    const fs::path destination = default_appimage_path(*stem);
    // A line break in the path would add lines of its own to the record and the desktop entry.
    if (appimage::has_control_characters(appimage::display_form(destination)))
        co_return VorelError::provider_error("Not an AppImage path: " + path_text);
    // Held from before the move until the record is written: the folder watch sees the file
    // arrive and would otherwise integrate it a second time, beside this install.
    auto guard = co_await lock_stem(*stem);
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    if (without_dot_components(source) != without_dot_components(destination)) {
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
            const auto is_file = [](const fs::path& path) {
                struct stat st {};
                return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            };
            return is_file(source) &&
                   tamber::appimage::move_appimage(source, destination, name, false) &&
                   is_file(destination);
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
    const fs::path file = co_await resolve_appimage_path(*stem);
    auto delete_job = [file] { appimage::remove_file(file); };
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
