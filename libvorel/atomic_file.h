#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "libvorel/file_descriptor.h"
#include "libvorel/file_identity.h"
#include "libvorel/result.h"

namespace vorel {

// A new version of a file, written beside it under a temporary name and renamed over it once
// whole and flushed to disk, so that readers see either the old or the complete new file and a
// failed write leaves the old file untouched. Dropped before `commit`, the temporary file is
// removed (unless `keep_temporary` was called).
class AtomicFile {
public:
    // Creates the temporary file, exclusively: a fresh ".<name>.<uuid>" beside `destination`, or
    // `temporary` when given, which must not exist (anything there, a link or a FIFO included,
    // is left as it is and the creation fails with EEXIST). It has `mode` whatever the process's
    // file-creation mask (it is never open to others beyond that mode, not even while being
    // written); without a mode, the default (0666 less the mask). See `creation_error`.
    AtomicFile(std::filesystem::path destination, std::optional<mode_t> mode,
               std::optional<std::filesystem::path> temporary = std::nullopt);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The error of creating the temporary file; none when it is open.
    std::error_code creation_error() const { return creation_error_; }
    const std::filesystem::path& temporary_path() const { return temporary_; }
    int fd() const { return fd_.get(); }

    // All of `data` (a write that accepts nothing counts as a failure).
    std::error_code write(std::string_view data);
    // Everything `source` still has to read.
    std::error_code copy_from(int source);
    // Flushes to disk and closes: the steps where a full disk shows late.
    std::error_code sync_and_close();
    // Renames the closed file over the destination, only while the temporary name still holds
    // the file made here (same device and inode): another file put there since is left as it is
    // and the rename fails with EEXIST.
    std::error_code rename_into_place();
    // All three steps.
    std::error_code commit();

    void keep_temporary() { keep_ = true; }
    // Closes and removes the temporary file now, kept or not (never a file it did not create,
    // nor another one put at its name since).
    void discard();

private:
    bool still_at_its_name() const;

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    FileDescriptor fd_;
    std::error_code creation_error_;
    bool keep_ = false;
    bool owned_ = false;     // the temporary name holds the file this object created
    FileIdentity identity_;  // that file's, for when only its name is left to act on
};

// Creates the file at `path` for writing, exclusively: whatever already lies there (a link or a
// hard link to another file, a FIFO, any file) is never opened, and the creation fails with
// EEXIST. `mode` is narrowed by the file-creation mask. Without a descriptor, `error` says why.
FileDescriptor create_new_file(const std::filesystem::path& path, mode_t mode,
                               std::error_code& error);

// Writes all of `data` to the descriptor, retrying short writes; a write that accepts nothing
// counts as a failure (EIO).
std::error_code write_all(int fd, std::string_view data);

// Copies everything left to read from `source` to `destination` (descriptors).
std::error_code copy_all(int source, int destination);

// Opens `path` (following links) for reading when it is a regular file, without waiting on a
// FIFO (see open_regular_file); a folder is refused with EISDIR, anything else that is not a
// regular file with EINVAL. Without a descriptor, `error` says why.
FileDescriptor open_for_copy(const std::filesystem::path& path, std::error_code& error);

// Replaces the file at `path` with `contents`, with the default mode (0666 less the process's
// file-creation mask). The error is the failing step's system message, naming the file it
// concerns.
Expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                  std::string_view contents);

// Replaces the file at `path` with `contents`, with `mode` whatever the file-creation mask.
// The failing step's system error, or none.
std::error_code replace_file_contents(const std::filesystem::path& path, std::string_view contents,
                                      mode_t mode);

// Replaces `destination` with a copy of `source` (links followed), with `mode`, else the
// source's own permission bits. The failing step's error, or none.
std::error_code replace_file_with_copy(const std::filesystem::path& source,
                                       const std::filesystem::path& destination,
                                       std::optional<mode_t> mode = std::nullopt);

}  // namespace vorel
