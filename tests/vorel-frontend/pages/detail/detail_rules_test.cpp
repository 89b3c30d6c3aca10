// The detail page's rules that live in code: where Back goes, and which package the action
// button (and with it the page's busy flag) speaks of.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <string>
#include <vector>

#include "tests/vorel-frontend/quick_items.h"
#include "vorel-frontend/pages/detail/action_target.h"
#include "vorel-frontend/window/app_window.h"
#include "vorel-frontend/window/back_rule.h"

using namespace vorel::frontend;

namespace {

struct BackCase {
    PageId on;  // the page whose Back is pressed
    PageId previous;
    int back_to_home_calls;
    PageId lands_on;
};

std::string page_name(PageId page) {
    return QMetaEnum::fromType<PageId>().valueToKey(static_cast<int>(page));
}

class BackRuleTest : public ::testing::TestWithParam<BackCase> {};

TEST_P(BackRuleTest, ReturnsToThePreviousPageOrHomeInsteadOfStaying) {
    const BackCase c = GetParam();
    PageId previous = c.previous;
    PageId current = c.on;
    int homes = 0;
    run_back_rule({
        .current_page = [&] { return current; },
        .previous_page = [&] { return previous; },
        .back_to_home = [&] { ++homes; },
        .set_current_page = [&](PageId page) { current = page; },
    });
    EXPECT_EQ(homes, c.back_to_home_calls);
    EXPECT_EQ(current, c.lands_on);
    EXPECT_EQ(previous, c.previous) << "previous-page is never written";
}

// previous-page can name the page Back is pressed on (Settings opened from the detail page and
// left again, or pressed on the Settings page): Back then goes home rather than nowhere. A
// previous-page that is no page leaves the page area empty.
INSTANTIATE_TEST_SUITE_P(
    Pages, BackRuleTest,
    ::testing::Values(BackCase{PageId::Detail, PageId::Home, 1, PageId::Home},
                      BackCase{PageId::Detail, PageId::Search, 0, PageId::Search},
                      BackCase{PageId::Detail, PageId::Installed, 0, PageId::Installed},
                      BackCase{PageId::Detail, PageId::Detail, 1, PageId::Home},
                      BackCase{PageId::Detail, PageId::Settings, 0, PageId::Settings},
                      BackCase{PageId::Settings, PageId::Settings, 1, PageId::Home},
                      BackCase{PageId::Settings, PageId::Detail, 0, PageId::Detail},
                      BackCase{PageId::Detail, PageId::None, 0, PageId::None}),
    [](const ::testing::TestParamInfo<BackCase>& info) {
        return page_name(info.param.on) + "_" + page_name(info.param.previous) + "_" +
               std::to_string(info.index);
    });

// A page whose Back fires no callback (Settings) still goes home instead of staying.
TEST(BackRule, WithoutAHomeCallbackBackStillLeavesThePage) {
    PageId current = PageId::Settings;
    run_back_rule({
        .current_page = [&] { return current; },
        .previous_page = [] { return PageId::Settings; },
        .back_to_home = {},
        .set_current_page = [&](PageId page) { current = page; },
    });
    EXPECT_EQ(current, PageId::Home);
}

TEST(BackRule, AHandlerThatChangesThePreviousPageDecidesWhereBackLands) {
    PageId previous = PageId::Home;
    PageId current = PageId::Detail;
    std::vector<QString> order;
    run_back_rule({
        .current_page = [&] { return current; },
        .previous_page = [&] { return previous; },
        .back_to_home =
            [&] {
                order.push_back(QStringLiteral("back_to_home"));
                previous = PageId::Installed;
            },
        .set_current_page =
            [&](PageId page) {
                order.push_back(QStringLiteral("set ") + QString::fromStdString(page_name(page)));
                current = page;
            },
    });
    EXPECT_EQ(current, PageId::Installed);
    EXPECT_EQ(order, (std::vector<QString>{"back_to_home", "set Installed"}));
}

using vorel::test::find_in;

// The window's detail page runs the same rule: its Back button fires back_to_home synchronously
// and shows the page that previous-page names afterwards.
TEST(BackRule, TheWindowsDetailPageGoesBackThroughTheRule) {
    auto created = AppWindow::create();
    ASSERT_TRUE(created.ok());
    auto window = std::move(created).value();
    window->state().previous_page = PageId::Home;
    window->state().current_page = PageId::Detail;
    int homes = 0;
    QObject::connect(&window->state(), &WindowState::backToHome, &window->state(), [&] {
        ++homes;
        EXPECT_EQ(window->state().current_page.value(), PageId::Detail)
            << "the handler runs before the switch";
        window->state().previous_page = PageId::Search;
    });
    QQuickItem* screen =
        find_in(window->quick_window()->contentItem(), QStringLiteral("detailScreen"));
    ASSERT_NE(screen, nullptr);
    QMetaObject::invokeMethod(screen, "backRequested");
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(window->state().current_page.value(), PageId::Search);
    EXPECT_EQ(window->state().previous_page.value(), PageId::Search);

    // From a list page: no back_to_home.
    window->state().current_page = PageId::Detail;
    window->state().previous_page = PageId::Installed;
    screen = find_in(window->quick_window()->contentItem(), QStringLiteral("detailScreen"));
    ASSERT_NE(screen, nullptr);
    QMetaObject::invokeMethod(screen, "backRequested");
    EXPECT_EQ(homes, 1);
    EXPECT_EQ(window->state().current_page.value(), PageId::Installed);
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
