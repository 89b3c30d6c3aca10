// Making a file executable: execute goes only where read already is, links reach their file
// without widening it, only regular files change, and a missing file prints one error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

#include "tamber/permissions.h"

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

}  // namespace

TEST(TamberPermissions, ExecuteGoesWhereReadIsAndNowhereElse) {
    QTemporaryDir dir;
    const fs::path file = dir.filePath("Tool.AppImage").toStdString();
    std::ofstream(file) << "x";
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {
        {0644, 0755},    // a download
        {0600, 0700},    // private stays private
        {0640, 0750},    // the group may read, so it may run
        {0604, 0705},    // classes are taken one by one
        {0755, 0755},    // nothing to add
        {0777, 0777},    // nothing is taken away either
        {04644, 04755},  // the other bits stay as they were
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(tamber::permissions::set_executable_permissions(file, false));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(mode_of(file), c.after) << std::oct << c.before;
    }
    ::chmod(file.c_str(), 0644);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tamber::permissions::set_executable_permissions(file, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "INFO: Execute permissions set\n");
}

TEST(TamberPermissions, ALinkChangesOnlyWhatItsFileAllows) {
    // A private file linked into the AppImage folder must not become readable by anyone else.
    QTemporaryDir dir;
    const fs::path file = dir.filePath("private-tool").toStdString();
    std::ofstream(file) << "x";
    ::chmod(file.c_str(), 0700);
    const fs::path link = dir.filePath("Tool.AppImage").toStdString();
    fs::create_symlink(file, link);
    EXPECT_TRUE(tamber::permissions::set_executable_permissions(link, false));
    EXPECT_EQ(mode_of(file), 0700u);
}

TEST(TamberPermissions, OnlyARegularFileIsChangedAndNothingWaits) {
    QTemporaryDir dir;
    const fs::path pipe = dir.filePath("Pipe.AppImage").toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path folder = dir.filePath("Dir.AppImage").toStdString();
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    for (const fs::path& p : {pipe, folder}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(tamber::permissions::set_executable_permissions(p, false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "ERROR Could not access file: Invalid argument (os error 22)\n");
    }
    EXPECT_EQ(mode_of(pipe), 0600u);
    EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(TamberPermissions, MissingFilePrintsOneError) {
    QTemporaryDir dir;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(tamber::permissions::set_executable_permissions(
        dir.filePath("gone.AppImage").toStdString(), true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR Could not access file: No such file or directory (os error 2)\n");
}
