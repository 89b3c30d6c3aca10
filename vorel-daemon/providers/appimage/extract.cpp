// Metadata of one AppImage: the update information of its ELF section, then what the AppImage
// unpacks into a private temporary folder (desktop entry, AppStream summary, icon).
#include <sys/stat.h>
#include <QCoroFuture>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "tamber/icon.h"
#include "tamber/permissions.h"
#include "vorel-daemon/providers/appimage/appimage.h"
#include "vorel-daemon/providers/appimage/elf.h"
#include "vorel-daemon/providers/appimage/files.h"
#include "vorel-daemon/providers/appimage/log.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"
#include "vorel-daemon/support/child_run.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

namespace {

using appimage::log;

fs::path temp_dir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? fs::path(dir) : fs::path("/tmp");
}

// How long an AppImage may take to unpack itself: VOREL_APPIMAGE_EXTRACT_TIMEOUT seconds, two
// minutes when unset or not a positive whole number. One that hangs would otherwise hold up the
// start-up scan and every change the folder watch reports after it.
std::chrono::seconds unpack_time_limit() {
    constexpr std::chrono::seconds kDefault{120};
    const char* text = std::getenv("VOREL_APPIMAGE_EXTRACT_TIMEOUT");
    if (!text || !*text)
        return kDefault;
    char* end = nullptr;
    errno = 0;
    const long seconds = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || seconds <= 0 || seconds > 24 * 3600)
        return kDefault;
    return std::chrono::seconds(seconds);
}

// The text of the first entry with the extension `ext` (exact case) in each folder in turn.
// `first_only`: the first such entry ends the search even when it cannot be read.
std::optional<std::string> first_text_with_extension(const std::vector<fs::path>& folders,
                                                     const std::string& ext, bool first_only) {
    for (const auto& folder : folders) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const fs::path& path = it->path();
            if (path.extension() != "." + ext)
                continue;
            auto text = read_text_file_now(path);
            if (text || first_only)
                return text;
        }
    }
    return std::nullopt;
}

std::optional<std::string> find_desktop_content(const fs::path& root) {
    return first_text_with_extension({root, root / "usr/share/applications"}, "desktop", true);
}

// The summary of the first readable AppStream file, if it has one.
std::optional<std::string> find_appstream(const fs::path& root) {
    auto text = first_text_with_extension({root / "usr/share/metainfo", root / "usr/share/appdata"},
                                          "xml", false);
    if (!text)
        return std::nullopt;
    return appimage::extract_appstream_summary(*text);
}

AppImageMeta read_squashfs_meta(const fs::path& root, const fs::path& appimage) {
    AppImageMeta meta;
    if (auto entry = find_desktop_content(root))
        meta = appimage::parse_desktop(*entry);
    else
        meta = AppImageMeta::default_from_path(appimage);
    if (auto summary = find_appstream(root); summary && meta.comment.empty())
        meta.comment = *summary;
    meta.icon = tamber::icon::select_best_icon(tamber::icon::find_icons_in_dir(root));
    return meta;
}

// A private copy of the chosen icon in the temporary folder, or nothing.
std::optional<fs::path> keep_icon(const fs::path& icon) {
    struct stat st {};
    if (::stat(icon.c_str(), &st) != 0)
        return std::nullopt;
    const std::string ext = appimage::extension_or(icon, "png");
    const fs::path copy = temp_dir() / ("vorel-icon-" + appimage::uuid_simple() + "." + ext);
    if (appimage::copy_to_new(icon, copy))
        return std::nullopt;
    return copy;
}

}  // namespace

QCoro::Task<Result<AppImageMeta>> AppImageProvider::extract_metadata(fs::path path,
                                                                     CancelHandle cancel) {
    std::error_code absolute_error;
    fs::path appimage_path = fs::absolute(path, absolute_error);
    if (absolute_error)
        appimage_path = path;
    auto elf_job = [appimage_path] {
        return appimage::read_upd_info_from_elf(appimage_path).value_or("");
    };
    auto elf_future = pool_run(std::move(elf_job));
    const std::string elf_update_info = co_await elf_future;

    AppImageMeta fallback = AppImageMeta::default_from_path(appimage_path);
    fallback.update_info = elf_update_info;

    const fs::path folder = temp_dir() / ("vorel-appimage-" + appimage::uuid_simple());
    auto mkdir_job = [folder] {
        std::error_code ec;
        fs::create_directories(folder.parent_path(), ec);
        // Only this daemon's user may look into the unpacked tree.
        return ::mkdir(folder.c_str(), 0700) == 0;
    };
    auto mkdir_future = pool_run(std::move(mkdir_job));
    if (!co_await mkdir_future)
        co_return fallback;

    auto chmod_job = [appimage_path] {
        return tamber::permissions::set_executable_permissions(appimage_path, false);
    };
    auto chmod_future = pool_run(std::move(chmod_job));
    co_await chmod_future;

    const std::chrono::seconds time_limit = unpack_time_limit();
    ChildRun unpack;
    unpack.program = appimage_path.string();
    unpack.args = {"--appimage-extract"};
    unpack.working_dir = folder;
    unpack.discard_output = true;
    // Nothing to answer: an AppImage that asks would otherwise wait on the daemon's own input.
    unpack.null_input = true;
    unpack.stop = cancel;
    unpack.time_limit = time_limit;
    unpack.own_process_group = true;
    const ChildOutcome outcome = co_await run_child(std::move(unpack));
    if (outcome.timed_out) {
        auto remove_job = [folder] { appimage::remove_tree(folder); };
        auto remove_future = pool_run(std::move(remove_job));
        co_await remove_future;
        log()->warn("Unpacking {} took longer than {} s; it was stopped and the AppImage skipped",
                    appimage::quoted(appimage_path.native()), time_limit.count());
        co_return VorelError::provider_error("Unpacking the AppImage took longer than " +
                                             std::to_string(time_limit.count()) + " s");
    }

    const fs::path root = folder / "squashfs-root";
    const bool unpacked = outcome.exited_with(0);
    auto read_job = [folder, root, appimage_path, unpacked,
                     cancel]() -> std::optional<AppImageMeta> {
        std::optional<AppImageMeta> meta;
        if (unpacked && !cancel.is_cancelled()) {
            meta = read_squashfs_meta(root, appimage_path);
            if (meta->icon)
                meta->icon = keep_icon(*meta->icon);
        }
        appimage::remove_tree(folder);
        return meta;
    };
    auto read_future = pool_run(std::move(read_job));
    std::optional<AppImageMeta> meta = co_await read_future;
    if (!meta)
        co_return fallback;
    if (!elf_update_info.empty())
        meta->update_info = elf_update_info;
    AppImageMeta found = std::move(*meta);
    co_return found;
}

}  // namespace vorel::daemon::providers
