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

// Why an install exported nothing, from the cause word its script logged.
std::string unexported_because(std::string_view cause) {
    if (cause == "no-flock")
        return "because the container has no flock command to take the export folders' lock";
    if (cause == "no-lock")
        return "because the export folders' lock (the records folder) could not be opened in the "
               "container";
    return "while another install held the export folders";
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

// The desktop entries and commands that records name.
struct NamedExports {
    std::set<std::string> apps;
    std::set<std::string> bins;
};

// What the records in `folder` name, except those whose file names `excluded` holds.
NamedExports named_by_records_except(const fs::path& folder,
                                     const std::set<std::string>& excluded) {
    NamedExports named;
    for_each_record_text(folder, [&](const fs::path& path, const std::string& text) {
        if (excluded.contains(path.filename().string()))
            return;
        for (auto& app : record_words(text, "EXPORTED_APPS"))
            named.apps.insert(std::move(app));
        for (auto& bin : record_words(text, "EXPORTED_BINS"))
            named.bins.insert(std::move(bin));
    });
    return named;
}

// A record in the records folder: its file name and its text.
struct StoredRecord {
    std::string file;
    std::string text;
};

// The records of `container` that name the package `real_name` in it. One package in one container
// has one record; more are left by installs that came before that rule, under other file names
// (tool-1.0.deb and tool-2.0.deb).
std::vector<StoredRecord> records_of_package(const fs::path& folder, std::string_view container,
                                             std::string_view real_name) {
    std::vector<StoredRecord> found;
    if (real_name.empty())
        return found;
    for_each_record_text(folder, [&](const fs::path& path, const std::string& text) {
        if (record_value(text, "CONTAINER") == container && !real_name_unknown(text) &&
            record_value(text, "REAL_NAME") == real_name)
            found.push_back({path.filename().string(), text});
    });
    return found;
}

// Whose exports are judged: the package `real_name` in `container`.
struct ExportOwner {
    fs::path home;
    fs::path records;
    std::string container;
    std::string real_name;
};

// The record file `own` (when it is there) and, with `package_too`, every other record of the
// owner's package in its container. Blocking.
std::vector<StoredRecord> record_and_package_records(const ExportOwner& owner,
                                                     const std::string& own, bool package_too) {
    std::vector<StoredRecord> found;
    if (auto text = read_text_file_now(owner.records / own))
        found.push_back({own, std::move(*text)});
    if (!package_too)
        return found;
    for (auto& other : records_of_package(owner.records, owner.container, owner.real_name)) {
        if (other.file != own)
            found.push_back(std::move(other));
    }
    return found;
}

// Deletes the desktop entries and commands that the records `dropped` name and that are still the
// package's own, unless `exported` (what the package exports now) or a record other than these
// and `also_excluded` names them; then deletes those records but `also_excluded`. Answers the
// files left in place. With `mark_only` an export without a mark is never the package's own;
// otherwise one named by a record written before marks were is judged by its look. The home
// folder's files under these names may be the user's own, another container's or another package's
// export. The records are the daemon's own, but a name in them is used as a path: only plain names.
// Blocking.
std::vector<fs::path> drop_records(const ExportOwner& owner,
                                   const std::vector<StoredRecord>& dropped,
                                   const NamedExports& exported, const std::string& also_excluded,
                                   bool mark_only) {
    std::set<std::string> excluded{also_excluded};
    for (const auto& record : dropped)
        excluded.insert(record.file);
    const NamedExports elsewhere = named_by_records_except(owner.records, excluded);
    std::set<fs::path> kept;
    auto remove_own = [&](const std::vector<std::string>& names, const std::set<std::string>& now,
                          const std::set<std::string>& taken, const fs::path& dir,
                          std::string_view suffix, ExportKind kind, UnmarkedExports unmarked) {
        for (const auto& export_name : names) {
            if (!is_safe_name(export_name) || now.contains(export_name))
                continue;
            const fs::path file = dir / (export_name + std::string(suffix));
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(file, ec)))
                continue;
            if (taken.contains(export_name) ||
                !remove_own_export(file, kind, owner.container, owner.real_name, unmarked))
                kept.insert(file);
        }
    };
    for (const auto& record : dropped) {
        // Only a record written before marks were can name an export without one.
        const UnmarkedExports unmarked = mark_only || has_record_format(record.text)
                                             ? UnmarkedExports::NeverOwn
                                             : UnmarkedExports::OwnWhenPlainlyOfTheContainer;
        remove_own(record_words(record.text, "EXPORTED_APPS"), exported.apps, elsewhere.apps,
                   owner.home / ".local/share/applications", ".desktop", ExportKind::DesktopEntry,
                   unmarked);
        remove_own(record_words(record.text, "EXPORTED_BINS"), exported.bins, elsewhere.bins,
                   owner.home / ".local/bin", "", ExportKind::Command, unmarked);
    }
    for (const auto& record : dropped) {
        if (record.file == also_excluded)
            continue;
        std::error_code ec;
        fs::remove(owner.records / record.file, ec);
    }
    return {kept.begin(), kept.end()};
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
    // The package manager in the container is never interrupted mid-transaction: from here on a
    // cancel is refused, and the install is reported as it ends.
    if (!cancel.begin_uncancellable()) {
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
                                      (in_home / export_log.filename()).string(),
                                      packages_dir_.lexically_relative(home_dir_).string()};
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
    auto job =
        [owner = ExportOwner{home_dir_, packages_dir_, container, record.real_name},
         file = record_file_name(container, guessed), record,
         unexported =
             exported.unexported]() mutable -> std::pair<Result<void>, std::vector<fs::path>> {
        // The package's one record takes the place of every earlier one of the package in this
        // container: its own file's earlier text, and those under other guessed names.
        std::vector<StoredRecord> earlier =
            record_and_package_records(owner, file, !record.real_name_unknown);
        if (unexported) {
            // Nothing exported this time: what the earlier version exported stays, and stays
            // named, so that the removal still finds it.
            auto append_new = [](std::vector<std::string>& to, std::vector<std::string> names) {
                for (auto& name : names) {
                    if (std::find(to.begin(), to.end(), name) == to.end())
                        to.push_back(std::move(name));
                }
            };
            for (const auto& before : earlier) {
                if (record_value(before.text, "REAL_NAME") != owner.real_name)
                    continue;
                auto apps = record_words(before.text, "EXPORTED_APPS");
                auto bins = record_words(before.text, "EXPORTED_BINS");
                // Names from a record written before marks were may name exports without one:
                // the record that carries them on is no more sure of them than that one was.
                if (!has_record_format(before.text) && !(apps.empty() && bins.empty()))
                    record.marked = false;
                append_new(record.exported_apps, std::move(apps));
                append_new(record.exported_bins, std::move(bins));
            }
        }
        // Replaced whole under a temporary name of its own, so a listing never reads half a
        // record and installs of one name that finish together do not take each other's file.
        if (const std::error_code failed =
                replace_file_contents(owner.records / file, record_text(record), 0644))
            return {VorelError::provider_error(failed.message()), {}};
        // What the earlier version exported and this one no longer does.
        NamedExports now{{record.exported_apps.begin(), record.exported_apps.end()},
                         {record.exported_bins.begin(), record.exported_bins.end()}};
        std::vector<fs::path> kept;
        if (!record.real_name_unknown)
            kept = drop_records(owner, earlier, now, file, true);
        return {Result<void>{}, std::move(kept)};
    };
    auto written = pool_run(std::move(job));
    auto [outcome, kept] = co_await written;
    for (const auto& file : kept)
        log()->warn(
            "Install of {}: {} is left in place: the earlier version exported it, but it is no "
            "longer its own, or another record names it",
            single_line(path), single_line(file.string()));
    if (outcome.ok() && exported.unexported)
        outcome = VorelError::provider_error(
            "Installation of " + path +
            " failed: the package is installed, but its commands and menu entries could not be "
            "exported " +
            unexported_because(exported.unexported_cause));
    co_return std::move(outcome);
}

