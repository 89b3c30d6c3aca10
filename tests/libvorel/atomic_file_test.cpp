#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "libvorel/atomic_file.h"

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
// replaces a file with another mode or reuses a temporary file left from an earlier attempt;
// without a mode the mask decides, as for any new file.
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
        std::ofstream(root / "left.tmp") << "left";
        fs::permissions(root / "left.tmp", fs::perms(0666));

        EXPECT_FALSE(replace_file_contents(root / "record", "new", 0644));
        EXPECT_EQ(mode_of(root / "record"), 0644u);
        EXPECT_FALSE(replace_file_contents(root / "old", "new", 0644));
        EXPECT_EQ(mode_of(root / "old"), 0644u);
        EXPECT_FALSE(replace_file_with_copy(root / "old", root / "copy", 0755));
        EXPECT_EQ(mode_of(root / "copy"), 0755u);
        {
            AtomicFile download(root / "download", 0755, root / "left.tmp");
            ASSERT_FALSE(download.creation_error());
            EXPECT_EQ(mode_of(root / "left.tmp"), 0755u);
            EXPECT_FALSE(download.write("new"));
            EXPECT_FALSE(download.commit());
        }
        EXPECT_EQ(mode_of(root / "download"), 0755u);

        ASSERT_TRUE(write_file_atomically(root / "settings", "new").ok());
        EXPECT_EQ(mode_of(root / "settings"), 0666u & ~mask);
    }
}

}  // namespace
}  // namespace vorel
