/*
 * Tests that component_to_entry turns one parsed AppStream component into an AppStreamEntry, and
 * that find_by_id converts the first component whose id matches. The entry's parts under test are
 * the age label drawn from OARS content attributes, the chosen icon, the licence and the homepage,
 * plus the parts left empty or absent. Each case is written as XML through the fixture helpers,
 * parsed with parse_collection and then converted, so every check covers parsing and conversion
 * together.
 */
#include <gtest/gtest.h>

#include "libvorel/appstream_collection.h"
#include "tests/libvorel/appstream_fixtures.h"
#include "vorel-frontend/catalogue/catalogue_entry.h"

namespace {

using namespace vorel::frontend::catalogue;
using vorel::appstream::Component;
namespace fx = vorel::test::appstream_fixtures;

// Wraps one component in a collection document and parses it. A test failure is flagged unless
// exactly one component comes back, yet the first component (or a default Component) is still
// returned so the calling test goes on and reports its own mismatch.
Component parse_one(const std::string& component_xml) {
    std::string xml = fx::collection({component_xml});
    auto components = vorel::appstream::parse_collection(xml);
    EXPECT_TRUE(components && components->size() == 1);
    return components && !components->empty() ? components->front() : Component{};
}

// Builds an oars-1.1 content_rating block with one content_attribute per value, numbered attr-0,
// attr-1 and so on; the values are pasted in as raw text.
std::string rating(std::initializer_list<const char*> values) {
    std::string xml = "<content_rating type=\"oars-1.1\">";
    int n = 0;
    for (const char* v : values) {
        xml += "<content_attribute id=\"attr-" + std::to_string(n++) + "\">" + v +
               "</content_attribute>";
    }
    return xml + "</content_rating>";
}

TEST(FrontendAppStreamEntry, AgeRating) {
    // The label follows the most intense value, whatever the attribute order: none and unknown
    // give All ages, mild 7+, moderate 12+, intense 18+, so none, intense, mild gives 18+. An
    // empty rating element gives All ages, no rating element gives an empty string, and a rating
    // without a type attribute is still read.
    const std::pair<std::string, const char*> cases[] = {
        {"", ""},
        {"<content_rating type=\"oars-1.0\"/>", "All ages"},
        {rating({"none", "none"}), "All ages"},
        {rating({"mild"}), "7+"},
        {rating({"mild", "moderate"}), "12+"},
        {rating({"none", "intense", "mild"}), "18+"},
        {rating({"unknown"}), "All ages"},
        {"<content_rating><content_attribute "
         "id=\"a\">moderate</content_attribute></content_rating>",
         "12+"},
    };
    for (const auto& [xml, expected] : cases) {
        // The XML goes into the failure message so a failing case can be told apart.
        EXPECT_EQ(component_to_entry(parse_one(fx::component("org.a.B", xml))).age_rating, expected)
            << xml;
    }
}

TEST(FrontendAppStreamEntry, IconLicenceAndHomepage) {
    const AppStreamEntry entry = component_to_entry(parse_one(R"(
<component type="desktop-application">
  <id>org.gnome.Calculator</id>
  <name>Calculator</name>
  <name xml:lang="de">Rechner</name>
  <summary>Perform calculations</summary>
  <icon type="remote">https://Example.org/calc.png</icon>
  <icon type="cached">org.gnome.Calculator.png</icon>
  <project_license>GPL-3.0+</project_license>
  <url type="donation">https://donate.example.org/</url>
  <url type="homepage">https://apps.gnome.org/Calculator</url>
  <url type="homepage">https://second.example.org/</url>
</component>)"));
    // The German name is passed over for the one without xml:lang, the remote icon is kept with
    // its host lower-cased, the donation link is ignored, and only the first homepage is used; the
    // age field is empty because no content_rating is given.
    EXPECT_EQ(entry, (AppStreamEntry{"org.gnome.Calculator", "Calculator", "Perform calculations",
                                     "", "https://example.org/calc.png", "GPL-3.0+",
                                     "https://apps.gnome.org/Calculator"}));
}

TEST(FrontendAppStreamEntry, LocalIconsAndAbsentParts) {
    // Cached, stock and local icons become local: followed by the element text unchanged; with
    // cached listed before remote, the cached one wins, so the first icon listed decides; with no
    // icon the field is nullopt.
    const std::pair<std::string, std::optional<std::string>> icons[] = {
        {R"(<icon type="cached">64x64/a.png</icon><icon type="remote">https://e.org/</icon>)",
         "local:64x64/a.png"},
        {R"(<icon type="stock">calc</icon>)", "local:calc"},
        {R"(<icon type="local">/opt/a.svg</icon>)", "local:/opt/a.svg"},
        {"", std::nullopt},
    };
    for (const auto& [xml, expected] : icons) {
        EXPECT_EQ(component_to_entry(parse_one(fx::component("org.a.B", xml))).icon, expected)
            << xml;
    }
    // Only a French name and a help link: the name stays empty since only an untagged name counts,
    // and a help link is not taken as homepage.
    const AppStreamEntry bare = component_to_entry(parse_one(
        R"(<component><id>org.a.B</id><name xml:lang="fr">Seulement</name><url type="help">https://h.org/</url></component>)"));
    EXPECT_EQ(bare,
              (AppStreamEntry{"org.a.B", "", "", "", std::nullopt, std::nullopt, std::nullopt}));
}

TEST(FrontendAppStreamEntry, FindByIdConvertsTheFirstMatch) {
    // Both components share the id org.a.B, so the MIT licence shows that the first one is
    // converted.
    const AppStreamDb db(
        {{parse_one(fx::component("org.a.B", "<project_license>MIT</project_license>")), "one"},
         {parse_one(fx::component("org.a.B", "<project_license>GPL</project_license>")), "two"}});
    EXPECT_EQ(find_by_id(db, "org.a.B")->license, "MIT");
    // The lookup is case-sensitive: org.a.b finds nothing.
    EXPECT_FALSE(find_by_id(db, "org.a.b").has_value());
}

}  // namespace
