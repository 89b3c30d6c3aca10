#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "libvorel/file_identity.h"

namespace vorel {
namespace {

namespace fs = std::filesystem;

// The case that matters: a file deleted and a new one made at its name. Without the held
// descriptor ext4 gives the new file the freed inode number, and a comparison of numbers alone
// would take the new file for the old one.
TEST(HeldFile, ANameLeadsToTheHeldFileOnlyWhileItIsThatFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path name = root / "Tool.AppImage";
    std::ofstream(name) << "old";

    std::error_code error;
    const HeldFile held = HeldFile::open(name, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(held.is_at(name));
    EXPECT_TRUE(S_ISREG(held.mode()));

    const FileDescriptor folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(held.is_at(folder.get(), "Tool.AppImage"));

    // A hard link is the same file under another spelling.
    fs::create_hard_link(name, root / "other-name");
    EXPECT_TRUE(held.is_at(root / "other-name"));

    // A link to it is not: the link is what lies at that name.
    fs::create_symlink(name, root / "link");
    EXPECT_FALSE(held.is_at(root / "link"));
    EXPECT_EQ(identity_of(root / "link", true), held.identity());

    // Replaced ten times over: never the held file again.
    for (int round = 0; round < 10; ++round) {
        fs::remove(name);
        std::ofstream(name) << "new " << round;
        EXPECT_FALSE(held.is_at(name)) << round;
    }
    fs::remove(name);
    EXPECT_FALSE(held.is_at(name));
    EXPECT_FALSE(identity_of(name).has_value());
}

TEST(HeldFile, NothingToHoldSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    std::error_code error;
    const HeldFile missing = HeldFile::open(root / "missing", error);
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(missing.is_at(root));

    // A FIFO is held without waiting for a writer.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    const HeldFile pipe = HeldFile::open(root / "pipe", error);
    ASSERT_FALSE(error);
    EXPECT_TRUE(S_ISFIFO(pipe.mode()));
    EXPECT_TRUE(pipe.is_at(root / "pipe"));
}

}  // namespace
}  // namespace vorel
