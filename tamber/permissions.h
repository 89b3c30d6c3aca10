#pragma once

#include <filesystem>

namespace tamber::permissions {

// Lets whoever may read the file run it: adds the execute bit of each class (owner, group,
// others) whose read bit is set, and changes nothing else, so a private file stays private
// however it is reached (links are followed to the file). Only a regular file is changed, and it
// is never opened in a way that waits (a FIFO is refused). True when the mode is now set; a
// failure prints an "ERROR" line on standard error. With `verbose`, success is reported too.
bool set_executable_permissions(const std::filesystem::path& path, bool verbose);

}  // namespace tamber::permissions
