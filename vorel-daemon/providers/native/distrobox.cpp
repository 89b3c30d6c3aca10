#include "vorel-daemon/providers/native/distrobox.h"

#include <QCoroFuture>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "libvorel/atomic_file.h"
#include "libvorel/control_text.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/logging.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/native/container_list.h"
#include "vorel-daemon/providers/native/distrobox_scripts.h"
#include "vorel-daemon/providers/native/export_log.h"
#include "vorel-daemon/providers/native/export_mark.h"
#include "vorel-daemon/providers/native/record.h"
#include "vorel-daemon/support/captured_process.h"
#include "vorel-daemon/support/detached_launch.h"
#include "vorel-daemon/support/home_dir.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/pool_run.h"
#include "vorel-daemon/support/safe_name.h"

namespace fs = std::filesystem;

namespace vorel::daemon::providers {

namespace {

auto log() {
    return logger("vorel_daemon::providers::distrobox");
}

// Runs a command whose outcome nobody looks at (the container's first start).
QCoro::Task<> run_ignoring_outcome(std::string program, std::vector<std::string> args) {
    auto outcome = co_await launch_and_wait(std::move(program), std::move(args));
    (void)outcome;
}

// Runs a command in the container with the home folder as working directory, where
// `distrobox enter` starts it too: the container scripts are named relative to it.
QCoro::Task<Expected<ProgramExit, std::string>> enter_from(fs::path home,
                                                           std::vector<std::string> args) {
    return launch_and_wait(std::string("distrobox"), std::move(args), std::move(home));
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// One of the embedded scripts, executable, in a work folder made for it.
QCoro::Task<FileError> place_script(fs::path work, fs::path script, std::string_view text) {
    // The user's alone: whoever could change the script, the package copy or the export log
    // chooses what runs in the container and what the record says.
    if (FileError failed = co_await create_folders(std::move(work), 0700))
        co_return failed;
    co_return co_await write_file(std::move(script), std::string(text), 0755);
}

// The whole file as it stands; empty when it cannot be read.
std::string read_bytes_now(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.bad() ? std::string() : bytes;
}

// Hands `take` the path and text of each readable record in `folder`, in folder order; a folder
// that cannot be listed further ends the walk.
template <class Take>
void for_each_record_text(const fs::path& folder, Take take) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    const fs::directory_iterator end;
    while (!ec && it != end) {
        const fs::path path = it->path();
        if (path.extension() == ".info") {
            if (auto text = read_text_file_now(path))
                take(path, *text);
        }
        it.increment(ec);
    }
}

std::vector<Package> read_records(const fs::path& folder) {
    std::vector<Package> packages;
    for_each_record_text(folder, [&](const fs::path&, const std::string& text) {
        if (auto package = parse_info(text))
            packages.push_back(std::move(*package));
    });
    return packages;
}

// The desktop entries and commands that the records in `folder` other than `own_record` name.
struct NamedExports {
    std::set<std::string> apps;
    std::set<std::string> bins;
};

NamedExports named_by_other_records(const fs::path& folder, const std::string& own_record) {
    NamedExports named;
    for_each_record_text(folder, [&](const fs::path& path, const std::string& text) {
        if (path.filename() == own_record)
            return;
        for (auto& app : record_words(text, "EXPORTED_APPS"))
            named.apps.insert(std::move(app));
        for (auto& bin : record_words(text, "EXPORTED_BINS"))
            named.bins.insert(std::move(bin));
    });
    return named;
}

}  // namespace

DistroboxProvider::DistroboxProvider()
    : DistroboxProvider(home_dir_or_root(), ContainerImages::from_environment()) {}

DistroboxProvider::DistroboxProvider(fs::path home_dir, ContainerImages images)
    : home_dir_(std::move(home_dir)),
      packages_dir_(home_dir_ / ".local/share/vorel" / "packages"),
      images_(std::move(images)) {}

fs::path DistroboxProvider::new_work_folder() const {
    std::string uuid = new_uuid_v4();
    uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
    return home_dir_ / (".vorel-distrobox-" + uuid);
}

QCoro::Task<std::vector<Package>> DistroboxProvider::read_installed() {
    auto job = [folder = packages_dir_] { return read_records(folder); };
    auto read = pool_run(std::move(job));
    co_return co_await read;
}

QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::fetch_all() {
    co_return co_await read_installed();
}

QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::list_installed() {
    co_return co_await read_installed();
}

QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::list_updates() {
    co_return std::vector<Package>{};
}

QCoro::Task<Result<std::optional<Package>>> DistroboxProvider::get_app_info(std::string id) {
    std::vector<Package> packages = co_await read_installed();
    for (auto& package : packages) {
        if (package.id == id)
            co_return std::optional<Package>(std::move(package));
    }
    co_return std::optional<Package>{};
}

// Never asked: searches are answered from the dispatcher's cache, categories by Flatpak alone.
QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::search(std::string) {
    co_return std::vector<Package>{};
}
QCoro::Task<Result<std::vector<Package>>> DistroboxProvider::search_category(std::string) {
    co_return std::vector<Package>{};
}

QCoro::Task<Result<void>> DistroboxProvider::update(std::string) {
    co_return VorelError::provider_error("Updates are managed through distrobox directly");
}

QCoro::Task<Result<void>> DistroboxProvider::run(std::string) {
    co_return VorelError::provider_error(
        "Running distrobox applications is not supported. Use distrobox-enter directly.");
}

QCoro::Task<Result<void>> DistroboxProvider::install(std::string path) {
    CancelHandle never_cancelled;
    co_return co_await install_with_progress(std::move(path), ProgressSender{},
                                             std::move(never_cancelled));
}

QCoro::Task<Result<void>> DistroboxProvider::update_with_progress(std::string id, ProgressSender,
                                                                  CancelHandle) {
    co_return co_await update(std::move(id));
}

QCoro::Task<Result<void>> DistroboxProvider::install_with_progress(std::string path, ProgressSender,
                                                                   CancelHandle cancel) {
    // The path is copied from as it stands: a NUL would end it early for the system while the
    // name after it chose the family and the guessed name, and a control character would reach
    // the record and the package id.
    const std::string file_name = fs::path(path).filename().string();
    std::optional<FileFamily> family;
    if (!file_name.empty() && is_valid_utf8(file_name) && !has_control_characters(path))
        family = family_of_file_name(file_name);
    if (!family)
        co_return VorelError::provider_error("Unsupported package format: " + path);

    std::string container(container_name(family->type));
    std::string image = images_.image_for(family->type);
    std::string guessed = guessed_name(file_name, family->type);
    // The guessed name is one ':'-separated part of the package id: a file name that would split
    // it would install a package that is listed under another name and can never be found again
    // to be removed.
    if (guessed.find(':') != std::string::npos)
        co_return VorelError::provider_error("Unsupported package format: " + path);

    auto turns = container_turns_;
    StemLocks::Guard turn = co_await turns->lock(container);
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    Result<void> ready = co_await ensure_container(container, std::move(image), cancel);
    if (!ready)
        co_return ready;
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    co_return co_await install_and_export(std::move(container), std::move(path), std::move(guessed),
                                          *family, std::move(cancel));
}

QCoro::Task<bool> DistroboxProvider::container_exists(std::string container) {
    std::vector<std::string> args{"list", "--no-color"};
    // The listing counts whatever the exit status; a program that cannot start lists nothing.
    auto listed = co_await run_captured(std::string("distrobox"), std::move(args));
    co_return listed.ok() &&
        list_shows_container(utf8_lossy(listed.value().standard_output.toStdString()), container);
}

QCoro::Task<Result<void>> DistroboxProvider::ensure_container(std::string container,
                                                              std::string image,
                                                              CancelHandle cancel) {
    if (co_await container_exists(container))
        co_return Result<void>{};

    log()->info("Creating distrobox container {} ({})", container, image);
    std::vector<std::string> create{"create", "--name", container, "--image", image, "--yes"};
    auto created = co_await launch_and_wait(std::string("distrobox"), std::move(create));
    if (!created)
        co_return VorelError::provider_error("distrobox create: " + created.error());
    if (!created.value().success)
        co_return VorelError::provider_error("Failed to create container '" + container + "'");
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();

    std::vector<std::string> first_start{"enter", container, "--", "true"};
    co_await run_ignoring_outcome(std::string("distrobox"), std::move(first_start));
    log()->info("Container {} ready", container);
    co_return Result<void>{};
}

QCoro::Task<Result<void>> DistroboxProvider::install_and_export(std::string container,
                                                                std::string path,
                                                                std::string guessed,
                                                                FileFamily family,
                                                                CancelHandle cancel) {
    // Whoever may write in the records folder may replace a record.
    if (FileError failed = co_await create_folders(packages_dir_, 0755))
        co_return VorelError::provider_error(*failed);

    const fs::path work = new_work_folder();
    const fs::path script = work / "install.sh";
    if (FileError failed = co_await place_script(work, script, kInstallScript))
        co_return VorelError::provider_error(*failed);

    // `distrobox enter` joins its arguments into one shell command line, so the package goes in
    // under a fixed name: the file's own name could hold quotes, blanks or "$(...)".
    const fs::path copy = work / ("package" + std::string(family.suffix));
    const fs::path source(path);
    if (FileError failed = co_await copy_whole_file(source, copy))
        co_return VorelError::provider_error("copy package: " + *failed);
    if (cancel.is_cancelled()) {
        co_await remove_tree(work);
        co_return VorelError::cancelled();
    }

    const fs::path export_log = work / "exported.log";
    // `distrobox enter` joins the words into a shell command line: the files are named relative
    // to the home folder, so no word holds the home folder's blanks or quotes.
    const fs::path in_home = work.filename();
    std::vector<std::string> run_args{"enter",
                                      container,
                                      "--",
                                      (in_home / script.filename()).string(),
                                      (in_home / copy.filename()).string(),
                                      std::string(type_text(family.type)),
                                      (in_home / export_log.filename()).string()};
    // A cancel that comes while this runs does not stop it: the package manager in the container
    // is never interrupted mid-transaction.
    auto ran = co_await enter_from(home_dir_, std::move(run_args));
    if (!ran) {
        co_await remove_tree(work);
        co_return VorelError::provider_error("distrobox enter: " + ran.error());
    }
    // Read as bytes: a name in it that is not UTF-8 must still be seen, not lose the whole log.
    auto read_log = [export_log] { return read_bytes_now(export_log); };
    auto log_read = pool_run(std::move(read_log));
    const std::string log_text = co_await log_read;
    co_await remove_tree(work);
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    if (!ran.value().success)
        co_return VorelError::provider_error("Installation of " + path + " failed");

    ExportLog exported = read_export_log(log_text, guessed);
    if (exported.name_unknown)
        log()->warn(
            "Install of {}: container {} gave the package an unusable name; a removal will "
            "leave the package in the container",
            single_line(path), container);
    NativeRecord record{guessed,
                        std::move(exported.reported_name),
                        std::string(type_text(family.type)),
                        container,
                        std::move(exported.apps),
                        std::move(exported.bins),
                        exported.name_unknown};
    const fs::path record_file = packages_dir_ / record_file_name(container, guessed);
    // Replaced whole under a temporary name of its own, so a listing never reads half a record
    // and installs of one name that finish together do not take each other's file. A cancel
    // that comes once the write has begun is too late: the package is installed and recorded.
    auto write = [cancel, record_file,
                  text = record_text(record)]() -> std::optional<Result<void>> {
        if (cancel.is_cancelled())
            return std::nullopt;
        if (const std::error_code failed = replace_file_contents(record_file, text, 0644))
            return Result<void>(VorelError::provider_error(failed.message()));
        return Result<void>{};
    };
    auto written = pool_run(std::move(write));
    std::optional<Result<void>> outcome = co_await written;
    if (!outcome)
        co_return VorelError::cancelled();
    co_return std::move(*outcome);
}

QCoro::Task<Result<void>> DistroboxProvider::remove(std::string id) {
    const std::vector<std::string> parts = split(id, ':');
    // The container and the name make the record's path: one component each, and no control
    // character (a NUL would end the path early).
    if (parts.size() < 4 || parts[0] != "distrobox" || !appimage::is_single_component(parts[1]) ||
        !appimage::is_single_component(parts[2]) || has_control_characters(parts[1]) ||
        has_control_characters(parts[2]))
        co_return VorelError::provider_error("Invalid distrobox package id: " + id);
    const std::string& container = parts[1];
    const std::string& name = parts[2];
    const std::optional<PkgType> type = type_from_text(parts[3]);
    if (!type)
        co_return VorelError::provider_error("Unknown pkg type: " + parts[3]);

    const fs::path record = packages_dir_ / record_file_name(container, name);
    std::optional<std::string> text = co_await read_text_file(record);
    if (!text)
        co_return VorelError::package_not_found(name);

    std::string real_name = record_value(*text, "REAL_NAME").value_or(name);
    std::vector<std::string> apps = record_words(*text, "EXPORTED_APPS");
    std::vector<std::string> bins = record_words(*text, "EXPORTED_BINS");
    if (real_name_unknown(*text)) {
        // No name to hand to the package manager: the guessed one may be another package.
        log()->warn(
            "Remove {}: the package's name in container {} is unknown; it stays there, only "
            "its exports and record are removed",
            single_line(id), container);
        co_await remove_exports_and_record(container, name, std::string(), std::move(apps),
                                           std::move(bins));
        co_return Result<void>{};
    }
    co_return co_await uninstall_package(container, name, std::move(real_name), *type,
                                         std::move(apps), std::move(bins));
}

QCoro::Task<Result<void>> DistroboxProvider::uninstall_package(std::string container,
                                                               std::string name,
                                                               std::string real_name, PkgType type,
                                                               std::vector<std::string> apps,
                                                               std::vector<std::string> bins) {
    // The name becomes part of the shell command line `distrobox enter` builds in the container.
    if (!real_name.empty() && !is_safe_name(real_name))
        co_return VorelError::provider_error("Uninstall of " + real_name + " failed");

    auto turns = container_turns_;
    StemLocks::Guard turn = co_await turns->lock(container);
    const fs::path work = new_work_folder();
    const fs::path script = work / "uninstall.sh";
    if (FileError failed = co_await place_script(work, script, kUninstallScript))
        co_return VorelError::provider_error(*failed);

    const fs::path in_home = work.filename() / script.filename();
    std::vector<std::string> run_args{"enter",          container, "--",
                                      in_home.string(), real_name, std::string(type_text(type))};
    auto ran = co_await enter_from(home_dir_, std::move(run_args));
    co_await remove_tree(work);
    if (!ran)
        co_return VorelError::provider_error("distrobox enter: " + ran.error());
    if (!ran.value().success)
        co_return VorelError::provider_error("Uninstall of " + real_name + " failed");
    co_await remove_exports_and_record(std::move(container), std::move(name), std::move(real_name),
                                       std::move(apps), std::move(bins));
    co_return Result<void>{};
}

QCoro::Task<> DistroboxProvider::remove_exports_and_record(std::string container, std::string name,
                                                           std::string real_name,
                                                           std::vector<std::string> apps,
                                                           std::vector<std::string> bins) {
    auto job = [home = home_dir_, folder = packages_dir_, container, name, real_name, apps, bins] {
        const std::string own_record = record_file_name(container, name);
        const NamedExports elsewhere = named_by_other_records(folder, own_record);
        std::vector<fs::path> kept;
        // The home folder's files under these names may be the user's own, another container's
        // or another package's export: only the package's own go, and none that another record
        // still names. The record is the daemon's own, but a name in it is used as a path: only
        // plain names.
        auto remove_own = [&](const std::vector<std::string>& names,
                              const std::set<std::string>& taken, const fs::path& dir,
                              std::string_view suffix, ExportKind kind) {
            for (const auto& export_name : names) {
                if (!is_safe_name(export_name))
                    continue;
                const fs::path file = dir / (export_name + std::string(suffix));
                std::error_code ec;
                if (!fs::exists(fs::symlink_status(file, ec)))
                    continue;
                if (taken.contains(export_name) || !is_own_export(file, kind, container, real_name))
                    kept.push_back(file);
                else
                    fs::remove(file, ec);
            }
        };
        remove_own(apps, elsewhere.apps, home / ".local/share/applications", ".desktop",
                   ExportKind::DesktopEntry);
        remove_own(bins, elsewhere.bins, home / ".local/bin", "", ExportKind::Command);
        std::error_code ec;
        fs::remove(folder / own_record, ec);
        return kept;
    };
    auto removed = pool_run(std::move(job));
    const std::vector<fs::path> kept = co_await removed;
    for (const auto& file : kept)
        log()->warn(
            "Remove {}: {} is left in place: it is not an export of this package, or "
            "another record names it",
            single_line(name), single_line(file.string()));
}

}  // namespace vorel::daemon::providers
