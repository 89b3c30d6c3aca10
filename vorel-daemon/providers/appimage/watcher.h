#pragma once

#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <filesystem>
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

// The events of a buffer of inotify records read from a watch of `folder`.
std::vector<WatchReport> decode_inotify(const char* data, std::size_t size,
                                        const std::filesystem::path& folder);

// Whether some process (that this one may look at) holds the file open for writing. Blocking:
// it looks through every process's open files.
bool open_for_writing(const std::filesystem::path& path);

// Handles one event: integrates AppImages that were written, that arrived whole (renamed or
// linked into the folder with no writer left), or that were made as something other than a
// regular file, and cleans up after deleted ones.
QCoro::Task<> handle_watch_event(std::shared_ptr<AppImageProvider> provider, WatchEvent event);

// An inotify watch on one folder (not recursive), read through the event loop; reports go into
// the queue. Destroying it ends the watch and closes the queue.
class FolderWatch {
public:
    static Expected<std::unique_ptr<FolderWatch>, std::string> start(
        const std::filesystem::path& folder, std::shared_ptr<ReportQueue> queue);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    FolderWatch(int fd, std::filesystem::path folder, std::shared_ptr<ReportQueue> queue);
    void read_events();

    int fd_;
    std::filesystem::path folder_;
    std::shared_ptr<ReportQueue> queue_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace appimage

}  // namespace vorel::daemon::providers
