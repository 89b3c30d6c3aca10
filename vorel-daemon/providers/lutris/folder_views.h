#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vorel::daemon::providers::lutris {

// What a folder beneath a FUSE or overlay mount stands for. Such a file system numbers its
// folders itself, so one folder seen through it and directly has two identities: only the mount
// table and the file system's own information tell that they are one.
struct FolderView {
    enum class Kind {
        Own,      // on a file system of its own (a disk, or not a view at all)
        Shown,    // shown from `backings` (each may hold nothing at this place)
        Unknown,  // a view of folders that cannot be known
    };
    Kind kind = Kind::Own;
    std::vector<std::filesystem::path> backings;
    std::string file_system;  // its type, "fuse.mergerfs"
    std::filesystem::path mount_point;
    std::string why;  // for Unknown: what could not be learnt

    // "the fuse.sshfs file system at /home/ann/remote"
    std::string named() const;
};

// The mount table of this process, read once: which folders the views on it show.
class FolderViews {
public:
    // Reads /proc/self/mountinfo; without it every folder is Own (nothing is mounted that this
    // process could see).
    static FolderViews read();

    // What the folder at `path` (where it really is, parents resolved), numbered `device` and
    // `inode`, stands for. Asks the file system where the mount table does not tell.
    FolderView view_of(const std::filesystem::path& path, dev_t device, ino_t inode) const;

    struct Mount {
        dev_t device = 0;
        std::filesystem::path root;   // the folder of its file system shown at the mount point
        std::filesystem::path point;  // where it is mounted
        std::string type;
        std::string source;
        std::string options;  // the file system's own (super) options
    };
    // A table of the given mounts.
    explicit FolderViews(std::vector<Mount> mounts) : mounts_(std::move(mounts)) {}

private:
    std::vector<Mount> mounts_;
};

}  // namespace vorel::daemon::providers::lutris
