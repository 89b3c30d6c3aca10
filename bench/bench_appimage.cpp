#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tamber/icon.h"
#include "vorel-daemon/providers/appimage/elf.h"
#include "vorel-daemon/providers/appimage/record.h"

// The AppImage source's blocking pieces, in process:
//   ListRecords:   the listing of 1,000 `.info` records (every listing, lookup and cache fill
//                  reads them all again);
//   IconWalk:      choosing the icon of an unpacked tree of 50,000 files in 500 folders, 1 in 10
//                  of them an icon;
//   ElfSparse2GB:  reading ".upd_info" from a 2 GiB sparse ELF file whose section headers and
//                  section sit at its end; counter read_KiB is what the reader read (rchar of
//                  /proc/self/io), a few pages at most whatever the file's size.

namespace {

namespace fs = std::filesystem;

fs::path temp_folder(const char* name) {
    fs::path p = fs::temp_directory_path() / name;
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p);
    return p;
}

void BM_ListRecords(benchmark::State& state) {
    const fs::path dir = temp_folder("vorel-bench-records");
    for (int i = 0; i < 1000; ++i) {
        const std::string stem = "Tool" + std::to_string(i);
        std::ofstream(dir / (stem + ".info"))
            << "STEM=" << stem << "\nNAME=Tool " << i << "\nVERSION=1." << i
            << "\nDESCRIPTION=A tool\nPATH=/nowhere/" << stem
            << ".AppImage\nUPDATE_INFO=\nICON_PATH=/nowhere/icons/" << stem << ".png\n";
    }
    for (auto _ : state) {
        auto packages = vorel::daemon::providers::appimage::list_records(dir);
        if (packages.size() != 1000)
            state.SkipWithError("records missing");
        benchmark::DoNotOptimize(packages);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ListRecords)->Unit(benchmark::kMillisecond);

void BM_IconWalk(benchmark::State& state) {
    const fs::path root = temp_folder("vorel-bench-icons");
    for (int d = 0; d < 500; ++d) {
        const fs::path dir = root / ("usr/share/d" + std::to_string(d / 50)) / std::to_string(d);
        fs::create_directories(dir);
        for (int f = 0; f < 100; ++f) {
            const bool icon = f % 10 == 0;
            std::ofstream(dir / (std::to_string(f) + (icon ? ".png" : ".so")))
                << std::string(static_cast<std::size_t>(icon ? 100 + d : 10), 'x');
        }
    }
    for (auto _ : state) {
        auto best = tamber::icon::select_best_icon(tamber::icon::find_icons_in_dir(root));
        benchmark::DoNotOptimize(best);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_IconWalk)->Unit(benchmark::kMillisecond);

std::uint64_t bytes_read_so_far() {
    std::ifstream in("/proc/self/io");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("rchar:", 0) == 0)
            return std::stoull(line.substr(6));
    }
    return 0;
}

template <class T>
void put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);  // little-endian machine
}

void BM_ElfSparse2GB(benchmark::State& state) {
    const fs::path dir = temp_folder("vorel-bench-elf");
    const fs::path file = dir / "Big.AppImage";
    constexpr std::uint64_t kSize = 2ull << 30;
    constexpr std::uint64_t kBase = kSize - 8192;
    const std::string names = std::string("\0.upd_info\0.shstrtab\0", 21);
    const std::string info = "gh-releases-zsync|o|r|latest|Big-*x86_64.AppImage.zsync";
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string header(64, '\0');
        header[0] = 0x7F, header[1] = 'E', header[2] = 'L', header[3] = 'F';
        header[4] = 2, header[5] = 1, header[6] = 1;
        put<std::uint64_t>(header, 40, kBase + 4096);
        put<std::uint16_t>(header, 58, 64);
        put<std::uint16_t>(header, 60, 3);
        put<std::uint16_t>(header, 62, 2);
        std::string sections(3 * 64, '\0');
        put<std::uint32_t>(sections, 64 + 0, 1);
        put<std::uint64_t>(sections, 64 + 24, kBase + 64);
        put<std::uint64_t>(sections, 64 + 32, info.size());
        put<std::uint32_t>(sections, 128 + 0, 11);
        put<std::uint64_t>(sections, 128 + 24, kBase);
        put<std::uint64_t>(sections, 128 + 32, names.size());
        bool ok = ::ftruncate(fd, static_cast<off_t>(kSize)) == 0;
        ok = ok && ::pwrite(fd, header.data(), header.size(), 0) == 64;
        ok = ok && ::pwrite(fd, names.data(), names.size(), kBase) == 21;
        ok = ok && ::pwrite(fd, info.data(), info.size(), kBase + 64) ==
                       static_cast<ssize_t>(info.size());
        ok = ok && ::pwrite(fd, sections.data(), sections.size(), kBase + 4096) == 192;
        ::close(fd);
        if (!ok) {
            state.SkipWithError("cannot write the sparse file");
            return;
        }
    }
    std::uint64_t read_total = 0;
    for (auto _ : state) {
        const std::uint64_t before = bytes_read_so_far();
        auto text = vorel::daemon::providers::appimage::read_upd_info_from_elf(file);
        read_total += bytes_read_so_far() - before;
        if (text != info)
            state.SkipWithError("section not found");
    }
    // The /proc/self/io reads themselves are included: a few hundred bytes each.
    state.counters["read_KiB"] =
        static_cast<double>(read_total) / 1024.0 / static_cast<double>(state.iterations());
    fs::remove_all(dir);
}
BENCHMARK(BM_ElfSparse2GB)->Unit(benchmark::kMicrosecond);

}  // namespace
