// The blocking-pool file helpers write only files they create: whatever already lies at the name
// (a link to a private file of the user's, a hard link to it, a FIFO that nobody reads) is left
// alone and the write fails, and a copy never reads from a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoroTask>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vorel-daemon/support/pool_files.h"

namespace vorel::daemon::providers {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PoolFiles, WriteAndCopyCreateOnlyNewFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path secret = root / "secret";
    std::ofstream(secret) << "private";
    fs::permissions(secret, fs::perms(0600));
    std::ofstream(root / "package") << "package";
    fs::create_symlink(secret, root / "symlink");
    fs::create_hard_link(secret, root / "hardlink");
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);

    // Last: before, writing to it waited for a reader for ever.
    for (const char* name : {"symlink", "hardlink", "fifo"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(QCoro::waitFor(write_file(root / name, "script", 0755)));
        EXPECT_TRUE(QCoro::waitFor(copy_whole_file(root / "package", root / name)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(root / name)));
    }
    EXPECT_EQ(contents(secret), "private");
    EXPECT_EQ(fs::status(secret).permissions(), fs::perms(0600));

    // A FIFO given as the package is not waited on; new names are written.
    EXPECT_TRUE(QCoro::waitFor(copy_whole_file(root / "fifo", root / "copy-of-fifo")));
    EXPECT_EQ(QCoro::waitFor(write_file(root / "new.sh", "script", 0755)), std::nullopt);
    EXPECT_EQ(contents(root / "new.sh"), "script");
    EXPECT_EQ(QCoro::waitFor(copy_whole_file(root / "package", root / "copy")), std::nullopt);
    EXPECT_EQ(contents(root / "copy"), "package");
}

}  // namespace
}  // namespace vorel::daemon::providers
