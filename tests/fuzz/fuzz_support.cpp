/*
 * Provides the fuzz targets' scratch folder, their file writing and the failure routine behind
 * VOREL_FUZZ_CHECK. The folder is made on first call and removed at exit, and every failure prints
 * a message and aborts.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace vorel::fuzz {

namespace {

std::filesystem::path make_scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    pattern += "/vorel-fuzz-XXXXXX";
    // mkdtemp replaces the six X characters in place, so the pattern becomes the path of the
    // folder it made.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

}  // namespace

const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path made = make_scratch_dir();
        // The handler calls scratch_dir again, which returns the finished static instead of making
        // another folder.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_dir(), ignored);
        });
        return made;
    }();
    return dir;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    // Checked after closing, so a failed folder creation and a failed write or flush both abort.
    if (error || !out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, what);
    std::abort();
}

}  // namespace vorel::fuzz
