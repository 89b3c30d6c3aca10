#pragma once

// Shared pieces of the fuzz targets: a scratch folder for readers that take files, and a check
// that turns a broken promise of the code under test into a crash libFuzzer records.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorel::fuzz {

// The fuzz input as text.
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A private folder of this process (under TMPDIR), made on first use and removed at exit.
const std::filesystem::path& scratch_dir();

// Replaces `path` with exactly `content`, creating its folder; aborts when that fails, since a
// target that cannot write its input tests nothing.
void write_file(const std::filesystem::path& path, std::string_view content);

// Prints `what` with the place and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* what, const char* file, int line);

}  // namespace vorel::fuzz

#define VOREL_FUZZ_CHECK(condition)                                       \
    do {                                                                  \
        if (!(condition)) {                                               \
            ::vorel::fuzz::fail("check failed: " #condition, __FILE__, __LINE__); \
        }                                                                 \
    } while (false)
