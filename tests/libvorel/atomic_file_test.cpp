#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libvorel/atomic_file.h"
#include "libvorel/file_descriptor.h"

namespace vorel {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

struct RestoreUmask {
    mode_t previous = ::umask(0);
    ~RestoreUmask() { ::umask(previous); }
};

// A file written with a mode has that mode whatever the file-creation mask, also when it
// replaces a file with another mode or is first written under a name of the caller's; without a
// mode the mask decides, as for any new file.
TEST(AtomicFile, AGivenModeHoldsWhateverTheUmask) {
    RestoreUmask restore;
    for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const fs::path root = dir.path().toStdString();
        std::ofstream(root / "old") << "old";
        fs::permissions(root / "old", fs::perms(0666));

        EXPECT_FALSE(replace_file_contents(root / "record", "new", 0644));
        EXPECT_EQ(mode_of(root / "record"), 0644u);
        EXPECT_FALSE(replace_file_contents(root / "old", "new", 0644));
        EXPECT_EQ(mode_of(root / "old"), 0644u);
        EXPECT_FALSE(replace_file_with_copy(root / "old", root / "copy", 0755));
        EXPECT_EQ(mode_of(root / "copy"), 0755u);
        {
            AtomicFile download(root / "download", 0755, root / "download.tmp");
            ASSERT_FALSE(download.creation_error());
            EXPECT_EQ(mode_of(root / "download.tmp"), 0755u);
            EXPECT_FALSE(download.write("new"));
            EXPECT_FALSE(download.commit());
        }
        EXPECT_EQ(mode_of(root / "download"), 0755u);

        ASSERT_TRUE(write_file_atomically(root / "settings", "new").ok());
        EXPECT_EQ(mode_of(root / "settings"), 0666u & ~mask);
    }
}

// The temporary file is always one made by this write: whatever already lies at the name it is
// given is left alone, never written through (a link to a private file of the user's) nor waited
// on (a FIFO nobody reads), and the write fails instead.
TEST(AtomicFile, NothingAtTheTemporaryNameIsOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path secret = root / "secret";
    std::ofstream(secret) << "private";
    fs::permissions(secret, fs::perms(0600));
    fs::create_symlink(secret, root / "symlink.tmp");
    fs::create_symlink(root / "nowhere", root / "dangling.tmp");
    fs::create_hard_link(secret, root / "hardlink.tmp");
    std::ofstream(root / "left.tmp") << "left";
    // Last: before exclusive creation, opening it for writing waited for a reader for ever.
    ASSERT_EQ(::mkfifo((root / "fifo.tmp").c_str(), 0600), 0);

    for (const char* name :
         {"symlink.tmp", "dangling.tmp", "hardlink.tmp", "left.tmp", "fifo.tmp"}) {
        SCOPED_TRACE(name);
        const fs::path destination = root / (std::string(name) + ".out");
        {
            AtomicFile file(destination, 0755, root / name);
            EXPECT_EQ(file.creation_error(), std::errc::file_exists);
        }
        EXPECT_TRUE(fs::exists(fs::symlink_status(root / name))) << "what was there is kept";
        EXPECT_FALSE(fs::exists(destination));
    }
    std::ifstream kept(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "private");
    EXPECT_EQ(mode_of(secret), 0600u);
    EXPECT_FALSE(fs::exists(root / "nowhere"));
    std::ifstream left(root / "left.tmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), "left");
}

std::string contents_of(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Once closed, the temporary file is known only by its name: another file put at that name
// meanwhile (a file of someone else's, a link to a private file of the user's) is neither moved
// over the destination nor removed, whichever way the write ends, and the rename says so.
TEST(AtomicFile, AnotherFileAtTheTemporaryNameIsLeftAlone) {
    enum class End { Rename, Discard, Drop };
    for (const End end : {End::Rename, End::Discard, End::Drop}) {
        for (const bool as_link : {false, true}) {
            SCOPED_TRACE(static_cast<int>(end) * 2 + as_link);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const fs::path root = dir.path().toStdString();
            const fs::path secret = root / "secret";
            std::ofstream(secret) << "private";
            std::ofstream(root / "settings") << "old";
            {
                AtomicFile file(root / "settings", 0644, root / "settings.tmp");
                ASSERT_FALSE(file.creation_error());
                ASSERT_FALSE(file.write("new"));
                ASSERT_FALSE(file.sync_and_close());
                fs::rename(root / "settings.tmp", root / "moved-away");
                if (as_link)
                    fs::create_symlink(secret, root / "settings.tmp");
                else
                    std::ofstream(root / "settings.tmp") << "someone else's";
                if (end == End::Rename)
                    EXPECT_EQ(file.rename_into_place(), std::errc::file_exists);
                else if (end == End::Discard)
                    file.discard();
            }
            EXPECT_EQ(contents_of(root / "settings"), "old");
            EXPECT_EQ(contents_of(secret), "private");
            EXPECT_TRUE(fs::exists(fs::symlink_status(root / "settings.tmp")));
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(root / "settings.tmp")), as_link);
            EXPECT_EQ(contents_of(root / "settings.tmp"), as_link ? "private" : "someone else's");
        }
    }
}

// Only a regular file is opened for a copy, and never by waiting: a FIFO put where the file was
// checked would hold the copying thread until someone writes to it (or, with a writer already
// there, the copy would read whatever it is sent).
TEST(AtomicFile, OnlyARegularFileIsOpenedForACopy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    std::ofstream(root / "file") << "contents";
    fs::create_directory(root / "folder");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root / "written fifo").c_str(), 0600), 0);
    // Both ends held here: opening it for reading alone would not wait.
    const FileDescriptor writer(::open((root / "written fifo").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_GE(writer.get(), 0);
    fs::create_symlink(root / "file", root / "link");

    const struct {
        const char* name;
        std::errc error;  // std::errc{}: opened
    } cases[] = {
        {"file", std::errc{}},
        {"link", std::errc{}},
        {"written fifo", std::errc::invalid_argument},
        {"fifo", std::errc::invalid_argument},
        {"folder", std::errc::is_a_directory},
        {"missing", std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        const FileDescriptor fd = open_for_copy(root / c.name, error);
        if (c.error == std::errc{}) {
            EXPECT_FALSE(error) << error.message();
        } else {
            EXPECT_EQ(error, c.error) << error.message();
        }
        EXPECT_EQ(fd.get() >= 0, c.error == std::errc{});
    }
    std::error_code error;
    const FileDescriptor fd = open_for_copy(root / "file", error);
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << "the copy reads a blocking descriptor";
    // Nobody writes to it: refused at once, and the destination is kept.
    EXPECT_EQ(replace_file_with_copy(root / "fifo", root / "file", 0644),
              std::errc::invalid_argument);
    std::ifstream kept(root / "file");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "contents");
}

}  // namespace
}  // namespace vorel
