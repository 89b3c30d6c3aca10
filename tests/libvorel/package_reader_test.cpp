/*
 * Checks packages_from_json, which reads a JSON array of packages, against text that to_json
 * writes and against hand-written input. Each element may be an object with named fields, or an
 * array of eight or nine values in field order. A provider may be a bare name or a one-key object
 * whose value is null. Unknown keys are skipped whatever they hold, even deeply nested, while any
 * syntax, type or encoding fault fails the whole list with a non-empty error.
 */
#include <gtest/gtest.h>

#include "libvorel/types.h"

namespace vorel {
namespace {

// The exact text to_json writes for the Steam package, reused as a valid element.
const std::string kSteam =
    R"({"id":"com.valvesoftware.Steam","name":"Steam","version":"","description":"",)"
    R"("provider":"Flatpak","installed":false,"icon_url":null,"remote":"flathub",)"
    R"("screenshots":[]})";

// A minimal valid object with `extra` spliced in before its closing brace.
std::string object_with(const std::string& extra) {
    // Leaves out icon_url, remote and screenshots, which the reader accepts as absent; leaving out
    // installed or description instead makes the read fail, as the failure cases show.
    return R"({"id":"a","name":"A","version":"1","description":"d","provider":"Lutris",)"
           R"("installed":true)" +
           extra + "}";
}

// The full package carries a quote, a newline, UTF-8, a control byte and an embedded NUL, kept by
// the explicit length 16; together with a default package and a repeated entry it must read back
// equal, including the empty screenshot URL.
TEST(PackageReader, ReadsWhatTheWriterWrites) {
    Package full;
    full.id = "appimage:tool";
    full.name = "Tool \"quoted\"\n\xc3\xa9";
    full.version = "1.0";
    full.description = std::string("ctrl \x01 nul \0 end", 16);
    full.provider = Provider::AppImage;
    full.installed = true;
    full.icon_url = "/home/u/icon.png";
    full.remote = "origin";
    full.screenshots = {"https://a/1.png", ""};
    Package empty;
    const std::vector<Package> packages{full, empty, full};
    auto read = packages_from_json(to_json(packages));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), packages);
}

TEST(PackageReader, AcceptsTheDocumentedForms) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // Rows show whitespace allowed around and inside the array, unknown keys that repeat or hold
    // any JSON value, "ID" treated as unknown because the case differs from "id", and the array
    // form with 8 values (no screenshots) or 9.
    const Case cases[] = {
        {"[]", 0},
        {" \n\t[ ] \r\n", 0},
        {"[" + kSteam + "]", 1},
        {"[" + kSteam + " , " + kSteam + "]", 2},
        {" [ " + object_with(R"(, "size" : 12 , "x":{"a":[1,2,{"b":null}],"c":-1.5e3})") + " ] ",
         1},
        {"[" + object_with(R"(,"ID":"case differs so unknown","size":1,"size":2)") + "]", 1},
        {R"([["a","A","1","d","Flatpak",false,null,null]])", 1},
        {R"([["a","A","1","d","Flatpak",false,"i","r",["s"]]])", 1},
        {R"([{"provider":{"Distrobox":null},"installed":false,"id":"a","name":"","version":"",)"
         R"("description":""}])",
         1},
        {R"([["a","A","1","d",{"AppImage" : null},false,null,null]])", 1},
    };
    for (const auto& c : cases) {
        auto read = packages_from_json(c.text);
        ASSERT_TRUE(read.ok()) << c.text << ": " << read.error();
        EXPECT_EQ(read.value().size(), c.count) << c.text;
    }
}

