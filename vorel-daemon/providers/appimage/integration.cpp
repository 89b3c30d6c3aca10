// Desktop integration of one AppImage (icon copy, themed icon, desktop entry, record) and its
// removal. Both take the stem's lock, so they never interleave for one stem.
#include <QCoroFuture>

#include "libvorel/atomic_file.h"
#include "libvorel/regular_file.h"
#include "tamber/permissions.h"
#include "vorel-daemon/providers/appimage/appimage.h"
#include "vorel-daemon/providers/appimage/desktop_entry.h"
#include "vorel-daemon/providers/appimage/files.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/providers/appimage/release_names.h"
#include "vorel-daemon/support/child_run.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

namespace {

using appimage::log;

VorelError io_failure(const std::error_code& error) {
    return VorelError::provider_error(appimage::os_error_text(error));
}

}  // namespace

QCoro::Task<Result<void>> AppImageProvider::process_appimage(fs::path path, std::string stem,
                                                             CancelHandle cancel) {
    auto guard = co_await lock_stem(stem);
    co_return co_await integrate_locked(std::move(path), std::move(stem), std::move(cancel));
}

QCoro::Task<Result<void>> AppImageProvider::process_appimage(fs::path path, std::string stem,
                                                             CancelHandle cancel,
                                                             appimage::InstalledRelease release) {
    auto guard = co_await lock_stem(stem);
    co_return co_await integrate_locked(std::move(path), std::move(stem), std::move(cancel),
                                        std::move(release));
}

QCoro::Task<Result<void>> AppImageProvider::integrate_locked(fs::path path, std::string stem,
                                                             CancelHandle cancel) {
    appimage::InstalledRelease none;
    co_return co_await integrate_locked(std::move(path), std::move(stem), std::move(cancel),
                                        std::move(none));
}

QCoro::Task<Result<void>> AppImageProvider::integrate_locked(fs::path path, std::string stem,
                                                             CancelHandle cancel,
                                                             appimage::InstalledRelease release) {
    const std::string display = appimage::display_form(path);
    if (auto refused = stem_refusal(stem, display))
        co_return std::move(*refused);
    // A line break in the path would add lines of its own to the record and the entry, and a
    // NUL would cut the path short for the system while the record keeps the rest.
    if (appimage::has_control_characters(display))
        co_return VorelError::provider_error("Not an AppImage path: " +
                                             appimage::single_line(display));
    // Only a regular file is an AppImage: a FIFO would hold the reader of its ELF header, and
    // with it the scan or the folder watch, until someone writes to it; a folder cannot run.
    auto regular_job = [path] { return vorel::is_regular_file(path); };
    auto regular_future = pool_run(std::move(regular_job));
    if (!co_await regular_future)
        co_return VorelError::provider_error("Not a regular file: " +
                                             appimage::single_line(display));
    const std::vector<fs::path> folders = {appimages_dir_, data_dir_, applications_dir_,
                                           icons_dir()};
    auto folders_job = [folders] {
        for (const auto& folder : folders) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec)
                return ec;
        }
        return std::error_code();
    };
    auto folders_future = pool_run(std::move(folders_job));
    if (const std::error_code failed = co_await folders_future)
        co_return io_failure(failed);

    auto chmod_job = [path] {
        return tamber::permissions::set_executable_permissions(path, false);
    };
    auto chmod_future = pool_run(std::move(chmod_job));
    co_await chmod_future;

    Result<AppImageMeta> extracted = co_await extract_metadata(path, cancel);
    if (!extracted.ok())
        co_return std::move(extracted).error();
    AppImageMeta meta = std::move(extracted).value();
    if (cancel.is_cancelled()) {
        if (meta.icon) {
            const fs::path unused = *meta.icon;
            auto drop_job = [unused] { appimage::remove_file(unused); };
            auto drop_future = pool_run(std::move(drop_job));
            co_await drop_future;
        }
        co_return VorelError::cancelled();
    }

    std::optional<fs::path> icon_copy;
    if (meta.icon) {
        const fs::path temporary = *meta.icon;
        const fs::path destination =
            icons_dir() / (stem + "." + appimage::extension_or(temporary, "png"));
        auto copy_job = [temporary, destination] {
            const bool copied = !appimage::copy_replacing(temporary, destination);
            appimage::remove_file(temporary);
            return copied;
        };
        auto copy_future = pool_run(std::move(copy_job));
        if (co_await copy_future)
            icon_copy = destination;
    }

    std::optional<std::string> theme_icon;
    if (icon_copy)
        theme_icon = co_await install_icon_to_hicolor(stem, *icon_copy);

    appimage::DesktopEntryValues entry;
    entry.name = meta.name;
    entry.comment = meta.comment;
    entry.path = appimage::display_form(path);
    entry.icon = theme_icon  ? *theme_icon
                 : icon_copy ? appimage::display_form(*icon_copy)
                             : std::string("application-x-executable");
    entry.categories = meta.categories;
    entry.version = meta.version;
    entry.update_info = meta.update_info;

    appimage::RecordValues record;
    record.stem = stem;
    record.name = meta.name;
    record.version = meta.version;
    record.description = meta.comment;
    record.path = appimage::display_form(path);
    record.update_info = meta.update_info;
    record.icon_path = icon_copy ? appimage::display_form(*icon_copy) : std::string();
    // The release's tag is what later checks compare with: the file's own version stays when it
    // says the same ("2.0" for "v2.0"). Under the same tag, they compare the asset's build.
    if (!release.tag.empty()) {
        record.release = release.tag;
        record.release_build = release.build;
        if (appimage::versions_differ(meta.version, release.tag))
            record.version = release.tag;
    }

    const fs::path entry_file = desktop_entry_file(stem);
    const std::string entry_text = appimage::desktop_entry_text(entry);
    const fs::path record_file = info_file(stem);
    const std::string record_content = appimage::record_text(record);
    // A cancelled integration writes no desktop entry and no record.
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    auto write_job = [entry_file, entry_text, record_file, record_content] {
        if (auto error = replace_file_contents(entry_file, entry_text, 0644))
            return error;
        return replace_file_contents(record_file, record_content, 0644);
    };
    auto write_future = pool_run(std::move(write_job));
    if (const std::error_code failed = co_await write_future)
        co_return io_failure(failed);
    // The scan and the folder watch integrate without a transaction that would tell the
    // dispatcher: its cached catalogue must not hide the AppImage from searches.
    report_change();

    co_await refresh_desktop_database();
    log()->info("AppImage processed: {} ({})", appimage::single_line(meta.name), stem);
    co_return Result<void>{};
}

