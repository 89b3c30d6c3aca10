#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "libvorel/file_descriptor.h"

namespace vorel {

// Which file a name or a descriptor stands for. Two names are one file exactly when device and
// inode agree, whatever their spelling; compare files this way, never by their paths.
//
// A number is handed to the next new file once its file is gone (ext4 does so at once), so
// "still the file I looked at earlier" can only be answered while that file is held open:
// keep a HeldFile, not a FileIdentity, across any wait.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;

    static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
};

// What `path` is; a link itself unless `follow_links`. Nothing when it cannot be examined.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path,
                                        bool follow_links = false);

// What `name` in the open folder `dir` is (a link itself unless `follow_links`).
std::optional<FileIdentity> identity_at(int dir, const char* name, bool follow_links = false);

// What the open descriptor `fd` is.
std::optional<FileIdentity> identity_of_open(int fd);

// A file kept open (O_PATH: opening never waits and has no effect on a device or FIFO) for as
// long as this lives, so that its identity cannot pass to another file meanwhile. Answers
// whether a name still leads to it.
class HeldFile {
public:
    HeldFile() = default;

    // Opens `path`, not following a final link unless `follow_links`. Without a file, `error`
    // says why.
    static HeldFile open(const std::filesystem::path& path, std::error_code& error,
                         bool follow_links = false);

    bool is_open() const { return fd_.get() >= 0; }
    int fd() const { return fd_.get(); }
    const FileIdentity& identity() const { return identity_; }
    // The file's mode and type as they were when it was opened.
    mode_t mode() const { return mode_; }

    // Whether `path` (a link itself, not followed) is this file now.
    bool is_at(const std::filesystem::path& path) const;
    // Whether `name` in the open folder `dir` (not followed) is this file now.
    bool is_at(int dir, const char* name) const;

private:
    FileDescriptor fd_;
    FileIdentity identity_;
    mode_t mode_ = 0;
};

}  // namespace vorel
