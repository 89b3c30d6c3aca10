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
#include "vorel-daemon/providers/native/work_in_use.h"
#include "vorel-daemon/support/captured_process.h"
#include "vorel-daemon/support/detached_launch.h"
#include "vorel-daemon/support/home_dir.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/pool_run.h"
#include "vorel-daemon/support/safe_name.h"
#include "vorel-daemon/support/text_lines.h"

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

// The daemon's own name form of a work folder: ".vorel-distrobox-" and 32 lower-case hex digits.
bool is_work_folder_name(std::string_view name) {
    constexpr std::string_view prefix = ".vorel-distrobox-";
    return name.size() == prefix.size() + 32 && name.starts_with(prefix) &&
           name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string_view::npos;
}

// Whether the record `file` is there and marked unfinished.
QCoro::Task<bool> is_unfinished(fs::path file) {
    const std::optional<std::string> text = co_await read_text_file(std::move(file));
    co_return text&& unfinished_of(*text) != Unfinished::No;
}

// Why an install exported nothing, from the cause word its script logged.
std::string unexported_because(std::string_view cause) {
    if (cause == "no-flock")
        return "because the container has no flock command to take the export folders' lock";
    if (cause == "interrupted")
        return "because the install script ended before its end";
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

fs::path DistroboxProvider::new_work_folder() {
    std::string uuid = new_uuid_v4();
    uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
    const std::string name = ".vorel-distrobox-" + uuid;
    live_work_->insert(name);
    return home_dir_ / name;
}

QCoro::Task<> DistroboxProvider::drop_work(fs::path work) {
    co_await remove_tree(work);
    live_work_->erase(work.filename().string());
}

QCoro::Task<> DistroboxProvider::sweep_work_folders() {
    // Left by a daemon that ended between its steps: before its script started (nothing happened
    // in the container), or after the record was complete. One that a record still names, or
    // that a script still works in, is not left over.
    auto find = [home = home_dir_, records = packages_dir_] {
        std::set<std::string> named;
        for_each_record_text(records, [&](const fs::path&, const std::string& text) {
            named.insert(work_of(text));
        });
        std::vector<std::string> left;
        std::error_code ec;
        fs::directory_iterator it(home, ec);
        const fs::directory_iterator end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code status_error;
            if (is_work_folder_name(name) && !named.contains(name) &&
                fs::symlink_status(it->path(), status_error).type() == fs::file_type::directory &&
                !work_folder_in_use(name))
                left.push_back(name);
        }
        return left;
    };
    auto found = pool_run(std::move(find));
    const std::vector<std::string> left = co_await found;
    for (const auto& name : left) {
        // Made by this daemon since the look: in use.
        if (live_work_->contains(name))
            continue;
        co_await remove_tree(home_dir_ / name);
    }
}

QCoro::Task<std::vector<Package>> DistroboxProvider::read_installed() {
    // A container whose turn is taken is being changed by this daemon: its unfinished record may
    // be that change's own, and is listed as it stands.
    auto find = [folder = packages_dir_] {
        std::set<std::string> containers;
        for_each_record_text(folder, [&](const fs::path&, const std::string& text) {
            if (unfinished_of(text) != Unfinished::No)
                containers.insert(record_value(text, "CONTAINER").value_or(""));
        });
        return containers;
    };
    auto found = pool_run(std::move(find));
    const std::set<std::string> unsettled = co_await found;
    auto turns = container_turns_;
    for (const auto& container : unsettled) {
        if (container.empty() || turns->is_locked(container))
            continue;
        StemLocks::Guard turn = co_await turns->lock(container);
        co_await settle_container(container);
    }
    // Only while this daemon changes nothing: each change keeps its work folder until its end.
    if (live_work_->empty())
        co_await sweep_work_folders();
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
        co_await drop_work(work);
        co_return VorelError::cancelled();
    }

    // Recorded before the script starts: however the daemon ends from here on, the next one finds
    // the record and settles it from what the container has.
    const std::string file = record_file_name(container, guessed);
    NativeRecord placeholder{guessed, {}, std::string(type_text(family.type)), container, {}, {}};
    auto mark_job =
        [record = packages_dir_ / file, first = record_text(placeholder),
         work_name =
             work.filename().string()]() -> std::pair<std::optional<std::string>, FileError> {
        // What stood there before, to put back when nothing goes in.
        std::optional<std::string> earlier = read_text_file_now(record);
        const std::string text = earlier
                                     ? with_unfinished(*earlier, Unfinished::Install, work_name)
                                     : with_unfinished(first, Unfinished::InstallNew, work_name);
        if (const std::error_code failed = replace_file_contents(record, text, 0644))
            return {earlier, failed.message()};
        return {earlier, std::nullopt};
    };
    auto marked = pool_run(std::move(mark_job));
    auto marks = co_await marked;
    const std::optional<std::string> earlier = std::move(marks.first);
    if (marks.second) {
        co_await drop_work(work);
        co_return VorelError::provider_error(*marks.second);
    }
    // Puts back what the record was before this install, when nothing went in.
    auto put_back = [record = packages_dir_ / file, earlier]() -> QCoro::Task<> {
        auto job = [record, earlier] {
            std::error_code ec;
            if (earlier)
                (void)replace_file_contents(record, without_unfinished(*earlier), 0644);
            else
                fs::remove(record, ec);
        };
        auto done = pool_run(std::move(job));
        co_await done;
    };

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
        co_await put_back();
        co_await drop_work(work);
        co_return VorelError::provider_error("distrobox enter: " + ran.error());
    }
    // Read as bytes: a name in it that is not UTF-8 must still be seen, not lose the whole log.
    auto read_log = [export_log] { return read_bytes_now(export_log); };
    auto log_read = pool_run(std::move(read_log));
    std::string log_text = co_await log_read;
    // A script that failed once the package manager had put the package in (its "pkgname:" line)
    // still leaves the package installed: it is recorded, and the install answers its failure.
    const bool went_in = read_export_log(log_text, guessed).installed;
    if (!ran.value().success && !went_in) {
        co_await put_back();
        co_await drop_work(work);
        co_return VorelError::provider_error("Installation of " + path + " failed");
    }
    Result<void> outcome =
        co_await record_install(container, guessed, family.type, std::move(log_text), path);
    // Only once the record is complete: until then the log in it is what settles the record.
    if (co_await is_unfinished(packages_dir_ / record_file_name(container, guessed)))
        live_work_->erase(work.filename().string());
    else
        co_await drop_work(work);
    if (!ran.value().success)
        co_return VorelError::provider_error("Installation of " + path + " failed");
    co_return std::move(outcome);
}

