// Making a file executable: the mode becomes exactly 0755, and a missing file prints one error.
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

TEST(TamberPermissions, ModeBecomesExactly0755) {
    QTemporaryDir dir;
    const fs::path file = dir.filePath("Tool.AppImage").toStdString();
    std::ofstream(file) << "x";
    for (mode_t before : {0600, 0777, 04755, 0}) {
        ASSERT_EQ(::chmod(file.c_str(), before), 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(tamber::permissions::set_executable_permissions(file, false));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(mode_of(file), 0755u) << std::oct << before;
    }
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tamber::permissions::set_executable_permissions(file, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "INFO: Execute permissions set\n");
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
