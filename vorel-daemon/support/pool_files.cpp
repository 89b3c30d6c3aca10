#include "vorel-daemon/support/pool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoroFuture>
#include <cerrno>
#include <limits>
#include <system_error>
#include <vector>

#include "libvorel/atomic_file.h"
#include "libvorel/regular_file.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/support/pool_run.h"

namespace fs = std::filesystem;

namespace vorel::daemon::providers {

namespace {

std::string errno_text(int code) {
    return std::system_category().message(code);
}

FileError write_now(const fs::path& file, const std::string& content, unsigned mode) {
    std::error_code created;
    FileDescriptor fd = create_new_file(file, mode, created);
    if (created)
        return created.message();
    if (const std::error_code failed = write_all(fd.get(), content))
        return failed.message();
    if (::fsync(fd.get()) != 0 || fd.close() != 0)
        return errno_text(errno);
    return std::nullopt;
}

// Runs `job` on the blocking pool and answers what it returns, on the thread that awaits.
template <class Job>
QCoro::Task<std::invoke_result_t<Job>> on_pool(Job job) {
    auto done = pool_run(std::move(job));
    co_return co_await done;
}

}  // namespace

QCoro::Task<FileError> create_folders(fs::path folder, unsigned mode) {
    auto job = [folder, mode]() -> FileError {
        std::vector<fs::path> missing;
        std::error_code ec;
        for (fs::path at = folder; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
            missing.push_back(at);
            if (at == at.parent_path())
                break;
        }
        // Made private, then given their mode: mkdir's mode is narrowed by the mask, never
        // widened, and nobody else may put anything in them meanwhile.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0700) == 0) {
                if (::chmod(it->c_str(), mode) != 0)
                    return errno_text(errno);
            } else if (const int failed = errno; failed != EEXIST) {
                return errno_text(failed);
            }
        }
        if (!fs::is_directory(folder, ec))
            return ec ? ec.message() : errno_text(ENOTDIR);
        return std::nullopt;
    };
    return on_pool(std::move(job));
}

QCoro::Task<FileError> write_file(fs::path file, std::string content, unsigned mode) {
    auto job = [file, content, mode] { return write_now(file, content, mode); };
    return on_pool(std::move(job));
}

QCoro::Task<FileError> copy_whole_file(fs::path from, fs::path to) {
    auto job = [from, to]() -> FileError {
        std::error_code error;
        const FileDescriptor in = open_for_copy(from, error);
        if (error)
            return error.message();
        FileDescriptor out = create_new_file(to, 0644, error);
        if (error)
            return error.message();
        if (const std::error_code failed = copy_all(in.get(), out.get()))
            return failed.message();
        if (out.close() != 0)
            return errno_text(errno);
        return std::nullopt;
    };
    return on_pool(std::move(job));
}

std::optional<std::string> read_text_file_now(const fs::path& file) {
    // A FIFO named like a record, or like a file of an unpacked tree, would hold the reader, and a
    // pool thread, for ever.
    std::optional<std::string> text =
        read_regular_file(file, std::numeric_limits<std::size_t>::max());
    if (!text || !is_valid_utf8(*text))
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<std::string>> read_text_file(fs::path file) {
    auto job = [file] { return read_text_file_now(file); };
    return on_pool(std::move(job));
}

QCoro::Task<> remove_tree(fs::path folder) {
    auto job = [folder] {
        std::error_code ec;
        fs::remove_all(folder, ec);
    };
    return on_pool(std::move(job));
}

QCoro::Task<> remove_file(fs::path file) {
    auto job = [file] {
        std::error_code ec;
        fs::remove(file, ec);
    };
    return on_pool(std::move(job));
}

}  // namespace vorel::daemon::providers
