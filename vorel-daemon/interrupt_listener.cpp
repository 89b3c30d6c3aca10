/*
 * Turns SIGINT into a byte on a non-blocking pipe. A socket notifier on the pipe's read end lets a
 * coroutine await that byte from the event loop. install sets up the pipe and the handler, and the
 * destructor undoes both.
 */
#include "vorel-daemon/interrupt_listener.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "vorel-daemon/async_event.h"

namespace vorel::daemon {

namespace {

int g_write_fd = -1;

void on_interrupt(int) {
    // Kept because write may change errno under whatever code the signal interrupted.
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] auto n = ::write(g_write_fd, &byte, 1);
    errno = saved;
}

}  // namespace

Expected<std::unique_ptr<InterruptListener>, std::string> InterruptListener::install() {
    int fds[2];
    // Non-blocking, so the handler never stalls on a full pipe and a read of an empty pipe returns
    // at once.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::string(std::strerror(errno));
    g_write_fd = fds[1];
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, nullptr) != 0) {
        // Taken before close, which may change errno.
        std::string reason = std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        g_write_fd = -1;
        return reason;
    }
    return std::unique_ptr<InterruptListener>(new InterruptListener(fds[0], fds[1]));
}

InterruptListener::InterruptListener(int read_fd, int write_fd)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      notifier_(std::make_unique<QSocketNotifier>(read_fd, QSocketNotifier::Read)) {}

InterruptListener::~InterruptListener() {
    notifier_.reset();
    // The default action is restored before the descriptors close, so no later signal writes to a
    // closed pipe.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    g_write_fd = -1;
    ::close(read_fd_);
    ::close(write_fd_);
}

QCoro::Task<> InterruptListener::wait() {
    for (;;) {
        char byte;
        if (::read(read_fd_, &byte, 1) == 1)
            co_return;
        // Shared with the lambda, so each round has its own event that stays alive.
        auto readable = std::make_shared<AsyncEvent>();
        auto connection = QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                                           [readable] { readable->set(); });
        co_await *readable;
        QObject::disconnect(connection);
    }
}

}  // namespace vorel::daemon
