#include "vorel-daemon/support/child_run.h"

#include "vorel-daemon/support/cancel_watch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <system_error>

extern char** environ;

namespace vorel::daemon::providers {

namespace {

class SpawnSetup {
public:
    explicit SpawnSetup(const ChildRun& run) {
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

QCoro::Task<ChildOutcome> run_child(ChildRun run) {
    std::vector<char*> argv;
    argv.push_back(run.program.data());
    for (auto& a : run.args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    {
        SpawnSetup setup(run);
        const int rc = posix_spawnp(&pid, run.program.c_str(), setup.actions(), setup.attr(),
                                    argv.data(), environ);
        if (rc != 0)
            co_return ChildOutcome{false, std::system_category().message(rc), 0};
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
    co_return ChildOutcome{true, {}, status, timed_out};
}

}  // namespace vorel::daemon::providers
