#include "vorel-daemon/support/child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <memory>
#include <system_error>

#include "libvorel/file_descriptor.h"
#include "vorel-daemon/support/cancel_watch.h"

extern char** environ;

namespace vorel::daemon::providers {

namespace {

// The reading end of a pipe from the child, and what came through it.
struct CapturedStream {
    FileDescriptor read_end;
    FileDescriptor write_end;  // the child's; closed here once it has started
    QByteArray text;
    std::unique_ptr<QSocketNotifier> notifier;

    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        read_end = FileDescriptor(ends[0]);
        write_end = FileDescriptor(ends[1]);
        ::fcntl(read_end.get(), F_SETFL, ::fcntl(read_end.get(), F_GETFL) | O_NONBLOCK);
        return true;
    }
    // Everything the pipe holds now.
    void drain() {
        if (read_end.get() < 0)
            return;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 && notifier)
                notifier->setEnabled(false);  // the end of the stream
            return;
        }
    }
    void watch() {
        notifier = std::make_unique<QSocketNotifier>(read_end.get(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                         [this] { drain(); });
    }
};

// Collects a launched child's exit so that it does not linger as a zombie. Nothing waits for it:
// the watch belongs to the application object and goes with it.
void reap_in_background(pid_t pid) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // Kernels without pidfd: look now and then.
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, timer, [timer, pid] {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR))
                timer->deleteLater();
        });
        timer->start(1000);
        return;
    }
    auto* notifier =
        new QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, pidfd] {
        notifier->setEnabled(false);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        notifier->deleteLater();
    });
}

class SpawnSetup {
public:
    SpawnSetup(const ChildRun& run, const CapturedStream* out, const CapturedStream* err) {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (run.new_session)
            flags |= POSIX_SPAWN_SETSID;
        if (run.own_process_group) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attr_, 0);
        }
        posix_spawnattr_setflags(&attr_, flags);
        if (run.working_dir)
            posix_spawn_file_actions_addchdir_np(&actions_, run.working_dir->c_str());
        if (run.null_input)
            posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (run.discard_output) {
            posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
        }
        if (out && err) {
            posix_spawn_file_actions_adddup2(&actions_, out->write_end.get(), STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions_, err->write_end.get(), STDERR_FILENO);
        }
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    const posix_spawnattr_t* attr() const { return &attr_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

}  // namespace

bool ChildOutcome::exited_with(int code) const {
    return started && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool ChildOutcome::exited_normally() const {
    return started && WIFEXITED(status);
}

int ChildOutcome::exit_code() const {
    if (!started)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
}

QCoro::Task<ChildOutcome> run_child(ChildRun run) {
    std::vector<char*> argv;
    argv.push_back(run.program.data());
    for (auto& a : run.args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto not_started = [](int error) {
        ChildOutcome outcome;
        outcome.error = std::system_category().message(error);
        outcome.error_number = error;
        return outcome;
    };
    CapturedStream out;
    CapturedStream err;
    const bool capture = run.capture_output && !run.detach;
    if (capture && (!out.open() || !err.open()))
        co_return not_started(errno);
    pid_t pid = 0;
    {
        SpawnSetup setup(run, capture ? &out : nullptr, capture ? &err : nullptr);
        const int rc = posix_spawnp(&pid, run.program.c_str(), setup.actions(), setup.attr(),
                                    argv.data(), environ);
        if (rc != 0)
            co_return not_started(rc);
    }
    if (run.detach) {
        reap_in_background(pid);
        ChildOutcome outcome;
        outcome.started = true;
        co_return outcome;
    }
    if (capture) {
        // Only the child holds the writing ends now: its exit (and its children's) ends the
        // streams.
        out.write_end.close();
        err.write_end.close();
        out.watch();
        err.watch();
    }

    const pid_t target = run.own_process_group ? -pid : pid;
    std::optional<CancelWatch> killer;
    if (run.stop)
        killer.emplace(*run.stop, [target] { ::kill(target, SIGKILL); });
    bool timed_out = false;
    QTimer limit;
    if (run.time_limit) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &limit, [&timed_out, target] {
            timed_out = true;
            ::kill(target, SIGKILL);
        });
        limit.start(*run.time_limit);
    }

    int status = 0;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        // Readable once the child has exited.
        QSocketNotifier notifier(pidfd, QSocketNotifier::Read);
        QPromise<void> exited;
        QFuture<void> exit_seen = exited.future();
        exited.start();
        QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] {
            notifier.setEnabled(false);
            exited.finish();
        });
        co_await exit_seen;
        ::close(pidfd);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        while (true) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR))
                break;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(100);
            co_await timer;
        }
    }
    ChildOutcome outcome;
    outcome.started = true;
    outcome.status = status;
    outcome.timed_out = timed_out;
    if (capture) {
        out.drain();
        err.drain();
        outcome.standard_output = std::move(out.text);
        outcome.standard_error = std::move(err.text);
    }
    co_return outcome;
}

}  // namespace vorel::daemon::providers
