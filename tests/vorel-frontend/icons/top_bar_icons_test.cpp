// The settings button's icon: themes name their gear differently (Adwaita has no
// "settings-configure"), and a desktop whose themes have none still gets a gear.
#include <gtest/gtest.h>

#include <map>

#include "tests/vorel-frontend/icons/icon_fixtures.h"
#include "vorel-frontend/icons/top_bar_icons.h"

namespace vorel::test {
namespace {

using frontend::RawIcon;
using frontend::icons::builtin_settings_icon;
using frontend::icons::load_settings_icon;

// Each candidate name drawn in a colour of its own, so the chosen one shows in the pixels.
const std::map<std::string, QString> kColours = {
    {"settings-configure", "#ff0000"},
    {"preferences-system", "#00ff00"},
    {"emblem-system-symbolic", "#0000ff"},
    {"preferences-other", "#ffff00"},
};

std::array<int, 4> centre(const RawIcon& icon) {
    const std::size_t at = ((icon.height / 2) * icon.width + icon.width / 2) * 4;
    return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

std::array<int, 4> rgba_of(const QString& colour) {
    const QColor c(colour);
    return {c.red(), c.green(), c.blue(), 255};
}

bool has_opaque_and_clear_pixels(const RawIcon& icon) {
    bool opaque = false;
    bool clear = false;
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
        opaque = opaque || icon.rgba[i] == 255;
        clear = clear || icon.rgba[i] == 0;
    }
    return opaque && clear;
}

struct IconCase {
    const char* label;
    std::vector<std::string> installed;  // names the Adwaita fixture has
    const char* expected;                // the name whose icon is shown; null: our own gear
};

void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.label;
}

class SettingsIcon : public ::testing::TestWithParam<IconCase> {};

TEST_P(SettingsIcon, FirstNameAThemeHasElseOurOwnGear) {
    const IconCase c = GetParam();
    IconSandbox box;
    box.add_theme("hicolor", {"scalable/apps"});
    box.add_theme("Adwaita", {"scalable/apps"});
    for (const std::string& name : c.installed)
        write_file(box.usr_icons() / "Adwaita/scalable/apps" / (name + ".svg"),
                   svg_bytes("16", "16", {}, kColours.at(name)));

    const std::optional<RawIcon> icon = load_settings_icon(box.paths, 16);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 16u);
    EXPECT_EQ(icon->height, 16u);
    if (c.expected)
        EXPECT_EQ(centre(*icon), rgba_of(kColours.at(c.expected)));
    else
        EXPECT_EQ(icon, builtin_settings_icon(16));
}

INSTANTIATE_TEST_SUITE_P(
    Themes, SettingsIcon,
    ::testing::Values(
        IconCase{"NoThemeHasAGear", {}, nullptr},
        IconCase{"KdeName", {"settings-configure", "preferences-system"}, "settings-configure"},
        IconCase{"AdwaitaNames",
                 {"preferences-system", "emblem-system-symbolic", "preferences-other"},
                 "preferences-system"},
        IconCase{"SymbolicOnly",
                 {"emblem-system-symbolic", "preferences-other"},
                 "emblem-system-symbolic"},
        IconCase{"LastName", {"preferences-other"}, "preferences-other"}),
    [](const ::testing::TestParamInfo<IconCase>& info) { return std::string(info.param.label); });

// A themed file that does not load is passed over for the next name, and in the end for our gear.
TEST(SettingsIconFiles, AFileThatDoesNotLoadIsPassedOver) {
    IconSandbox box;
    box.add_theme("hicolor", {"scalable/apps"});
    const fs::path folder = box.usr_icons() / "hicolor/scalable/apps";
    write_file(folder / "settings-configure.svg", "not an image");
    write_file(folder / "preferences-other.svg",
               svg_bytes("16", "16", {}, kColours.at("preferences-other")));
    const std::optional<RawIcon> icon = load_settings_icon(box.paths, 16);
    ASSERT_TRUE(icon);
    EXPECT_EQ(centre(*icon), rgba_of(kColours.at("preferences-other")));

    write_file(folder / "preferences-other.svg", "not an image either");
    EXPECT_EQ(load_settings_icon(box.paths, 16), builtin_settings_icon(16));
}

// Our gear is a shape (a toothed ring), neither a filled square nor nothing.
TEST(SettingsIconFiles, OurOwnGearIsDrawn) {
    for (const int size : {16, 32}) {
        const std::optional<RawIcon> gear = builtin_settings_icon(size);
        ASSERT_TRUE(gear) << "the gear ships with the program";
        EXPECT_EQ(gear->width, static_cast<std::uint32_t>(size));
        EXPECT_EQ(gear->height, static_cast<std::uint32_t>(size));
        EXPECT_TRUE(has_opaque_and_clear_pixels(*gear)) << size;
        EXPECT_EQ(centre(*gear)[3], 0) << "the gear has a hole in the middle";
    }
}

}  // namespace
}  // namespace vorel::test
