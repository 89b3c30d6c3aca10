// Which lookup a tracked transaction's row icon comes from, by the form of the package id.

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QDir>
#include <QImage>

#include "tests/support/temp_env.h"
#include "vorel-frontend/app/transaction_tracking.h"

namespace vorel::test {
namespace {

TEST(TransactionIcons, ChosenByTheFormOfTheId) {
    TempEnv env;
    // Only the AppImage icon store holds an icon, under the stem "krita".
    const QString store = env.home() + "/.local/share/vorel/appimages/icons";
    ASSERT_TRUE(QDir().mkpath(store));
    QImage image(32, 32, QImage::Format_RGBA8888);
    image.fill(QColor(200, 40, 40));
    ASSERT_TRUE(image.save(store + "/krita.png"));

    using frontend::transactions::load_icon_for_pkg;
    const auto krita = QCoro::waitFor(load_icon_for_pkg("appimage:krita", "Krita"));
    ASSERT_TRUE(krita);
    EXPECT_EQ(krita->width, 64u);
    // Every leading "appimage:" is removed.
    EXPECT_TRUE(QCoro::waitFor(load_icon_for_pkg("appimage:appimage:krita", "Krita")));
    // Lutris rows never get an icon.
    EXPECT_FALSE(QCoro::waitFor(load_icon_for_pkg("lutris:krita", "krita")));
    // A Flatpak id and a package file look elsewhere (by id, by display name), not in the store.
    EXPECT_FALSE(QCoro::waitFor(load_icon_for_pkg("org.example.VorelNoSuchApp", "krita")));
    EXPECT_FALSE(
        QCoro::waitFor(load_icon_for_pkg("/tmp/krita_5.2_amd64.deb", "vorel-no-such-package")));
    // An unsafe stem never reaches outside the store.
    EXPECT_FALSE(QCoro::waitFor(load_icon_for_pkg("appimage:../icons/krita", "x")));
}

}  // namespace
}  // namespace vorel::test
