/*
 * Checks open_regular_file and is_regular_file against each kind of entry in a temporary folder: a
 * plain file, a FIFO, a folder, symlinks to the file and to the FIFO, a bound Unix socket, a
 * missing name, and /dev/null. Only a regular file opens, or a link to one when links are
 * followed; every other case gives an invalid descriptor and a set error code. is_regular_file is
 * expected to agree with the open in each case.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "libvorel/regular_file.h"

namespace vorel {
namespace {

namespace fs = std::filesystem;

// Every case would hang the test on a blocking open of the FIFO (nothing ever writes to it).
TEST(RegularFile, OnlyRegularFilesOpenAndNothingWaits) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    std::ofstream(root / "plain.AppImage") << "data";
    ASSERT_EQ(::mkfifo((root / "pipe.AppImage").c_str(), 0600), 0);
    fs::create_directory(root / "folder.AppImage");
    fs::create_symlink(root / "plain.AppImage", root / "link-to-plain.AppImage");
    fs::create_symlink(root / "pipe.AppImage", root / "link-to-pipe.AppImage");
    // Binding the socket creates its file on disk; the path must be shorter than sun_path so that
    // strcpy also fits the terminating NUL.
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (root / "socket.AppImage").string();
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    struct Case {
        const char* name;
        bool follow_links;
        bool opens;
    };
    const Case cases[] = {
        {"plain.AppImage", true, true},         {"plain.AppImage", false, true},
        {"link-to-plain.AppImage", true, true}, {"link-to-plain.AppImage", false, false},
        {"pipe.AppImage", true, false},         {"link-to-pipe.AppImage", true, false},
        {"folder.AppImage", true, false},       {"socket.AppImage", true, false},
        {"missing.AppImage", true, false},      {"/dev/null", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.follow_links ? " (links followed)" : ""));
        // Names starting with '/' are used as they are, as for /dev/null; all others live under
        // the temporary folder.
        const fs::path path = c.name[0] == '/' ? fs::path(c.name) : root / c.name;
        std::error_code error;
        FileDescriptor fd = open_regular_file(path, error, c.follow_links);
        EXPECT_EQ(fd.get() >= 0, c.opens);
        // The error code is set exactly when the open fails.
        EXPECT_EQ(static_cast<bool>(error), !c.opens);
        EXPECT_EQ(is_regular_file(path, c.follow_links), c.opens);
        if (c.opens) {
            // The buffer is zero-filled and larger than the 4 bytes read, so it stays
            // NUL-terminated for EXPECT_STREQ.
            char buffer[8] = {};
            EXPECT_EQ(::read(fd.get(), buffer, sizeof(buffer)), 4);
            EXPECT_STREQ(buffer, "data");
        }
    }
    ::close(sock);

    // Called with two arguments only: a missing file reports no_such_file_or_directory and a FIFO
    // reports invalid_argument.
    std::error_code missing;
    open_regular_file(root / "missing.AppImage", missing);
    EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
    std::error_code pipe;
    open_regular_file(root / "pipe.AppImage", pipe);
    EXPECT_EQ(pipe, std::errc::invalid_argument);
}

}  // namespace
}  // namespace vorel
