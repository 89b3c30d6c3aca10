/*
 * Watches the AppImage folder with inotify and passes what it sees, in order, to one consumer
 * through a ReportQueue. When the QSocketNotifier finds the inotify descriptor readable,
 * FolderWatch reads and decodes its records into folder events, or into WriterClosed events for
 * files it follows by their own watch descriptor, and pushes them into the queue. The consumer
 * awaits next(), which parks a single coroutine that wake() resumes later through the event loop.
 * Destroying the watch closes the queue, so next() then drains what is left and answers nothing.
 * open_for_writing scans /proc to tell whether a visible process holds a file open in a writing
 * mode.
 */
#include "vorel-daemon/providers/appimage/watcher.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

#include "libvorel/file_identity.h"
#include "vorel-daemon/providers/appimage/names.h"

namespace vorel::daemon::providers::appimage {

void ReportQueue::push(WatchReport report) {
    // Reports pushed after close are dropped, so a closed queue only drains.
    if (closed_)
        return;
    reports_.push_back(std::move(report));
    wake();
}

void ReportQueue::close() {
    closed_ = true;
    wake();
}

void ReportQueue::wake() {
    if (!waiter_)
        return;
    // Only one waiter is held, and it is cleared before resuming so a second wake cannot resume it
    // twice; the queued call resumes it on a later event-loop turn, not inside push's caller.
    const auto waiter = std::exchange(waiter_, nullptr);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<std::optional<WatchReport>> ReportQueue::next() {
    // Awaiter does not suspend when a report or the close is already there; the loop rechecks
    // after each resume.
    while (reports_.empty() && !closed_)
        co_await Awaiter{*this};
    // Empty here means closed and drained.
    if (reports_.empty())
        co_return std::nullopt;
    WatchReport report = std::move(reports_.front());
    reports_.pop_front();
    co_return report;
}

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The access mode of an open file as /proc/<pid>/fdinfo/<fd> gives it; nothing when unreadable.
std::optional<int> access_mode(const std::filesystem::path& fdinfo) {
    std::ifstream in(fdinfo);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("flags:"))
            continue;
        // The fdinfo flags field is octal: "flags:\t0100002" masks to 2, O_RDWR.
        const long flags = std::strtol(line.c_str() + 6, nullptr, 8);
        return static_cast<int>(flags) & O_ACCMODE;
    }
    return std::nullopt;
}

}  // namespace

bool open_for_writing(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // Links are followed so each descriptor is compared with the file the path leads to.
    const std::optional<FileIdentity> file = identity_of(path, /*follow_links=*/true);
    if (!file)
        return false;
    std::error_code ec;
    for (fs::directory_iterator process("/proc", ec); !ec && process != fs::directory_iterator();
         process.increment(ec)) {
        const std::string pid = process->path().filename().native();
        // Only numeric entries of /proc are processes; a process whose fd folder cannot be read,
        // such as another user's or one that has exited, is skipped.
        if (!all_digits(pid))
            continue;
        std::error_code fd_ec;
        for (fs::directory_iterator fd(process->path() / "fd", fd_ec);
             !fd_ec && fd != fs::directory_iterator(); fd.increment(fd_ec)) {
            // The descriptor's link leads to the open file itself.
            if (identity_of(fd->path(), /*follow_links=*/true) != file)
                continue;
            const auto mode = access_mode(process->path() / "fdinfo" / fd->path().filename());
            // An unreadable mode does not count as writing.
            if (mode && *mode != O_RDONLY)
                return true;
        }
    }
    return false;
}

Expected<std::shared_ptr<FolderWatch>, std::string> FolderWatch::start(
    const std::filesystem::path& folder, std::shared_ptr<ReportQueue> queue) {
    // Nonblocking so read_events can drain the descriptor until EAGAIN without stalling the event
    // loop.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return os_error_text(std::error_code(errno, std::system_category()));
    const int wd = ::inotify_add_watch(
        fd, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR);
    if (wd < 0) {
        // errno is saved before close can overwrite it.
        const int error = errno;
        ::close(fd);
        return os_error_text(std::error_code(error, std::system_category()));
    }
    return std::shared_ptr<FolderWatch>(new FolderWatch(fd, wd, folder, std::move(queue)));
}

