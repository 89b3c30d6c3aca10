#pragma once

#include <filesystem>
#include <system_error>

namespace vorel::daemon::providers::appimage {

// Copies the contents of `source` (following links) to a temporary file beside `destination`
// and renames it into place, so the destination is always either the old or the whole new file.
// The copy gets mode 0644. The failing step's error, or none.
std::error_code copy_replacing(const std::filesystem::path& source,
                               const std::filesystem::path& destination);

// Copies to a destination that must not exist yet (created with mode 0600).
std::error_code copy_to_new(const std::filesystem::path& source,
                            const std::filesystem::path& destination);

// Deletes a tree without following links, making folders writable first when a plain deletion
// fails (an unpacked tree may hold read-only folders). False when something stays behind.
bool remove_tree(const std::filesystem::path& root);

// Deletes one file or link (not a folder); false when it was not there or could not be deleted.
bool remove_file(const std::filesystem::path& path);

}  // namespace vorel::daemon::providers::appimage