TEST(PackageReader, FillsFieldsFromEachForm) {
    auto read = packages_from_json(
        R"([{"screenshots":["u1","u2"],"remote":null,"installed":true,"provider":"Distrobox",)"
        R"("description":"D","version":"V","name":"N","id":"distrobox:box:pkg:apt"},)"
        R"(["x","X","","",{"Lutris":null},false,"http://i",null],)"
        R"({"id":"e\u00e9\ud83d\ude00\/","name":"","version":"","description":"",)"
        R"("provider":"Flatpak","installed":false}])");
    ASSERT_TRUE(read.ok()) << read.error();
    const auto& packages = read.value();
    ASSERT_EQ(packages.size(), 3u);
    EXPECT_EQ(packages[0].id, "distrobox:box:pkg:apt");
    EXPECT_EQ(packages[0].name, "N");
    EXPECT_EQ(packages[0].version, "V");
    EXPECT_EQ(packages[0].description, "D");
    EXPECT_EQ(packages[0].provider, Provider::Distrobox);
    EXPECT_TRUE(packages[0].installed);
    EXPECT_EQ(packages[0].icon_url, std::nullopt);
    EXPECT_EQ(packages[0].remote, std::nullopt);
    EXPECT_EQ(packages[0].screenshots, (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(packages[1].provider, Provider::Lutris);
    EXPECT_EQ(packages[1].icon_url, std::optional<std::string>("http://i"));
    EXPECT_TRUE(packages[1].screenshots.empty());
    EXPECT_EQ(packages[2].id, "e\xc3\xa9\xf0\x9f\x98\x80/");
    EXPECT_EQ(packages[2].icon_url, std::nullopt);
    EXPECT_TRUE(packages[2].screenshots.empty());
}

TEST(PackageReader, FailsTheWholeListOnAnyFault) {
    // Faults include trailing text, a trailing comma, a repeated known key (unknown keys may
    // repeat), null or wrongly typed optionals, a number with a leading zero, a wrong-case
    // provider, a provider object that does not hold exactly one null-valued key, array forms of
    // the wrong length or with null screenshots, a top level that is not an array, a bad escape, a
    // lone surrogate, a raw newline, invalid or overlong UTF-8, and unterminated input.
    const std::string cases[] = {
        "",
        "null",
        R"({"error":"x"})",
        "[" + kSteam + "] x",
        "[" + kSteam + "][]",
        "[" + kSteam + ",]",
        "[" + kSteam + "," + object_with(R"(,"id":"again")") + "]",
        "[" + object_with(R"(,"screenshots":null)") + "]",
        "[" + object_with(R"(,"screenshots":[1])") + "]",
        "[" + object_with(R"(,"screenshots":"u")") + "]",
        "[" + object_with(R"(,"icon_url":1)") + "]",
        "[" + object_with(R"(,"remote":null,"remote":null)") + "]",
        "[" + object_with(R"(,"size":)") + "]",
        "[" + object_with(R"(,"size":[1,]) ") + "]",
        "[" + object_with(R"(,"size":tru)") +
            "]",
        "[" + object_with(R"(,"size":01)") + "]",
        "[" + object_with(R"(,)") + "]",
        R"([{"id":"a","name":"A","version":"1","description":"d","provider":"flatpak","installed":true}])",
        R"([{"id":"a","name":"A","version":"1","description":"d","provider":"Lutris","installed":1}])",
        R"([{"id":"a","name":"A","version":"1","description":"d","provider":"Lutris"}])",
        R"([{"id":"a","name":"A","version":"1","provider":"Lutris","installed":true}])",
        R"([{"id":7,"name":"A","version":"1","description":"d","provider":"Lutris","installed":true}])",
        R"([{"id":null,"name":"A","version":"1","description":"d","provider":"Lutris","installed":true}])",
        R"([{"id":"a","name":"A","version":"1","description":"d","provider":{"Lutris":1},"installed":true}])",
        R"([{"id":"a","name":"A","version":"1","description":"d","provider":{"Lutris":null,"Flatpak":null},"installed":true}])",
        R"([{"id":"a","name":"A","version":"1","description":"d","provider":{},"installed":true}])",
        R"([["a","A","1","d","Flatpak",false,null]])",
        R"([["a","A","1","d","Flatpak",false,null,null,[],"extra"]])",
        R"([["a","A","1","d","Flatpak",false,null,null,null]])",
        R"([[]])",
        R"([1])",
        R"([null])",
        "[" + object_with(R"(,"x":"bad escape \q")") + "]",
        "[" + object_with(R"(,"x":"lone \ud800")") + "]",
        "[" + object_with(",\"x\":\"raw\nline\"") + "]",
        "[" + object_with(",\"x\":\"bad \xff utf8\"") + "]",
        "[" + object_with(",\"x\":\"overlong \xc0\xaf\"") + "]",
        "[" + object_with(R"(,"x":"unterminated)"),
        "[" + kSteam,
    };
    for (const auto& text : cases) {
        auto read = packages_from_json(text);
        EXPECT_FALSE(read.ok()) << text;
        if (!read.ok()) {
            EXPECT_FALSE(read.error().empty()) << text;
        }
    }
}

// Nests 100000 arrays under an unknown key; the read must still succeed with one package, which a
// reader recursing once per level could fail by exhausting the stack.
TEST(PackageReader, SkipsDeeplyNestedUnknownValuesWithoutRecursion) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto read = packages_from_json("[" + object_with(",\"deep\":" + deep) + "]");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().size(), 1u);
}

}  // namespace
}  // namespace vorel
