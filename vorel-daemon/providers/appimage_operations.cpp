// Installing a local AppImage file into the folder, removing an installed one, and launching one.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "tamber/move_appimage.h"
#include "vorel-daemon/providers/appimage.h"
#include "vorel-daemon/providers/appimage_files.h"
#include "vorel-daemon/providers/appimage_names.h"
#include "vorel-daemon/providers/appimage_record.h"
#include "vorel-daemon/providers/pool_run.h"

extern char** environ;

namespace vorel::daemon::providers {

namespace fs = std::filesystem;

namespace {

VorelError invalid_id(const std::string& id) {
    return VorelError::provider_error("Invalid AppImage id: " + id);
}

// The stem of an "appimage:" id when it names a single file.
std::optional<std::string> stem_of_id(const std::string& id) {
    constexpr std::string_view kPrefix = "appimage:";
    if (!id.starts_with(kPrefix))
        return std::nullopt;
    std::string stem = id.substr(kPrefix.size());
    if (!appimage::is_single_component(stem))
        return std::nullopt;
    return stem;
}

// The path without "." components, so that "a//b/./c" and "a/b/c" compare equal.
fs::path without_dot_components(const fs::path& path) {
    fs::path out;
    for (const auto& part : path) {
        if (part != ".")
            out /= part;
    }
    return out;
}

// Collects a launched child's exit so that it does not linger as a zombie. Nothing waits for it:
// the watch belongs to the application and goes with it.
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

// Starts the program without arguments, with the daemon's environment, working folder and
// standard streams, but default signal handling; 0 or the error number of the failed start.
int launch(const fs::path& program, pid_t& pid) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return rc;
}

}  // namespace

QCoro::Task<Result<void>> AppImageProvider::install(std::string id) {
    co_return co_await install(std::move(id), CancelHandle{});
}

QCoro::Task<Result<void>> AppImageProvider::install(std::string path_text, CancelHandle cancel) {
    const fs::path source(path_text);
    const auto stem = stem_from_path(source);
    if (!stem)
        co_return VorelError::provider_error("Not an AppImage path: " + path_text);

    const fs::path folder = appimages_dir_;
    auto mkdir_job = [folder] {
        std::error_code ec;
        fs::create_directories(folder, ec);
        return ec;
    };
    auto mkdir_future = pool_run(std::move(mkdir_job));
    if (const std::error_code failed = co_await mkdir_future)
        co_return VorelError::provider_error(appimage::os_error_text(failed));

    const fs::path destination = default_appimage_path(*stem);
    // A line break in the path would add lines of its own to the record and the desktop entry.
    if (appimage::has_control_characters(appimage::display_form(destination)))
        co_return VorelError::provider_error("Not an AppImage path: " + path_text);
    // Held from before the move until the record is written: the folder watch sees the file
    // arrive and would otherwise integrate it a second time, beside this install.
    auto guard = co_await lock_stem(*stem);
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    if (without_dot_components(source) != without_dot_components(destination)) {
        const std::string name = destination.filename().string();
        auto move_job = [source, destination, name] {
            // Only a file is moved (a link is followed to it), and the install succeeds only when
            // a file is what the folder holds afterwards: never a link that leads nowhere.
            const auto is_file = [](const fs::path& path) {
                struct stat st {};
                return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
            };
            return is_file(source) &&
                   tamber::appimage::move_appimage(source, destination, name, false) &&
                   is_file(destination);
        };
        auto move_future = pool_run(std::move(move_job));
        if (!co_await move_future)
            co_return VorelError::provider_error("Failed to move AppImage to install directory");
    }
    if (cancel.is_cancelled())
        co_return VorelError::cancelled();
    co_return co_await integrate_locked(destination, *stem, std::move(cancel));
}

QCoro::Task<Result<void>> AppImageProvider::remove(std::string id) {
    const auto stem = stem_of_id(id);
    if (!stem)
        co_return invalid_id(id);
    const fs::path file = co_await resolve_appimage_path(*stem);
    auto delete_job = [file] { appimage::remove_file(file); };
    auto delete_future = pool_run(std::move(delete_job));
    co_await delete_future;
    co_await cleanup_stem(*stem);
    co_return Result<void>{};
}

QCoro::Task<Result<void>> AppImageProvider::run(std::string id) {
    const auto stem = stem_of_id(id);
    if (!stem)
        co_return invalid_id(id);
    const fs::path file = co_await resolve_appimage_path(*stem);
    if (!appimage::exists_following_links(file))
        co_return VorelError::package_not_found(id);
    pid_t pid = 0;
    if (const int error = launch(file, pid)) {
        co_return VorelError::provider_error(
            "Failed to launch AppImage: " +
            appimage::os_error_text(std::error_code(error, std::system_category())));
    }
    reap_in_background(pid);
    co_return Result<void>{};
}

}  // namespace vorel::daemon::providers