QCoro::Task<Result<void>> DistroboxProvider::remove(std::string id) {
    return remove_in_turn(std::move(id), {}, CancelHandle());
}

QCoro::Task<Result<void>> DistroboxProvider::remove_in_turn(std::string id,
                                                            std::function<void()> started,
                                                            CancelHandle cancel) {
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

    // Judged at its turn, not when asked: an install queued before it may be about to write the
    // record, or replace it with a newer one.
    auto turns = container_turns_;
    std::optional<StemLocks::Guard> turn = co_await turns->lock(container, cancel);
    if (!turn)
        co_return VorelError::cancelled();
    if (started)
        started();
    const fs::path record = packages_dir_ / record_file_name(container, name);
    std::optional<std::string> text = co_await read_text_file(record);
    if (!text)
        co_return VorelError::package_not_found(name);

    std::string real_name = record_value(*text, "REAL_NAME").value_or(name);
    if (real_name_unknown(*text)) {
        // No name to hand to the package manager: the guessed one may be another package.
        log()->warn(
            "Remove {}: the package's name in container {} is unknown; it stays there, only "
            "its exports and record are removed",
            single_line(id), container);
        co_await remove_exports_and_record(container, name, std::string());
        co_return Result<void>{};
    }
    co_return co_await uninstall_package(container, name, std::move(real_name), *type);
}

QCoro::Task<Result<void>> DistroboxProvider::uninstall_package(std::string container,
                                                               std::string name,
                                                               std::string real_name,
                                                               PkgType type) {
    // The name becomes part of the shell command line `distrobox enter` builds in the container.
    if (!real_name.empty() && !is_safe_name(real_name))
        co_return VorelError::provider_error("Uninstall of " + real_name + " failed");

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
    co_await remove_exports_and_record(std::move(container), std::move(name), std::move(real_name));
    co_return Result<void>{};
}

QCoro::Task<> DistroboxProvider::remove_exports_and_record(std::string container, std::string name,
                                                           std::string real_name) {
    auto job = [owner = ExportOwner{home_dir_, packages_dir_, container, real_name},
                own = record_file_name(container, name)] {
        // The package is gone from the container: so are the records that named it there (more
        // than one only when installs before the one-record rule left them).
        return drop_records(owner, record_and_package_records(owner, own, true), {}, std::string(),
                            false);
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
