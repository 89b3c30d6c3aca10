#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "tests/support/temp_env.h"

TEST(TempEnv, PointsEveryFolderIntoAFreshTreeAndRestoresIt) {
    const QByteArray before = qgetenv("HOME");
    {
        vorel::test::TempEnv env;
        for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                "XDG_RUNTIME_DIR", "TMPDIR", "FLATPAK_SYSTEM_DIR"}) {
            const QString value = qEnvironmentVariable(var);
            EXPECT_TRUE(value.startsWith(env.root())) << var;
            EXPECT_TRUE(QFileInfo(value).isDir()) << var;
        }
        EXPECT_EQ(QFileInfo(env.runtime_dir()).permissions() & 0x0077, 0);
    }
    EXPECT_EQ(qgetenv("HOME"), before);
}
