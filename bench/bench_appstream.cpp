#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libvorel/appstream.h"
#include "libvorel/gzip_inflater.h"

// Loading the AppStream catalogue, side by side with `gzip -dc` of the same file: the load has to
// decompress it too, so gzip's time is the floor to compare against.
//
// The real catalogue is read from $VOREL_CORPUS_DIR/solus-1.xml.gz (default /work/shared/data);
// a larger one of 3,000 components is made from it by repeating its components under new ids.

namespace fs = std::filesystem;
using vorel::appstream::AppStreamDb;

namespace {

fs::path corpus_file() {
    const char* dir = std::getenv("VOREL_CORPUS_DIR");
    return fs::path(dir != nullptr && *dir != '\0' ? dir : "/work/shared/data") / "solus-1.xml.gz";
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string gzip_level6(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// A catalogue of `count` components: the corpus's components over and over, each repetition's
// ids made unique with a suffix.
std::string scaled_catalogue(const std::string& xml, std::size_t count) {
    const auto first = xml.find("<component ");
    const auto last = xml.rfind("</component>");
    if (first == std::string::npos || last == std::string::npos) {
        return {};
    }
    std::vector<std::string> components;
    for (std::size_t pos = first; pos < last;) {
        const auto end = xml.find("</component>", pos) + 12;
        components.push_back(xml.substr(pos, end - pos));
        pos = xml.find("<component", end);
        if (pos == std::string::npos) {
            break;
        }
    }
    std::string out = xml.substr(0, first);
    for (std::size_t i = 0; i < count; ++i) {
        std::string c = components[i % components.size()];
        if (const auto round = i / components.size(); round > 0) {
            const auto id_end = c.find("</id>");
            if (id_end != std::string::npos) {
                c.insert(id_end, ".copy" + std::to_string(round));
            }
        }
        out += c;
        out += "\n  ";
    }
    out += "</components>\n";
    return out;
}

struct Fixture {
    fs::path dir;
    fs::path solus_root;  // <root>/solus/x86_64/active/appstream.xml.gz -> the corpus
    fs::path solus_file;
    fs::path big_root;
    fs::path big_file;
    bool ok = false;

    Fixture() {
        const fs::path corpus = corpus_file();
        if (!fs::exists(corpus)) {
            return;
        }
        char tmpl[] = "/tmp/vorel-bench-appstream-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            return;
        }
        dir = tmpl;
        solus_root = dir / "solus-root";
        fs::create_directories(solus_root / "solus/x86_64/active");
        solus_file = corpus;
        fs::create_symlink(corpus, solus_root / "solus/x86_64/active/appstream.xml.gz");

        const auto xml = vorel::gunzip(read_all(corpus));
        if (!xml) {
            return;
        }
        big_root = dir / "big-root";
        fs::create_directories(big_root / "big/x86_64/active");
        big_file = big_root / "big/x86_64/active/appstream.xml.gz";
        std::ofstream(big_file, std::ios::binary) << gzip_level6(scaled_catalogue(*xml, 3000));
        ok = AppStreamDb::load({big_root}).components().size() == 3000;
    }
    ~Fixture() {
        if (!dir.empty()) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void load(benchmark::State& state, const fs::path& root) {
    if (!fixture().ok) {
        state.SkipWithError("the corpus solus-1.xml.gz is not available");
        return;
    }
    std::size_t n = 0;
    for (auto _ : state) {
        const auto db = AppStreamDb::load({root});
        n = db.components().size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["components"] = static_cast<double>(n);
}

void gzip_dc(benchmark::State& state, const fs::path& file) {
    if (!fixture().ok) {
        state.SkipWithError("the corpus solus-1.xml.gz is not available");
        return;
    }
    const std::string command = "gzip -dc '" + file.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gzip -dc failed");
            return;
        }
    }
}

void BM_LoadSolus(benchmark::State& state) {
    load(state, fixture().solus_root);
}
void BM_GzipDcSolus(benchmark::State& state) {
    gzip_dc(state, fixture().solus_file);
}
void BM_Load3000(benchmark::State& state) {
    load(state, fixture().big_root);
}
void BM_GzipDc3000(benchmark::State& state) {
    gzip_dc(state, fixture().big_file);
}

// The parts of a load: decompression alone, and lookups once loaded.
void BM_GunzipSolus(benchmark::State& state) {
    if (!fixture().ok) {
        state.SkipWithError("the corpus solus-1.xml.gz is not available");
        return;
    }
    const std::string gz = read_all(fixture().solus_file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorel::gunzip(gz));
    }
}

void BM_FindById3000(benchmark::State& state) {
    if (!fixture().ok) {
        state.SkipWithError("the corpus solus-1.xml.gz is not available");
        return;
    }
    const auto db = AppStreamDb::load({fixture().big_root});
    const std::string last = db.components().back().component.id;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.find(last));
        benchmark::DoNotOptimize(db.find("org.absent.App"));
    }
}

}  // namespace

BENCHMARK(BM_LoadSolus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipDcSolus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GzipDc3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GunzipSolus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindById3000);
