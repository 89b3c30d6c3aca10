#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorel::test {

// A file of the shared test corpus (real catalogues too large to keep in the tree): in
// $VOREL_CORPUS_DIR when set, else in the nearest "shared/data" folder beside the source tree or
// one of its parents ($VOREL_SOURCE_DIR/../shared/data for a checkout next to the corpus).
// Nothing when the file is not there; the tests that need it skip.
std::optional<std::filesystem::path> corpus_file(const std::string& name);

}  // namespace vorel::test