FolderWatch::FolderWatch(int fd, int folder_wd, std::filesystem::path folder,
                         std::shared_ptr<ReportQueue> queue)
    : fd_(fd),
      folder_wd_(folder_wd),
      folder_(std::move(folder)),
      queue_(std::move(queue)),
      notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { read_events(); });
}

FolderWatch::~FolderWatch() {
    // The notifier goes first so it never watches a closed descriptor; closing the descriptor
    // drops every watch at once.
    notifier_.reset();
    ::close(fd_);
    queue_->close();
}

bool FolderWatch::follow_closing(const std::filesystem::path& path) {
    // A watch on the file itself sees every close of it: one file's watch descriptor is the same
    // whichever of its names it was added through.
    const int wd = ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE_WRITE);
    // A descriptor equal to the folder's is refused so folder events are never taken for a
    // followed file.
    if (wd < 0 || wd == folder_wd_)
        return false;
    // Hard links in the folder share one descriptor; each name is stored once.
    auto& paths = followed_[wd];
    if (std::find(paths.begin(), paths.end(), path) == paths.end())
        paths.push_back(path);
    return true;
}

void FolderWatch::unfollow(const std::filesystem::path& path) {
    for (auto it = followed_.begin(); it != followed_.end(); ++it) {
        auto& paths = it->second;
        const auto at = std::find(paths.begin(), paths.end(), path);
        if (at == paths.end())
            continue;
        paths.erase(at);
        // The kernel watch is removed only with the last name that follows it.
        if (paths.empty()) {
            ::inotify_rm_watch(fd_, it->first);
            followed_.erase(it);
        }
        return;
    }
}

std::vector<WatchReport> FolderWatch::decode(const char* data, std::size_t size) {
    std::vector<WatchReport> out;
    std::size_t at = 0;
    // Each record is a header plus len bytes of NUL-padded name; a record cut off at the end of
    // the buffer ends decoding.
    while (at + sizeof(inotify_event) <= size) {
        inotify_event header;
        std::memcpy(&header, data + at, sizeof header);
        const std::size_t total = sizeof(inotify_event) + header.len;
        if (at + total > size)
            break;
        const char* name_start = data + at + sizeof(inotify_event);
        const std::string name(name_start, ::strnlen(name_start, header.len));
        at += total;

        if (header.mask & IN_Q_OVERFLOW) {
            out.emplace_back(std::string("inotify event queue overflowed; changes were lost"));
            continue;
        }
        // Records of followed files carry no name: one WriterClosed lists every folder entry kept
        // for that descriptor.
        if (header.wd != folder_wd_) {
            const auto followed = followed_.find(header.wd);
            if (followed == followed_.end())
                continue;
            if (header.mask & IN_IGNORED) {
                followed_.erase(followed);  // the file is gone, and its watch with it
            } else if (header.mask & IN_CLOSE_WRITE) {
                out.emplace_back(WatchEvent{WatchEvent::Kind::WriterClosed, followed->second});
            }
            continue;
        }
        WatchEvent event;
        // When several bits are set, the first matching kind in this order wins.
        if (header.mask & IN_CREATE)
            event.kind = WatchEvent::Kind::Created;
        else if (header.mask & IN_CLOSE_WRITE)
            event.kind = WatchEvent::Kind::ClosedWrite;
        else if (header.mask & IN_MOVED_TO)
            event.kind = WatchEvent::Kind::MovedInto;
        else if (header.mask & IN_DELETE)
            event.kind = WatchEvent::Kind::Removed;
        else
            continue;  // the folder itself went away, or a kind nobody acts on
        if (name.empty())
            continue;
        event.paths.push_back(folder_ / name);
        out.emplace_back(std::move(event));
    }
    return out;
}

void FolderWatch::read_events() {
    alignas(inotify_event) std::array<char, 65536> buffer;
    // Reading repeats until EAGAIN so everything queued is decoded on one activation.
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN means drained; any other error reaches the consumer as text.
            if (errno != EAGAIN)
                queue_->push(os_error_text(std::error_code(errno, std::system_category())));
            return;
        }
        if (n == 0)
            return;
        for (auto& report : decode(buffer.data(), static_cast<std::size_t>(n)))
            queue_->push(std::move(report));
    }
}

}  // namespace vorel::daemon::providers::appimage
