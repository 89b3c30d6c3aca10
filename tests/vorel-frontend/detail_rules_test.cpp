// The detail page's rules that live in code: where Back goes, and which package the action
// button (and with it the page's busy flag) speaks of.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <string>
#include <vector>

#include "tests/vorel-frontend/quick_items.h"
#include "vorel-frontend/window/action_target.h"
#include "vorel-frontend/window/app_window.h"
#include "vorel-frontend/window/back_rule.h"
#include "vorel-frontend/window/window_interface.h"

using namespace vorel::frontend;

namespace {

struct BackCase {
    const char* on;  // the page whose Back is pressed
    const char* previous;
    int back_to_home_calls;
    const char* lands_on;
};

class BackRuleTest : public ::testing::TestWithParam<BackCase> {};

TEST_P(BackRuleTest, ReturnsToThePreviousPageOrHomeInsteadOfStaying) {
    const BackCase c = GetParam();
    QString previous = QString::fromLatin1(c.previous);
    QString current = QString::fromLatin1(c.on);
    int homes = 0;
    detail::run_back_rule({
        .current_page = [&] { return current; },
        .previous_page = [&] { return previous; },
        .back_to_home = [&] { ++homes; },
        .set_current_page = [&](QString page) { current = std::move(page); },
    });
    EXPECT_EQ(homes, c.back_to_home_calls);
    EXPECT_EQ(current, QString::fromLatin1(c.lands_on));
    EXPECT_EQ(previous, QString::fromLatin1(c.previous)) << "previous-page is never written";
}

// previous-page can name the page Back is pressed on (Settings opened from the detail page and
// left again, or pressed on the Settings page): Back then goes home rather than nowhere.
INSTANTIATE_TEST_SUITE_P(Pages, BackRuleTest,
                         ::testing::Values(BackCase{"detail", "home", 1, "home"},
                                           BackCase{"detail", "search", 0, "search"},
                                           BackCase{"detail", "installed", 0, "installed"},
                                           BackCase{"detail", "detail", 1, "home"},
                                           BackCase{"detail", "settings", 0, "settings"},
                                           BackCase{"settings", "settings", 1, "home"},
                                           BackCase{"settings", "detail", 0, "detail"},
                                           BackCase{"detail", "Home", 0, "Home"},
                                           BackCase{"detail", "", 0, ""}),
                         [](const ::testing::TestParamInfo<BackCase>& info) {
                             const std::string page = info.param.previous;
                             return std::string(info.param.on) + "_" +
                                    (page.empty() ? std::string("empty") : page) + "_" +
                                    std::to_string(info.index);
                         });

// A page whose Back fires no callback (Settings) still goes home instead of staying.
TEST(BackRule, WithoutAHomeCallbackBackStillLeavesThePage) {
    QString current = QStringLiteral("settings");
    detail::run_back_rule({
        .current_page = [&] { return current; },
        .previous_page = [] { return QStringLiteral("settings"); },
        .back_to_home = {},
        .set_current_page = [&](QString page) { current = std::move(page); },
    });
    EXPECT_EQ(current, "home");
}

TEST(BackRule, AHandlerThatChangesThePreviousPageDecidesWhereBackLands) {
    QString previous = QStringLiteral("home");
    QString current = QStringLiteral("detail");
    std::vector<QString> order;
    detail::run_back_rule({
        .current_page = [&] { return current; },
        .previous_page = [&] { return previous; },
        .back_to_home =
            [&] {
                order.push_back(QStringLiteral("back_to_home"));
                previous = QStringLiteral("installed");
            },
        .set_current_page =
            [&](QString page) {
                order.push_back(QStringLiteral("set ") + page);
                current = std::move(page);
            },
    });
    EXPECT_EQ(current, "installed");
    EXPECT_EQ(order, (std::vector<QString>{"back_to_home", "set installed"}));
}

using vorel::test::find_in;

// The window's detail page runs the same rule: its Back button fires back_to_home synchronously
// and shows the page that previous-page names afterwards.
TEST(BackRule, TheWindowsDetailPageGoesBackThroughTheRule) {
    auto created = AppWindow::create();
    ASSERT_TRUE(created.ok());
    auto window = std::move(created).value();
    window->set_previous_page(QStringLiteral("home"));
    window->set_current_page(QStringLiteral("detail"));
    int homes = 0;
    window->on_back_to_home([&] {
        ++homes;
        EXPECT_EQ(window->get_current_page(), "detail") << "the handler runs before the switch";
        window->set_previous_page(QStringLiteral("search"));
    });
    QQuickItem* screen =
        find_in(window->quick_window()->contentItem(), QStringLiteral("detailScreen"));
    ASSERT_NE(screen, nullptr);
    QMetaObject::invokeMethod(screen, "backRequested");
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(window->get_current_page(), "search");
    EXPECT_EQ(window->get_previous_page(), "search");

    // From a list page: no back_to_home.
    window->set_current_page(QStringLiteral("detail"));
    window->set_previous_page(QStringLiteral("installed"));
    screen = find_in(window->quick_window()->contentItem(), QStringLiteral("detailScreen"));
    ASSERT_NE(screen, nullptr);
    QMetaObject::invokeMethod(screen, "backRequested");
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(window->get_current_page(), "installed");
}

// The table's corners from the controller's side (the markup's test walks every row through
// the page): a preferred source wins only when the application has it.
TEST(ActionTarget, FollowsThePreferredSourceOnlyWhenItIsThere) {
    AppDetailData d;
    d.flatpak_id = QStringLiteral("org.example.App");
    d.flatpak_installed = true;
    d.lutris_id = QStringLiteral("lutris:app");
    EXPECT_EQ(detail::action_target(d, QStringLiteral("Lutris")),
              (detail::ActionTarget{QStringLiteral("lutris:app"), false}));
    EXPECT_EQ(detail::action_target(d, QStringLiteral("Native")),
              (detail::ActionTarget{QStringLiteral("org.example.App"), true}));
    d.flatpak_id.clear();
    d.native_id = QStringLiteral("distrobox:vorel-debian:app:deb");
    d.native_installed = true;
    EXPECT_EQ(detail::action_target(d, QStringLiteral("Flatpak")),
              (detail::ActionTarget{QString(), true}));
    EXPECT_EQ(detail::action_target(d, QStringLiteral("Native")),
              (detail::ActionTarget{QStringLiteral("distrobox:vorel-debian:app:deb"), true}));
}

}  // namespace
