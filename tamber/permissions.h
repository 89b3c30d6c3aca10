#pragma once

#include <filesystem>

namespace tamber::permissions {

// Sets the file's mode to exactly 0755 (following links). True when it is now 0755; a failure
// prints an "ERROR" line on standard error. With `verbose`, success is reported too.
bool set_executable_permissions(const std::filesystem::path& path, bool verbose);

}  // namespace tamber::permissions