QCoro::Task<Result<void>> DistroboxProvider::record_install(std::string container,
                                                            std::string guessed, PkgType type,
                                                            std::string log_text,
                                                            std::string what) {
    ExportLog exported = read_export_log(log_text, guessed);
    if (exported.name_unknown)
        log()->warn(
            "Install of {}: container {} gave the package an unusable name; a removal will "
            "leave the package in the container",
            single_line(what), container);
    NativeRecord record{guessed,
                        std::move(exported.reported_name),
                        std::string(type_text(type)),
                        container,
                        std::move(exported.apps),
                        std::move(exported.bins),
                        exported.name_unknown};
    const std::string file = record_file_name(container, guessed);
    auto job =
        [owner = ExportOwner{home_dir_, packages_dir_, container, record.real_name}, file, record,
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
    for (const auto& left : kept)
        log()->warn(
            "Install of {}: {} is left in place: the earlier version exported it, but it is no "
            "longer its own, or another record names it",
            single_line(what), single_line(left.string()));
    if (!outcome.ok())
        co_return std::move(outcome);
    co_await drop_gone_records(container, type, file, record.exported_apps, record.exported_bins);
    if (exported.unexported)
        co_return VorelError::provider_error(
            "Installation of " + what +
            " failed: the package is installed, but its commands and menu entries could not be "
            "exported " +
            unexported_because(exported.unexported_cause));
    co_return Result<void>{};
}

QCoro::Task<> DistroboxProvider::drop_gone_records(std::string container, PkgType type,
                                                   std::string kept_file,
                                                   std::vector<std::string> exported_apps,
                                                   std::vector<std::string> exported_bins) {
    // The settled records of the container's other packages, each package asked for once.
    auto gather = [folder = packages_dir_, container, kept_file] {
        std::vector<StoredRecord> others;
        for_each_record_text(folder, [&](const fs::path& path, const std::string& text) {
            if (path.filename() == kept_file || record_value(text, "CONTAINER") != container ||
                unfinished_of(text) != Unfinished::No || real_name_unknown(text))
                return;
            const std::string name = record_value(text, "REAL_NAME").value_or("");
            if (is_safe_name(name))
                others.push_back({path.filename().string(), text});
        });
        return others;
    };
    auto gathered = pool_run(std::move(gather));
    const std::vector<StoredRecord> others = co_await gathered;
    if (others.empty())
        co_return;
    std::vector<std::string> names;
    for (const auto& other : others)
        names.push_back(record_value(other.text, "REAL_NAME").value_or(""));
    const auto installed = co_await query_installed(container, type, names);
    if (!installed) {
        log()->warn("Container {} did not tell which of its recorded packages it still has",
                    container);
        co_return;
    }
    std::vector<StoredRecord> gone;
    for (const auto& other : others) {
        const auto state = installed->find(record_value(other.text, "REAL_NAME").value_or(""));
        if (state != installed->end() && !state->second)
            gone.push_back(other);
    }
    if (gone.empty())
        co_return;
    auto job = [home = home_dir_, records = packages_dir_, container, gone,
                now = NamedExports{{exported_apps.begin(), exported_apps.end()},
                                   {exported_bins.begin(), exported_bins.end()}}] {
        for (const auto& record : gone) {
            const ExportOwner owner{home, records, container,
                                    record_value(record.text, "REAL_NAME").value_or("")};
            (void)drop_records(owner, {record}, now, std::string(), false);
        }
    };
    auto dropped = pool_run(std::move(job));
    co_await dropped;
    for (const auto& record : gone)
        log()->info("Record {} dropped: container {} no longer has package {}",
                    single_line(record.file), container,
                    single_line(record_value(record.text, "REAL_NAME").value_or("")));
}

QCoro::Task<std::optional<std::map<std::string, bool>>> DistroboxProvider::query_installed(
    std::string container, PkgType type, std::vector<std::string> names) {
    std::map<std::string, bool> answers;
    std::vector<std::string> asked;
    for (auto& name : names) {
        // The names become words of the command line `distrobox enter` builds.
        if (is_safe_name(name) && std::find(asked.begin(), asked.end(), name) == asked.end())
            asked.push_back(std::move(name));
    }
    if (asked.empty())
        co_return answers;
    const fs::path work = new_work_folder();
    const fs::path script = work / "query.sh";
    if (FileError failed = co_await place_script(work, script, kQueryScript))
        co_return std::nullopt;
    const fs::path in_home = work.filename();
    std::vector<std::string> run_args{"enter",
                                      container,
                                      "--",
                                      (in_home / script.filename()).string(),
                                      std::string(type_text(type)),
                                      (in_home / "answers").string()};
    run_args.insert(run_args.end(), asked.begin(), asked.end());
    auto ran = co_await enter_from(home_dir_, std::move(run_args));
    auto read_answers = [file = work / "answers"] { return read_bytes_now(file); };
    auto answers_read = pool_run(std::move(read_answers));
    const std::string text = co_await answers_read;
    co_await drop_work(work);
    if (!ran || !ran.value().success)
        co_return std::nullopt;
    bool ended = false;
    for (std::string_view line : text_lines(text)) {
        if (line == "end")
            ended = true;
        else if (line.starts_with("installed:"))
            answers[std::string(line.substr(10))] = true;
        else if (line.starts_with("missing:"))
            answers[std::string(line.substr(8))] = false;
    }
    if (!ended)
        co_return std::nullopt;
    for (const auto& name : asked) {
        if (!answers.contains(name))
            co_return std::nullopt;
    }
    co_return answers;
}

QCoro::Task<> DistroboxProvider::settle_container(std::string container) {
    auto gather = [folder = packages_dir_, container] {
        std::vector<StoredRecord> unfinished;
        for_each_record_text(folder, [&](const fs::path& path, const std::string& text) {
            if (record_value(text, "CONTAINER") == container &&
                unfinished_of(text) != Unfinished::No && !work_folder_in_use(work_of(text)))
                unfinished.push_back({path.filename().string(), text});
        });
        return unfinished;
    };
    auto gathered = pool_run(std::move(gather));
    const std::vector<StoredRecord> unfinished = co_await gathered;
    for (const auto& record : unfinished) {
        const std::optional<PkgType> type =
            type_from_text(record_value(record.text, "PKG_TYPE").value_or(""));
        const std::string work_name = work_of(record.text);
        // Only a folder of the daemon's own name form is read or removed.
        const bool own_work = is_work_folder_name(work_name);
        const fs::path work = own_work ? home_dir_ / work_name : fs::path();
        const fs::path path = packages_dir_ / record.file;
        const std::string real_name = record_value(record.text, "REAL_NAME").value_or("");
        const Unfinished kind = unfinished_of(record.text);
        // The record as it stood before the change, without its unfinished lines.
        const std::string before = without_unfinished(record.text);
        auto write_back = [path](std::string text) -> QCoro::Task<> {
            auto job = [path, text] { (void)replace_file_contents(path, text, 0644); };
            auto done = pool_run(std::move(job));
            co_await done;
        };
        auto drop = [this, container, record, real_name]() -> QCoro::Task<> {
            auto job = [owner = ExportOwner{home_dir_, packages_dir_, container, real_name},
                        record] { (void)drop_records(owner, {record}, {}, std::string(), false); };
            auto done = pool_run(std::move(job));
            co_await done;
        };
        if (!type) {
            log()->warn("Record {} is unfinished, but names no package family",
                        single_line(record.file));
            continue;
        }
        if (kind == Unfinished::Remove && !is_safe_name(real_name)) {
            // No package manager removes a package by such a name: the package stays.
            co_await write_back(before);
            if (own_work)
                co_await remove_tree(work);
            continue;
        }
        if (kind == Unfinished::Remove) {
            std::vector<std::string> asked{real_name};
            const auto installed = co_await query_installed(container, *type, std::move(asked));
            if (!installed || !installed->contains(real_name)) {
                log()->warn("Record {}: container {} did not tell whether it still has {}",
                            single_line(record.file), container, single_line(real_name));
                continue;
            }
            if (installed->at(real_name)) {
                co_await write_back(before);
            } else {
                co_await drop();
                log()->info("Removal of {} from {} settled: the package is gone",
                            single_line(real_name), container);
            }
            if (own_work)
                co_await remove_tree(work);
            continue;
        }

        // An install: what its script logged, and what the package manager has now.
        std::string log_text;
        if (own_work) {
            auto read_log = [file = work / "exported.log"] { return read_bytes_now(file); };
            auto log_read = pool_run(std::move(read_log));
            log_text = co_await log_read;
        }
        const std::string guessed = record_value(record.text, "GUESSED_NAME").value_or("");
        const ExportLog exported = read_export_log(log_text, guessed);
        const bool over_earlier = kind == Unfinished::Install;
        const bool earlier_known = over_earlier && !real_name_unknown(before);
        std::vector<std::string> asked;
        if (!exported.installing.empty())
            asked.push_back(exported.installing);
        if (earlier_known && is_safe_name(real_name))
            asked.push_back(real_name);
        std::map<std::string, bool> installed;
        if (!asked.empty()) {
            auto answered = co_await query_installed(container, *type, asked);
            if (!answered) {
                log()->warn("Record {}: container {} did not tell whether the install went in",
                            single_line(record.file), container);
                continue;
            }
            installed = std::move(*answered);
        }
        // A package named unusably is known to be in only by the log's word for it.
        const bool went_in =
            exported.installing.empty() ? exported.installed : installed[exported.installing];
        if (went_in) {
            log()->info("Install of {} into {} settled: the package is installed",
                        single_line(guessed), container);
            // Its answer went nowhere: only the log hears how it ended.
            auto recorded = co_await record_install(container, guessed, *type, log_text, guessed);
            if (!recorded.ok())
                log()->warn("Install of {}: {}", single_line(guessed),
                            recorded.error().to_string());
            // A record that could not be written keeps the log that settles it.
            if (co_await is_unfinished(path))
                continue;
        } else if (over_earlier &&
                   (!earlier_known || !installed.contains(real_name) || installed[real_name])) {
            // Nothing went in: the earlier record stands as it was.
            co_await write_back(before);
        } else {
            co_await drop();
            log()->info("Install of {} into {} settled: nothing was installed",
                        single_line(guessed), container);
        }
        if (own_work)
            co_await remove_tree(work);
    }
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
    // A record an earlier daemon left unfinished is settled first: its package may be gone, or
    // be there with exports the record does not name yet.
    co_await settle_container(container);
    const fs::path record = packages_dir_ / record_file_name(container, name);
    std::optional<std::string> text = co_await read_text_file(record);
    if (!text)
        co_return VorelError::package_not_found(name);
    if (unfinished_of(*text) != Unfinished::No)
        co_return VorelError::provider_error(
            "Uninstall of " + name +
            " failed: its install or removal has not ended yet, or its container cannot tell "
            "how it ended");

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

    // Marked before the script starts: a daemon that ends before the record and the exports are
    // gone leaves the next one to settle it from what the container has then.
    const fs::path record = packages_dir_ / record_file_name(container, name);
    auto mark = [record, work_name = work.filename().string()](bool on) {
        if (auto text = read_text_file_now(record)) {
            (void)replace_file_contents(record,
                                        on ? with_unfinished(*text, Unfinished::Remove, work_name)
                                           : without_unfinished(*text),
                                        0644);
        }
    };
    auto marked = pool_run([mark] { mark(true); });
    co_await marked;

    const fs::path in_home = work.filename() / script.filename();
    std::vector<std::string> run_args{"enter",          container, "--",
                                      in_home.string(), real_name, std::string(type_text(type))};
    auto ran = co_await enter_from(home_dir_, std::move(run_args));
    co_await drop_work(work);
    bool removed = ran && ran.value().success;
    if (ran && !removed) {
        // A package the container no longer has (another took its place, or it was removed in
        // the container) cannot be removed again: dnf and pacman fail where apt-get does not.
        std::vector<std::string> asked{real_name};
        const auto installed = co_await query_installed(container, type, std::move(asked));
        removed = installed && installed->contains(real_name) && !installed->at(real_name);
    }
    if (!removed) {
        auto unmarked = pool_run([mark] { mark(false); });
        co_await unmarked;
        if (!ran)
            co_return VorelError::provider_error("distrobox enter: " + ran.error());
        co_return VorelError::provider_error("Uninstall of " + real_name + " failed");
    }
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
