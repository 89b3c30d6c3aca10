#pragma once

#include <filesystem>

namespace vorel::daemon::providers {

// HOME, or "/root" when it is unset or not valid text.
std::filesystem::path home_dir_or_root();

}  // namespace vorel::daemon::providers
