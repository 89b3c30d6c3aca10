#pragma once

#include <filesystem>
#include <string_view>

namespace tamber::appimage {

// Moves `source` to `destination`, replacing a file there: a rename, or when that is not possible
// (another file system) a copy that carries the permission bits, followed by deleting the source.
// The copy goes to a temporary file beside the destination that is renamed into place only when
// complete, so a failed copy never harms a file already at the destination. True when the file
// now lives at the destination; a failed copy prints an "ERROR:" line. `display_name` is raw
// bytes, shown as UTF-8. A link is followed: the file it names is moved, the link stays. When
// source and destination are already one file, nothing is moved and the answer is true.
bool move_appimage(const std::filesystem::path& source, const std::filesystem::path& destination,
                   std::string_view display_name, bool verbose);

}  // namespace tamber::appimage
