#include "tests/support/corpus.h"

#include <cstdlib>
#include <system_error>

namespace vorel::test {

namespace fs = std::filesystem;

std::optional<fs::path> corpus_file(const std::string& name) {
    std::error_code error;
    const char* corpus_dir = std::getenv("VOREL_CORPUS_DIR");
    if (corpus_dir != nullptr && *corpus_dir != '\0') {
        const fs::path file = fs::path(corpus_dir) / name;
        if (fs::exists(file, error))
            return file;
        return std::nullopt;
    }
    const char* source_dir = std::getenv("VOREL_SOURCE_DIR");
    if (source_dir == nullptr || *source_dir == '\0')
        return std::nullopt;
    // A worktree sits deeper than the main checkout; the corpus stays beside the latter.
    fs::path dir = fs::weakly_canonical(fs::path(source_dir), error);
    if (error)
        return std::nullopt;
    while (true) {
        const fs::path parent = dir.parent_path();
        const fs::path file = parent / "shared" / "data" / name;
        if (fs::exists(file, error))
            return file;
        if (parent == dir)
            return std::nullopt;
        dir = parent;
    }
}

}  // namespace vorel::test
