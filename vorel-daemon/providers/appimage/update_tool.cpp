#include "vorel-daemon/providers/appimage/update_tool.h"

#include <sys/stat.h>
#include <QCoroFuture>
#include <optional>

#include "libvorel/file_identity.h"
#include "libvorel/regular_file.h"
#include "vorel-daemon/providers/appimage/files.h"
#include "vorel-daemon/providers/appimage/machine_arch.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/support/pool_files.h"
#include "vorel-daemon/support/pool_run.h"

namespace vorel::daemon::providers::appimage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCommandLineEdition = "appimageupdatetool";
constexpr const char* kGraphicalEdition = "AppImageUpdate";
constexpr std::string_view kWorkInfix = ".update-";

// What tells whether the tool rewrote a file: which file lies at the name, its size and times.
struct FileState {
    vorel::FileIdentity identity;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileState& other) const {
        return identity == other.identity && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<FileState> file_state(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileState{vorel::FileIdentity::of(st), st.st_size, st.st_mtim, st.st_ctim};
}

// The new version the tool left in `work` beside the copy `given`: the copy itself when the tool
// overwrote it, else the one AppImage it wrote beside it (links are never taken).
std::optional<fs::path> tool_result(const fs::path& work, const fs::path& given,
                                    const std::optional<FileState>& before) {
    const auto after = file_state(given);
    if (after && before && !(*after == *before))
        return given;
    std::vector<fs::path> written;
    std::error_code ec;
    for (fs::directory_iterator it(work, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (it->path() != given && is_appimage_path(it->path()) &&
            vorel::is_regular_file(it->path(), false))
            written.push_back(it->path());
    }
    if (written.size() != 1)
        return std::nullopt;
    return written.front();
}

// Removes the run's folder when the run ends, however it ends: nothing the tool wrote outlives it.
struct WorkFolder {
    fs::path path;
    ~WorkFolder() {
        if (path.empty())
            return;
        auto job = [folder = path] { appimage::remove_tree(folder); };
        [[maybe_unused]] auto removing = pool_run(std::move(job));
    }
};

VorelError not_updated(const fs::path& appimage) {
    return VorelError::provider_error("AppImageUpdate did not replace " +
                                      single_line(display_form(appimage)) +
                                      ": nothing was updated");
}

}  // namespace

QCoro::Task<ChildOutcome> run_update_check(fs::path appimage, CancelHandle stop) {
    ChildOutcome outcome;
    for (const char* program : {kCommandLineEdition, kGraphicalEdition}) {
        ChildRun check;
        check.program = program;
        check.args = {"--check-for-update", appimage.string()};
        check.null_input = true;
        check.discard_output = true;
        check.stop = stop;
        outcome = co_await run_child(std::move(check));
        if (outcome.started)
            break;
    }
    co_return outcome;
}

std::string tool_work_name(const std::string& stem) {
    return stem + std::string(kWorkInfix) + uuid_simple();
}

bool is_tool_work_name(std::string_view name) {
    return ends_in_uuid_after(name, kWorkInfix);
}

QCoro::Task<Result<std::shared_ptr<Replacement>>> update_with_tool(fs::path appimage,
                                                                   std::string stem,
                                                                   fs::path work_root) {
    if (auto made = co_await create_folders(work_root, 0700))
        co_return VorelError::provider_error("Cannot prepare the update of " +
                                             single_line(display_form(appimage)) + ": " + *made);
    const fs::path work_path = work_root / tool_work_name(stem);
    auto mkdir_job = [work_path] {
        return ::mkdir(work_path.c_str(), 0700) == 0
                   ? std::error_code()
                   : std::error_code(errno, std::system_category());
    };
    auto mkdir_future = pool_run(std::move(mkdir_job));
    if (const std::error_code error = co_await mkdir_future)
        co_return VorelError::provider_error("Cannot prepare the update of " +
                                             single_line(display_form(appimage)) + ": " +
                                             os_error_text(error));
    WorkFolder work{work_path};
    // The tool gets a copy under the AppImage's own name: what it writes, over the copy or
    // beside it, stays in the folder until it has proved whole and runnable.
    const fs::path given = work_path / appimage.filename();
    if (auto failed = co_await copy_whole_file(appimage, given))
        co_return VorelError::provider_error("Cannot prepare the update of " +
                                             single_line(display_form(appimage)) + ": " + *failed);
    auto before_job = [given] { return file_state(given); };
    auto before_future = pool_run(std::move(before_job));
    const std::optional<FileState> before = co_await before_future;

    // Told to overwrite where it can: by default the tool writes the new version beside the old
    // file, under the release's name. The graphical edition knows no such option.
    ChildRun tool;
    tool.program = kCommandLineEdition;
    tool.args = {"--overwrite", given.string()};
    tool.working_dir = work_path;
    ChildRun first = tool;
    ChildOutcome outcome = co_await run_child(std::move(first));
    if (!outcome.started) {
        tool.program = kGraphicalEdition;
        tool.args = {given.string()};
        outcome = co_await run_child(std::move(tool));
    }
    if (!outcome.started)
        co_return VorelError::provider_error(
            "AppImageUpdate not found. Install it to enable AppImage updates.");
    if (!outcome.exited_with(0))
        co_return VorelError::provider_error("AppImageUpdate failed");

    auto result_job = [work_path, given, before] { return tool_result(work_path, given, before); };
    auto result_future = pool_run(std::move(result_job));
    const std::optional<fs::path> result = co_await result_future;
    if (!result)
        co_return not_updated(appimage);
    auto vet_job = [result] {
        return not_for_this_machine(*result, "The file AppImageUpdate left");
    };
    auto vet_future = pool_run(std::move(vet_job));
    if (auto refused = co_await vet_future)
        co_return VorelError::provider_error(*refused);

    // Brought beside the AppImage like a download, to be placed under the same rule.
    auto bring_job = [appimage, result]() -> Expected<std::shared_ptr<Replacement>, std::string> {
        std::error_code error;
        const vorel::FileDescriptor in = vorel::open_regular_file(*result, error, false);
        if (error)
            return os_error_text(error);
        auto file = std::make_shared<Replacement>(appimage);
        if ((error = file->creation_error()) || (error = file->copy_from(in.get())) ||
            (error = file->sync())) {
            file->discard();
            return os_error_text(error);
        }
        return file;
    };
    auto bring_future = pool_run(std::move(bring_job));
    auto brought = co_await bring_future;
    if (!brought.ok())
        co_return VorelError::provider_error("Failed to place the updated file: " +
                                             brought.error());
    co_return std::move(brought).value();
}

}  // namespace vorel::daemon::providers::appimage
