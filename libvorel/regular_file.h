#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "libvorel/file_descriptor.h"

namespace vorel {

// Opens `path` for reading only when it is a regular file, and never waits while doing so. A
// FIFO, socket or device named like a data file (an icon, an AppImage) would otherwise hold the
// reader, and the thread it runs on, until some other process writes to it. Links are followed
// unless `follow_links` is false (then a link is refused like any other non-regular file).
// Without a descriptor, `error` says why: the system error, or EINVAL ("Invalid argument") for
// a file that is not regular. The descriptor is blocking again once open.
FileDescriptor open_regular_file(const std::filesystem::path& path, std::error_code& error,
                                 bool follow_links = true);

// Whether `path` (links followed unless `follow_links` is false) is a regular file; asks the
// file system only, never opens it.
bool is_regular_file(const std::filesystem::path& path, bool follow_links = true);

// The rest of the open file `fd`, from where it stands; nothing when it cannot be read or holds
// more than `limit` bytes.
std::optional<std::string> read_open_file(const FileDescriptor& fd, std::size_t limit);

// The whole of `path`, opened as open_regular_file does; nothing when it cannot be opened or
// read, or holds more than `limit` bytes.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                             bool follow_links = true);

}  // namespace vorel
