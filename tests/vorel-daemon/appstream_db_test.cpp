/*
 * Checks how AppStream components become daemon entries and Flatpak packages, and how the database
 * finds an entry by id. Each test builds component XML with the fixture helpers and parses it
 * through parse_collection via parse_one. It then passes the component to component_to_entry with
 * a remote name, or turns an entry into a package with entry_to_flatpak_package. The results are
 * compared field by field with the expected values.
 */
#include <gtest/gtest.h>

#include "libvorel/appstream_collection.h"
#include "tests/libvorel/appstream_fixtures.h"
#include "vorel-daemon/appstream_db.h"

namespace {

using namespace vorel::daemon::appstream_db;
using vorel::Package;
using vorel::Provider;
using vorel::appstream::Component;
namespace fx = vorel::test::appstream_fixtures;

// Wraps the single component in a collection and expects exactly one parsed component back. If
// parsing fails or yields nothing, the failed EXPECT is recorded and a default Component is
// returned, so the test goes on instead of calling front() on an empty list.
Component parse_one(const std::string& component_xml) {
    std::string xml = fx::collection({component_xml});
    auto components = vorel::appstream::parse_collection(xml);
    EXPECT_TRUE(components && components->size() == 1);
    return components && !components->empty() ? components->front() : Component{};
}

std::string shot(const std::string& images) {
    return "<screenshot>" + images + "</screenshot>";
}
// The type attribute is "source" or "thumbnail", which decides which image of a screenshot is
// taken.
std::string image(const std::string& type, const std::string& url) {
    return "<image type=\"" + type + "\">" + url + "</image>";
}

// Only the first icon element decides the result. A remote URL keeps its scheme and path but has
// its host lowercased (Img becomes img). Cached, stock and local icons become "local:" followed by
// the element's text. In the second case the later remote icon is ignored. No icon at all gives
// nullopt.
TEST(DaemonAppStreamEntry, OnlyTheFirstIconCounts) {
    struct Case {
        std::string icons;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"(<icon type="remote">https://Img.example.org/a.png</icon><icon type="stock">x</icon>)",
         "https://img.example.org/a.png"},
        {R"(<icon type="cached" width="64">64x64/org.a.B.png</icon><icon type="remote">https://e.org/x</icon>)",
         "local:64x64/org.a.B.png"},
        {R"(<icon type="stock">text-editor</icon>)", "local:text-editor"},
        {R"(<icon type="local">/usr/share/pixmaps/a.png</icon>)", "local:/usr/share/pixmaps/a.png"},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(component_to_entry(parse_one(fx::component("org.a.B", c.icons)), "r").icon,
                  c.expected)
            << c.icons;
    }
}

// Traced against the expected list: shot 1 gives its source, and the empty shot 2 is skipped. Shot
// 3 prefers its source over the thumbnail before it, and shot 4 falls back to its only thumbnail.
// Shot 5 takes the first of two thumbnails and shot 6 the first of two sources. Shot 7 is dropped
// because the list stops at five.
TEST(DaemonAppStreamEntry, ScreenshotRules) {
    const std::string seven =
        "<screenshots>" + shot(image("source", "https://e.org/1.png")) +
        shot("") /* no image: skipped, does not count */ +
        shot(image("thumbnail", "https://e.org/3t.png") + image("source", "https://e.org/3.png")) +
        shot(image("thumbnail", "https://e.org/4t.png")) /* thumbnail only */ +
        shot(image("thumbnail", "https://e.org/5a.png") +
             image("thumbnail", "https://e.org/5b.png")) +
        shot(image("source", "https://e.org/6.png") + image("source", "https://e.org/6b.png")) +
        shot(image("source", "https://e.org/7.png")) + "</screenshots>";
    const AppStreamEntry entry =
        component_to_entry(parse_one(fx::component("org.a.B", seven)), "r");
    EXPECT_EQ(entry.screenshots,
              (std::vector<std::string>{"https://e.org/1.png", "https://e.org/3.png",
                                        "https://e.org/4t.png", "https://e.org/5a.png",
                                        "https://e.org/6.png"}));

    // Seven screenshots that all have a source still give five, confirming the cap apart from the
    // skipping rules.
    std::string many = "<screenshots>";
    for (int i = 1; i <= 7; ++i) {
        many += shot(image("source", "https://e.org/" + std::to_string(i)));
    }
    many += "</screenshots>";
    EXPECT_EQ(component_to_entry(parse_one(fx::component("org.a.B", many)), "r").screenshots.size(),
              5u);
}

// The only name is German, so the entry's name stays empty. Of the two summaries, the one without
// xml:lang is taken. With no icon or screenshots, icon is nullopt and the screenshot list is
// empty.
TEST(DaemonAppStreamEntry, TextsIdAndRemote) {
    const AppStreamEntry entry = component_to_entry(
        parse_one(R"(<component type="desktop"><id>org.a.B</id><name xml:lang="de">Nur</name>
                     <summary>Sum</summary><summary xml:lang="de">Zus</summary></component>)"),
        "flathub");
    EXPECT_EQ(entry, (AppStreamEntry{"org.a.B", "", "Sum", std::nullopt, "flathub", {}}));
}

TEST(DaemonAppStreamEntry, EntryToFlatpakPackage) {
    AppStreamEntry entry{
        "org.a.B", "Bee", "Buzz", "https://e.org/i.png", "flathub", {"https://e.org/s.png"}};
    const Package p = entry_to_flatpak_package(entry, true);
    EXPECT_EQ(p, (Package{"org.a.B",
                          "Bee",
                          "",
                          "Buzz",
                          Provider::Flatpak,
                          true,
                          "https://e.org/i.png",
                          "flathub",
                          {"https://e.org/s.png"}}));
    // Clearing the name and the optional fields shows what the package falls back to when they are
    // absent.
    entry.name.clear();
    entry.icon.reset();
    entry.remote.reset();
    const Package unnamed = entry_to_flatpak_package(entry, false);
    EXPECT_EQ(unnamed.name, "org.a.B") << "without an untranslated name the id stands in";
    EXPECT_FALSE(unnamed.installed);
    EXPECT_FALSE(unnamed.icon_url.has_value());
    EXPECT_FALSE(unnamed.remote.has_value());
}

// Two components share an id. The first one wins, and it brings its own remote with it. Lookup
// compares ids case-sensitively, so the uppercase id finds nothing.
TEST(DaemonAppStreamEntry, FindByIdUsesTheFirstMatchAndItsRemote) {
    const AppStreamDb db(
        {{parse_one(fx::component("org.a.B", "<summary>first</summary>")), "one"},
         {parse_one(fx::component("org.a.B", "<summary>second</summary>")), "two"}});
    const auto entry = find_by_id(db, "org.a.B");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->summary, "first");
    EXPECT_EQ(entry->remote, "one");
    EXPECT_FALSE(find_by_id(db, "ORG.A.B").has_value());
}

}  // namespace
