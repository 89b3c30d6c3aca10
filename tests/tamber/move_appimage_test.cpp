// Moving an AppImage into its folder: rename on one file system, copy and delete across file
// systems, and a failed copy that leaves both the source and an existing destination intact.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "tamber/move_appimage.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A folder on another file system than the temporary folder, when the machine has one.
bool other_file_system(const QTemporaryDir& a, const QTemporaryDir& b) {
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a.path()).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b.path()).constData(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

}  // namespace

TEST(TamberMove, RenameIsSilentAndReplacesTheDestination) {
    QTemporaryDir dir;
    const fs::path src = dir.filePath("Tool.appimage").toStdString();
    const fs::path dst = dir.filePath("Tool.AppImage").toStdString();
    write(src, "new");
    write(dst, "old");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(tamber::appimage::move_appimage(src, dst, "Tool.AppImage", false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read(dst), "new");
    EXPECT_FALSE(fs::exists(src));
}

TEST(TamberMove, CrossDeviceCopiesWithModeAndReportsEachStep) {
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/tamber-XXXXXX"));
    if (!there.isValid() || !other_file_system(here, there))
        GTEST_SKIP() << "no second file system (/dev/shm) on this machine";
    const fs::path src = there.filePath("Tool.AppImage").toStdString();
    const fs::path dst = here.filePath("Tool.AppImage").toStdString();
    write(src, std::string(300000, 'x'));
    ::chmod(src.c_str(), 0751);
    write(dst, "old");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tamber::appimage::move_appimage(src, dst, "Tool\xFF.AppImage", true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "INFO: Moving Tool\xEF\xBF\xBD.AppImage to " + dst.string() +
                  "\n"
                  "INFO: Cross-device move detected, copying instead...\n"
                  "INFO: Source file cleaned up\n"
                  "INFO: File moved successfully\n");
    EXPECT_EQ(read(dst), std::string(300000, 'x'));
    EXPECT_FALSE(fs::exists(src));
    struct stat st {};
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(names_in(here.path().toStdString()), std::vector<std::string>{"Tool.AppImage"});
}

TEST(TamberMove, MissingSourcePrintsOnlyTheCopyError) {
    QTemporaryDir dir;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tamber::appimage::move_appimage(dir.filePath("gone").toStdString(),
                                                 dir.filePath("Tool.AppImage").toStdString(),
                                                 "Tool.AppImage", false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Could not copy file: No such file or directory (os error 2)\n");
}

TEST(TamberMove, FailedCopyKeepsSourceAndExistingDestination) {
    // A folder cannot be renamed over a file nor copied: both steps fail. Nor can a FIFO put
    // where the AppImage was checked, and the copy does not wait for a writer to it.
    const struct {
        const char* kind;
        int (*make)(const char*);
        fs::file_type type;
        const char* error;
    } cases[] = {
        {"folder", [](const char* path) { return ::mkdir(path, 0700); }, fs::file_type::directory,
         "ERROR: Could not copy file: Is a directory (os error 21)\n"},
        {"FIFO", [](const char* path) { return ::mkfifo(path, 0600); }, fs::file_type::fifo,
         "ERROR: Could not copy file: Invalid argument (os error 22)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir here;
        QTemporaryDir there(QStringLiteral("/dev/shm/tamber-XXXXXX"));
        if (!there.isValid() || !other_file_system(here, there))
            GTEST_SKIP() << "no second file system (/dev/shm) on this machine";
        const fs::path src = there.filePath("Tool.AppImage").toStdString();
        ASSERT_EQ(c.make(src.c_str()), 0);
        const fs::path dst = here.filePath("Tool.AppImage").toStdString();
        write(dst, "the installed one");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(tamber::appimage::move_appimage(src, dst, "Tool.AppImage", false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
        EXPECT_EQ(fs::symlink_status(src).type(), c.type);
        EXPECT_EQ(read(dst), "the installed one");
        EXPECT_EQ(names_in(here.path().toStdString()), std::vector<std::string>{"Tool.AppImage"});
    }
}

TEST(TamberMove, DestinationFolderRefusesTheCopyWithoutTraces) {
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/tamber-XXXXXX"));
    if (!there.isValid() || !other_file_system(here, there))
        GTEST_SKIP() << "no second file system (/dev/shm) on this machine";
    const fs::path src = there.filePath("Tool.AppImage").toStdString();
    write(src, "payload");
    const fs::path dst = here.filePath("Tool.AppImage").toStdString();
    fs::create_directory(dst);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tamber::appimage::move_appimage(src, dst, "Tool.AppImage", false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Could not copy file: Is a directory (os error 21)\n");
    EXPECT_EQ(read(src), "payload");
    EXPECT_EQ(names_in(here.path().toStdString()), std::vector<std::string>{"Tool.AppImage"});
}

TEST(TamberMove, ALinkMovesTheFileItNames) {
    // A shortcut on the desktop, relative to where it lies: renaming the link itself into the
    // folder would leave a link that points nowhere from there.
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "Downloads");
    fs::create_directories(root / "Desktop");
    fs::create_directories(root / "apps");
    write(root / "Downloads/Tool-1.0.AppImage", "payload");
    fs::create_symlink("../Downloads/Tool-1.0.AppImage", root / "Desktop/Tool.AppImage");
    const fs::path dst = root / "apps/Tool.AppImage";
    EXPECT_TRUE(tamber::appimage::move_appimage(root / "Desktop/Tool.AppImage", dst,
                                                "Tool.AppImage", false));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dst)));
    EXPECT_EQ(read(dst), "payload");
    EXPECT_FALSE(fs::exists(root / "Downloads/Tool-1.0.AppImage"));
    // The user's own link is not ours to delete.
    EXPECT_TRUE(fs::is_symlink(root / "Desktop/Tool.AppImage"));
}

TEST(TamberMove, OneFileUnderTwoNamesStaysWhereItIs) {
    struct Case {
        const char* what;
        bool hard;      // a second hard link, else a symbolic link
        bool relative;  // a symbolic link's target relative to its folder
    };
    for (const Case& c : {Case{"absolute link", false, false}, Case{"relative link", false, true},
                          Case{"hard link", true, false}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        fs::create_directories(root / "apps");
        fs::create_directories(root / "Desktop");
        const fs::path dst = root / "apps/Tool.AppImage";
        write(dst, "the installed one");
        const fs::path src = root / "Desktop/Tool.AppImage";
        if (c.hard)
            fs::create_hard_link(dst, src);
        else
            fs::create_symlink(c.relative ? fs::path("../apps/Tool.AppImage") : dst, src);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(tamber::appimage::move_appimage(src, dst, "Tool.AppImage", false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dst)));
        EXPECT_EQ(read(dst), "the installed one");
        EXPECT_EQ(names_in(root / "apps"), std::vector<std::string>{"Tool.AppImage"});
    }
}

TEST(TamberMove, ALinkToNothingMovesNothing) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path dst = root / "Tool.AppImage";
    write(dst, "the installed one");
    const fs::path src = root / "Shortcut.AppImage";
    fs::create_symlink(root / "gone.AppImage", src);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tamber::appimage::move_appimage(src, dst, "Tool.AppImage", false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Could not copy file: No such file or directory (os error 2)\n");
    EXPECT_EQ(read(dst), "the installed one");
    EXPECT_TRUE(fs::is_symlink(src));
}
