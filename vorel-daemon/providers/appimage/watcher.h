#pragma once

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "libvorel/result.h"

class QSocketNotifier;

namespace vorel::daemon::providers {

class AppImageProvider;

namespace appimage {

// One change in the AppImage folder, as the watcher reports it.
struct WatchEvent {
    enum class Kind {
        Created,      // an entry was made (a regular file may still be being written)
        ClosedWrite,  // a file opened for writing was closed
        MovedInto,    // an entry was renamed into the folder
        Removed,      // an entry was deleted
        // A file followed since it arrived (FolderWatch::follow_closing) was closed after
        // writing, under whatever name its writer opened it.
        WriterClosed,
        Other,
    };
    Kind kind = Kind::Other;
    std::vector<std::filesystem::path> paths;
};

// A report: an event, or a watcher error's text.
using WatchReport = std::variant<WatchEvent, std::string>;

// Unbounded queue between the watch and the task that handles its reports, in arrival order.
// Main thread only.
class ReportQueue {
public:
    void push(WatchReport report);
    void close();
    bool closed() const { return closed_; }

    // The next report, or nothing once the queue is closed and empty.
    QCoro::Task<std::optional<WatchReport>> next();

private:
    struct Awaiter {
        ReportQueue& queue;
        bool await_ready() const noexcept { return !queue.reports_.empty() || queue.closed_; }
        void await_suspend(std::coroutine_handle<> h) { queue.waiter_ = h; }
        void await_resume() const noexcept {}
    };
    void wake();

    std::deque<WatchReport> reports_;
    std::coroutine_handle<> waiter_;
    bool closed_ = false;
};

// Whether some process (that this one may look at) holds the file open for writing. Blocking:
// it looks through every process's open files.
bool open_for_writing(const std::filesystem::path& path);

class FolderWatch;

// Handles one event: integrates AppImages once no process writes them any more (written in the
// folder, renamed or linked into it, or written elsewhere under another name, which `watch`
// follows), and cleans up after deleted ones while no other file of their stem is left.
QCoro::Task<> handle_watch_event(std::shared_ptr<AppImageProvider> provider, WatchEvent event,
                                 std::weak_ptr<FolderWatch> watch);

// An inotify watch on one folder (not recursive), read through the event loop; reports go into
// the queue. Destroying it ends the watch and closes the queue.
class FolderWatch {
public:
    static Expected<std::shared_ptr<FolderWatch>, std::string> start(
        const std::filesystem::path& folder, std::shared_ptr<ReportQueue> queue);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Reports WriterClosed for `path`, an entry of the folder, each time the file it names is
    // closed after writing, whatever name the writer used: the folder's own report covers only
    // writers that opened it inside the folder, not the writer of a file linked into it. False
    // when the file cannot be followed.
    bool follow_closing(const std::filesystem::path& path);
    // Stops following `path` (nothing when it is not followed).
    void unfollow(const std::filesystem::path& path);

private:
    FolderWatch(int fd, int folder_wd, std::filesystem::path folder,
                std::shared_ptr<ReportQueue> queue);
    void read_events();
    // The reports of a buffer of inotify records.
    std::vector<WatchReport> decode(const char* data, std::size_t size);

    int fd_;
    int folder_wd_;
    std::filesystem::path folder_;
    std::shared_ptr<ReportQueue> queue_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Followed files: watch descriptor -> the folder's entries for that file.
    std::map<int, std::vector<std::filesystem::path>> followed_;
};

}  // namespace appimage

}  // namespace vorel::daemon::providers
