#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "libvorel/file_descriptor.h"
#include "libvorel/file_identity.h"

namespace vorel::daemon::providers::appimage {

// A fresh name beside the target for a new version of it: the extension replaced by
// "download-<32 hex digits>.tmp" ("Tool-1.2.AppImage" -> "Tool-1.2.download-<hex>.tmp").
std::filesystem::path download_temp_path(const std::filesystem::path& target);

// Whether `name` has exactly the form download_temp_path gives: what only the daemon makes.
bool is_download_temp_name(std::string_view name);

// A new version of an installed AppImage, written in the AppImage's folder without a name
// (O_TMPFILE) wherever the file system allows, so that nothing of it is left however the daemon
// ends. It gets a name (download_temp_path) only once whole, to be exchanged with the
// AppImage's name at once; where unnamed files are not supported it is made under that name from
// the start and removed on every failure. Blocking calls: use it on the pool.
class Replacement {
public:
    // How the placing ended.
    enum class Placed {
        Yes,
        // The AppImage's name no longer leads to the file the update began with: nothing was
        // replaced, whatever lies there now is as it was.
        Overtaken,
        Failed,  // see the error
    };
    struct Outcome {
        Placed placed = Placed::Failed;
        std::error_code error;
    };

    // Creates the file for `target` (mode 0644); see creation_error.
    explicit Replacement(std::filesystem::path target);
    // Removes the name it gave its file, if its file still lies there.
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    std::error_code creation_error() const { return creation_error_; }
    int fd() const { return fd_.get(); }
    // Whether the file has had a name all along (the file system has no unnamed files).
    bool named_from_start() const { return named_from_start_; }

    std::error_code write(std::string_view data);
    std::error_code copy_from(int source);
    // Flushes it to disk; it stays open.
    std::error_code sync();
    // A path that opens this file, for readers that take one.
    std::filesystem::path path_for_reading() const;

    // Puts the file at the target's name, only while that name still leads to `installed` (the
    // file the update began with, held open since): the names are exchanged in one step, and
    // when what then lies at the temporary name is not that file, exchanged back. The old file
    // goes once replaced.
    Outcome place(const vorel::HeldFile& installed);

    // Removes its name now (only while its own file lies there) and closes it.
    void discard();

private:
    bool own_file_at(const std::string& name) const;
    void drop_name();

    std::filesystem::path target_;
    std::string target_name_;
    vorel::FileDescriptor dir_;
    vorel::FileDescriptor fd_;
    vorel::FileIdentity identity_;
    std::string name_;  // the name it has in the folder now, if any
    std::error_code creation_error_;
    bool named_from_start_ = false;
};

}  // namespace vorel::daemon::providers::appimage
