#include "vorel-daemon/providers/appimage/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "libvorel/atomic_file.h"
#include "vorel-daemon/providers/appimage/names.h"

namespace vorel::daemon::providers::appimage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempInfix = ".download-";
constexpr std::string_view kTempSuffix = ".tmp";

std::error_code last_error() {
    return {errno, std::system_category()};
}

// The file systems that have no unnamed files, or a kernel without them, answer with one of
// these; anything else is a real failure to create.
bool unnamed_unsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The file systems without an exchange of two names answer with one of these.
bool exchange_unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace

fs::path download_temp_path(const fs::path& target) {
    const std::string name = target.filename().string();
    const auto dot = name.rfind('.');
    std::string temp = dot == std::string::npos ? name : name.substr(0, dot);
    temp.append(kTempInfix).append(uuid_simple()).append(kTempSuffix);
    return target.parent_path() / temp;
}

bool is_download_temp_name(std::string_view name) {
    if (!name.ends_with(kTempSuffix))
        return false;
    name.remove_suffix(kTempSuffix.size());
    return ends_in_uuid_after(name, kTempInfix);
}

Replacement::Replacement(fs::path target)
    : target_(std::move(target)), target_name_(target_.filename().native()) {
    dir_ = vorel::FileDescriptor(
        ::open(target_.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir_.get() < 0) {
        creation_error_ = last_error();
        return;
    }
    // Created private, then given its mode: the mode given to open() is narrowed by the mask.
    fd_ = vorel::FileDescriptor(::openat(dir_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd_.get() < 0 && unnamed_unsupported(errno)) {
        // Named at once, and only a file made here: whatever already lies at a name is left.
        const std::string name = download_temp_path(target_).filename().native();
        fd_ = vorel::FileDescriptor(::openat(
            dir_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd_.get() >= 0) {
            name_ = name;
            named_from_start_ = true;
        }
    }
    if (fd_.get() < 0) {
        creation_error_ = last_error();
        return;
    }
    const auto identity = vorel::identity_of_open(fd_.get());
    if (!identity || ::fchmod(fd_.get(), 0644) != 0) {
        creation_error_ = last_error();
        discard();
        return;
    }
    identity_ = *identity;
}

Replacement::~Replacement() {
    drop_name();
}

bool Replacement::own_file_at(const std::string& name) const {
    return !name.empty() && vorel::identity_at(dir_.get(), name.c_str()) == identity_;
}

void Replacement::drop_name() {
    // Only its own file, and only while the name holds it: a name is all a closed file is known
    // by, and whatever was put there since is someone else's.
    if (own_file_at(name_))
        ::unlinkat(dir_.get(), name_.c_str(), 0);
    name_.clear();
}

void Replacement::discard() {
    drop_name();
    if (fd_.get() >= 0)
        fd_.close();
}

std::error_code Replacement::write(std::string_view data) {
    return vorel::write_all(fd_.get(), data);
}

std::error_code Replacement::copy_from(int source) {
    return vorel::copy_all(source, fd_.get());
}

std::error_code Replacement::sync() {
    return ::fsync(fd_.get()) == 0 ? std::error_code() : last_error();
}

fs::path Replacement::path_for_reading() const {
    return fs::path("/proc/self/fd") / std::to_string(fd_.get());
}

Replacement::Outcome Replacement::place(const vorel::HeldFile& installed) {
    const int dir = dir_.get();
    const char* target = target_name_.c_str();
    if (!installed.is_at(dir, target))
        return {Placed::Overtaken, {}};
    if (name_.empty()) {
        // Linked in through its open descriptor: linking by descriptor alone needs a privilege
        // users lack. A name taken meanwhile (never in practice) is left alone.
        const std::string name = download_temp_path(target_).filename().native();
        const std::string self = path_for_reading().native();
        if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return {Placed::Failed, last_error()};
        name_ = name;
    }
    if (::renameat2(dir, name_.c_str(), dir, target, RENAME_EXCHANGE) != 0) {
        const int error = errno;
        if (error == ENOENT && !installed.is_at(dir, target))
            return {Placed::Overtaken, {}};
        if (!exchange_unsupported(error))
            return {Placed::Failed, std::error_code(error, std::system_category())};
        // No exchange here: the name is looked at just before the rename instead. The held file
        // keeps its number to itself meanwhile, so only a change in that instant goes unseen.
        if (!installed.is_at(dir, target))
            return {Placed::Overtaken, {}};
        if (::renameat(dir, name_.c_str(), dir, target) != 0)
            return {Placed::Failed, last_error()};
        name_.clear();
        return {Placed::Yes, {}};
    }
    // The two names are exchanged: what came from the AppImage's name must be the file the
    // update began with, or the user's file goes back where it was.
    if (installed.is_at(dir, name_.c_str())) {
        ::unlinkat(dir, name_.c_str(), 0);
        name_.clear();
        return {Placed::Yes, {}};
    }
    if (::renameat2(dir, name_.c_str(), dir, target, RENAME_EXCHANGE) != 0) {
        // The exchange worked a moment ago: take the new file away from the name and put the
        // other one back under it.
        if (own_file_at(target_name_) && ::unlinkat(dir, target, 0) == 0)
            ::renameat2(dir, name_.c_str(), dir, target, RENAME_NOREPLACE);
        name_.clear();
    }
    return {Placed::Overtaken, {}};
}

}  // namespace vorel::daemon::providers::appimage
