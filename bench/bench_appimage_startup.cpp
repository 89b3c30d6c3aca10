#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// vorel-daemon from its spawn to its bus name owned (the time), and to the end of its AppImage
// scan (counter scan_done_ms), as a whole process on a private session bus, with an AppImage folder
// holding N fake AppImages (shell scripts that unpack a small tree with a desktop entry, metainfo
// and three icons when asked with --appimage-extract):
//   new/N:         none is integrated yet, so every one is unpacked and integrated first;
//   integrated/N:  the same folder after a first start integrated it (nothing to unpack);
//   noisy_new/N:   new ones that also write 20 MB to standard output while unpacking.
// The name is taken before the scan, so the time stays flat while scan_done_ms grows with every
// AppImage to unpack. hwm_MiB is the daemon's peak resident memory (VmHWM) after the scan: flat
// from 50 to 200 and with noisy AppImages means nothing grows with the number of AppImages or
// with what they print. The refresh programs are stand-ins that end at once, and `flatpak` is a
// stand-in too, so the times are the daemon's own work plus one fork per program run.

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, mode);
}

pid_t spawn(const std::vector<std::string>& argv_in, const std::vector<std::string>& env_in,
            const fs::path& output) {
    std::vector<std::string> argv_s = argv_in, env_s = env_in;
    std::vector<char*> argv, env;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_s)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool wait_for_text(const fs::path& file, const std::string& text, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
        if (read_all(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

double vm_hwm_mib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void stop(pid_t pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGINT);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// A home, a private bus and stand-in programs; N fake AppImages in the folder.
class World {
public:
    World(int count, bool noisy) {
        char pattern[] = "/tmp/vorel-bench-appimage-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const fs::path bin = root_ / "bin";
        for (const char* tool : {"flatpak", "update-desktop-database", "gtk-update-icon-cache"})
            write(bin / tool, "#!/bin/sh\nexit 0\n", fs::perms(0755));
        const fs::path tree = root_ / "tree";
        write(tree / "tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Tool\nComment=A tool\n"
              "Categories=Utility;\nX-AppImage-Version=1.0\n");
        write(tree / "usr/share/metainfo/t.metainfo.xml", "<summary>Tool</summary>");
        write(tree / "tool.png", std::string(4096, 'p'));
        write(tree / "usr/share/icons/hicolor/256x256/apps/tool.png", std::string(40000, 'p'));
        write(tree / "usr/share/icons/hicolor/scalable/apps/tool.svg", std::string(9000, 's'));
        const std::string script = "#!/bin/sh\n[ \"$1\" = --appimage-extract ] || exit 64\n" +
                                   std::string(noisy ? "head -c 20000000 /dev/zero\n" : "") +
                                   "mkdir squashfs-root && cp -a '" + tree.string() +
                                   "/.' squashfs-root/\n";
        for (int i = 0; i < count; ++i)
            write(root_ / "home/.appimages" / ("Tool" + std::to_string(i) + ".AppImage"), script);
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms(0700));
        fs::create_directories(root_ / "tmp");
        env_ = {"HOME=" + (root_ / "home").string(),
                "TMPDIR=" + (root_ / "tmp").string(),
                "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
                "XDG_DATA_HOME=" + (root_ / "home/.local/share").string(),
                "FLATPAK_SYSTEM_DIR=" + (root_ / "flatpak-system").string(),
                "PATH=" + bin.string() + ":/usr/bin:/bin",
                "NO_COLOR=1"};
        bus_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                      "--address=unix:tmpdir=" + root_.string()},
                     env_, root_ / "bus.txt");
        if (wait_for_text(root_ / "bus.txt", "\n", 10000)) {
            std::string address = read_all(root_ / "bus.txt");
            address.erase(address.find('\n'));
            env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        }
    }
    ~World() {
        stop(bus_);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Starts the daemon and waits for its name, then for the end of the scan (the watch
    // started); the milliseconds to each, or < 0.
    double start_daemon(double* scan_ms, double* hwm) {
        const fs::path log = root_ / "daemon.log";
        const auto begin = Clock::now();
        daemon_ = spawn({VOREL_DAEMON_PROGRAM}, env_, log);
        if (!wait_for_text(log, "D-Bus service registered", 600000))
            return -1;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (!wait_for_text(log, "for AppImages", 600000))
            return -1;
        *scan_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        *hwm = vm_hwm_mib(daemon_);
        return ms;
    }
    void stop_daemon() {
        stop(daemon_);
        daemon_ = -1;
    }
    // Removes every integration, so the next start finds every AppImage new again.
    void forget() {
        std::error_code ec;
        fs::remove_all(root_ / "home/.local", ec);
    }

private:
    fs::path root_;
    std::vector<std::string> env_;
    pid_t bus_ = -1;
    pid_t daemon_ = -1;
};

void run_case(benchmark::State& state, bool integrated, bool noisy) {
    World world(static_cast<int>(state.range(0)), noisy);
    double hwm = 0, scan_ms = 0;
    if (integrated) {
        world.start_daemon(&scan_ms, &hwm);
        world.stop_daemon();
    }
    double total_hwm = 0, total_scan = 0;
    for (auto _ : state) {
        if (!integrated)
            world.forget();
        const double ms = world.start_daemon(&scan_ms, &hwm);
        world.stop_daemon();
        if (ms < 0) {
            state.SkipWithError("the daemon did not take its name or finish its scan");
            return;
        }
        total_hwm += hwm;
        total_scan += scan_ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["scan_done_ms"] = total_scan / n;
    state.counters["hwm_MiB"] = total_hwm / n;
}

void BM_StartupNewAppImages(benchmark::State& state) {
    run_case(state, false, false);
}
void BM_StartupIntegratedAppImages(benchmark::State& state) {
    run_case(state, true, false);
}
void BM_StartupNoisyNewAppImages(benchmark::State& state) {
    run_case(state, false, true);
}

BENCHMARK(BM_StartupNewAppImages)
    ->Arg(0)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupIntegratedAppImages)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupNoisyNewAppImages)
    ->Arg(50)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