QCoro::Task<std::optional<std::string>> AppImageProvider::install_icon_to_hicolor(std::string stem,
                                                                                  fs::path icon) {
    const fs::path target = hicolor_icon_path(stem, appimage::extension_or(icon, "png"));
    auto job = [icon, target] {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        return !ec && !appimage::copy_replacing(icon, target);
    };
    auto future = pool_run(std::move(job));
    if (!co_await future)
        co_return std::nullopt;
    co_await refresh_icon_cache();
    co_return "vorel-appimage-" + stem;
}

QCoro::Task<> AppImageProvider::cleanup_stem(std::string stem) {
    if (!appimage::is_single_component(stem))
        co_return;
    auto guard = co_await lock_stem(stem);
    co_await cleanup_locked(std::move(stem));
}

QCoro::Task<> AppImageProvider::cleanup_locked(std::string stem) {
    const fs::path record = info_file(stem);
    const fs::path entry = desktop_entry_file(stem);
    const fs::path default_icon = icon_file(stem);
    const fs::path icons = icons_dir();
    std::vector<fs::path> themed;
    for (const char* ext : {"svg", "svgz", "png"})
        themed.push_back(hicolor_icon_path(stem, ext));
    auto job = [record, entry, default_icon, icons, themed] {
        std::optional<fs::path> icon;
        if (auto text = read_text_file_now(record)) {
            auto value = appimage::first_path(*text, "ICON_PATH=");
            // Only an icon copy of our own store is ever deleted, whatever the record says.
            if (value && appimage::directly_inside(*value, icons))
                icon = fs::path(*value);
        }
        appimage::remove_file(entry);
        appimage::remove_file(icon.value_or(default_icon));
        for (const auto& path : themed) {
            if (appimage::exists_following_links(path))
                appimage::remove_file(path);
        }
        appimage::remove_file(record);
    };
    auto future = pool_run(std::move(job));
    co_await future;
    report_change();
    co_await refresh_desktop_database();
    co_await refresh_icon_cache();
}

QCoro::Task<> AppImageProvider::refresh_desktop_database() {
    ChildRun run;
    run.program = "update-desktop-database";
    run.args = {applications_dir_.string()};
    co_await run_child(std::move(run));
}

QCoro::Task<> AppImageProvider::refresh_icon_cache() {
    ChildRun run;
    run.program = "gtk-update-icon-cache";
    run.args = {"-f", "-t", hicolor_dir().string()};
    co_await run_child(std::move(run));
}

}  // namespace vorel::daemon::providers
