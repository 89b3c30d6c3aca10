#include "vorel-daemon/providers/detached_launch.h"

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

// Spawn attributes that give the child a clean start: its own session, no blocked signals and
// default dispositions (the daemon blocks or handles some for its own shutdown).
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setflags(
            &attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

bool exited_successfully(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

QCoro::Task<Expected<ProgramExit, std::string>> launch_and_wait(std::string program,
                                                                std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    {
        SpawnAttributes attributes;
        const int rc =
            posix_spawnp(&pid, program.c_str(), nullptr, attributes.get(), argv.data(), environ);
        if (rc != 0)
            co_return std::system_category().message(rc);
    }

    int status = 0;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        // Readable once the child has exited; the event loop stays free meanwhile.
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
        // Kernels without pidfd: look now and then.
        while (true) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR))
                break;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(200);
            co_await timer;
        }
    }
    co_return ProgramExit{exited_successfully(status)};
}

}  // namespace vorel::daemon::providers
