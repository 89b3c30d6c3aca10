#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "libvorel/appstream_collection.h"
#include "libvorel/gzip_inflater.h"
#include "tests/libvorel/appstream_fixtures.h"

namespace {

using namespace vorel::appstream;
namespace fx = vorel::test::appstream_fixtures;

std::vector<Component> parse(std::string xml) {
    auto components = parse_collection(xml);
    EXPECT_TRUE(components.has_value());
    return components.value_or(std::vector<Component>{});
}

TEST(AppStreamCollection, ReadsEveryFieldOfAComponent) {
    const auto components = parse(fx::collection({R"(
<component type="desktop-application">
  <id>org.example.Editor</id>
  <name xml:lang="de">Bearbeiter</name>
  <name>Editor &amp; Co</name>
  <name>Second untranslated</name>
  <summary xml:lang="fr">Éditeur</summary>
  <summary>
     Edits text
  </summary>
  <icon type="remote">https://Example.ORG</icon>
  <icon type="cached" width="64" height="64">org.example.Editor.png</icon>
  <icon type="unknown-kind">x</icon>
  <icon type="stock">accessories-text-editor</icon>
  <icon type="local">/usr/share/icons/editor.svg</icon>
  <icon type="remote">not a url</icon>
  <categories><category>Utility</category><category>TextEditor</category></categories>
  <content_rating type="oars-1.1">
    <content_attribute id="violence-cartoon">mild</content_attribute>
    <content_attribute id="language-humor">unknown-value</content_attribute>
    <content_attribute id="social-chat">intense</content_attribute>
  </content_rating>
  <content_rating type="oars-1.0"/>
  <project_license>GPL-3.0-or-later</project_license>
  <url type="bugtracker">https://example.org/bugs</url>
  <url type="homepage">https://example.org</url>
  <url type="homepage">::bad::</url>
  <screenshots>
    <screenshot type="default">
      <caption>Main window</caption>
      <image type="thumbnail" width="112">https://example.org/t.png</image>
      <image type="source">https://example.org/s.png</image>
      <image type="weird">https://example.org/w.png</image>
    </screenshot>
    <screenshot><image>https://example.org/untyped.png</image></screenshot>
    <screenshot><video>https://example.org/v.webm</video></screenshot>
  </screenshots>
</component>)"}));
    ASSERT_EQ(components.size(), 1u);
    const Component& c = components[0];
    EXPECT_EQ(c.type, "desktop-application");
    EXPECT_TRUE(c.is_application());
    EXPECT_EQ(c.id, "org.example.Editor");
    EXPECT_EQ(c.name, "Editor & Co");
    EXPECT_EQ(c.summary, "Edits text");
    const std::vector<Icon> icons{{IconKind::Remote, "https://example.org/"},
                                  {IconKind::Cached, "org.example.Editor.png"},
                                  {IconKind::Stock, "accessories-text-editor"},
                                  {IconKind::Local, "/usr/share/icons/editor.svg"}};
    EXPECT_EQ(c.icons, icons);
    EXPECT_EQ(c.categories, (std::vector<std::string>{"Utility", "TextEditor"}));
    ASSERT_TRUE(c.content_rating.has_value());
    EXPECT_EQ(c.content_rating->type, "oars-1.1");
    EXPECT_EQ(c.content_rating->attributes,
              (std::vector<ContentAttribute>{{"violence-cartoon", RatingValue::Mild},
                                             {"social-chat", RatingValue::Intense}}));
    EXPECT_EQ(c.project_license, "GPL-3.0-or-later");
    EXPECT_EQ(c.urls, (std::vector<ProjectUrl>{{"bugtracker", "https://example.org/bugs"},
                                               {"homepage", "https://example.org/"}}));
    const std::vector<Screenshot> screenshots{
        {{{ImageKind::Thumbnail, "https://example.org/t.png"},
          {ImageKind::Source, "https://example.org/s.png"}}},
        {{{ImageKind::Source, "https://example.org/untyped.png"}}},
        {{}},
    };
    EXPECT_EQ(c.screenshots, screenshots);
}

TEST(AppStreamCollection, AbsentOptionalPartsStayAbsent) {
    const auto components =
        parse(fx::collection({"<component><id>a.b.C</id><name xml:lang=\"de\">Nur Deutsch</name>"
                              "<summary xml:lang=\"de\">x</summary></component>"}));
    ASSERT_EQ(components.size(), 1u);
    const Component& c = components[0];
    EXPECT_EQ(c.type, "");
    EXPECT_FALSE(c.is_application());
    EXPECT_FALSE(c.name.has_value());
    EXPECT_FALSE(c.summary.has_value());
    EXPECT_TRUE(c.icons.empty());
    EXPECT_TRUE(c.screenshots.empty());
    EXPECT_FALSE(c.content_rating.has_value());
    EXPECT_FALSE(c.project_license.has_value());
    EXPECT_TRUE(c.urls.empty());
}

TEST(AppStreamCollection, KeepsDocumentOrderAndLeavesOutComponentsWithoutId) {
    const auto components = parse(fx::collection(
        {fx::component("z.z.Last"), "<component><name>No id</name></component>",
         "<component><id>  </id></component>", fx::component("a.a.First", "", "runtime")}));
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0].id, "z.z.Last");
    EXPECT_EQ(components[1].id, "a.a.First");
    EXPECT_EQ(components[1].type, "runtime");
}

TEST(AppStreamCollection, ApplicationTypes) {
    const std::pair<const char*, bool> cases[] = {
        {"desktop-application", true},
        {"desktop", true},
        {"console-application", true},
        {"console", true},
        {"runtime", false},
        {"addon", false},
        {"web-application", false},
        {"generic", false},
        {"Desktop", false},
    };
    for (const auto& [type, application] : cases) {
        Component c;
        c.type = type;
        EXPECT_EQ(c.is_application(), application) << type;
    }
}

TEST(AppStreamCollection, MalformedDocumentsFail) {
    for (std::string xml : {std::string("<components><component><id>a.b.c</id></component>"),
                            std::string("not xml at all"), std::string(),
                            std::string("<component><id>a.b.c</id></component>")}) {
        EXPECT_FALSE(parse_collection(xml).has_value()) << xml;
    }
    std::string empty = "<components/>";
    EXPECT_EQ(parse_collection(empty), std::vector<Component>{});
}

TEST(Gzip, Gunzip) {
    using vorel::gunzip;
    const std::string text = fx::collection({fx::component("a.b.C")});
    EXPECT_EQ(gunzip(fx::gzip(text)), text);
    // Two concatenated members decompress to both contents, as gzip -dc does.
    EXPECT_EQ(gunzip(fx::gzip("first ") + fx::gzip("second")), "first second");
    // Padding after a complete member is ignored.
    EXPECT_EQ(gunzip(fx::gzip("data") + std::string(8, '\0')), "data");
    const std::string gz = fx::gzip(std::string(100000, 'x') + text);
    EXPECT_FALSE(gunzip(gz.substr(0, gz.size() / 2)).has_value()) << "truncated";
    std::string corrupt = gz;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    EXPECT_FALSE(gunzip(corrupt).has_value()) << "corrupt";
    EXPECT_FALSE(gunzip(text).has_value()) << "not gzip";
    EXPECT_FALSE(gunzip("").has_value()) << "empty";
}

TEST(Gzip, PiecesOfAnySizeGiveTheSameContent) {
    const std::string a(70000, 'a');
    const std::string b = "second member";
    const std::string data = fx::gzip(a) + fx::gzip(b) + std::string(3, '\0');
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
        vorel::GzipInflater inflater;
        std::string out;
        auto status = vorel::GzipInflater::Status::More;
        for (std::size_t i = 0; i < data.size() && status == vorel::GzipInflater::Status::More;
             i += piece) {
            status =
                inflater.feed(std::string_view(data).substr(i, piece), [&](std::string_view p) {
                    out.append(p);
                    return true;
                });
        }
        EXPECT_EQ(inflater.finish(), vorel::GzipInflater::Status::End) << piece;
        EXPECT_EQ(out, a + b) << piece;
    }
    // Many tiny members one after another.
    std::string members;
    for (int i = 0; i < 20000; ++i) {
        members += fx::gzip("m");
    }
    EXPECT_EQ(vorel::gunzip(members), std::string(20000, 'm'));

    vorel::GzipInflater truncated;
    truncated.feed(std::string_view(data).substr(0, 20), [](std::string_view) { return true; });
    EXPECT_EQ(truncated.finish(), vorel::GzipInflater::Status::Error);
}

// Reading a file piece by piece must give exactly what parsing its whole content gives, for
// documents the piecewise reader handles and for those it hands back.
TEST(AppStreamCollection, FileReadingMatchesWholeDocumentParsing) {
    std::string big = "<components>";
    for (int i = 0; i < 2000; ++i) {
        big += fx::component("org.big.App" + std::to_string(i),
                             "<summary>" + std::string(static_cast<std::size_t>(i % 300), 's') +
                                 "</summary><icon type=\"remote\">https://e.org/" +
                                 std::to_string(i) + "</icon>");
    }
    big += "</components>";
    const std::string documents[] = {
        fx::collection({fx::component("a.b.One"), fx::component("a.b.Two")}),
        big,
        "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><!-- head --><components "
        "origin=\"a>b\">" +
            fx::component("a.b.C") + "</components>",
        "<components><!-- </component> --><component><id>x.y.Z</id></component></components>",
        "<components><component><id>x.y.Z</id><name><![CDATA[a </component> b]]></name></component>"
        "</components>",
        "<components><component ><id>x.y.Z</id></component\n></components >\n\n",
        "<components><info>not a component</info>text<component><id>x.y.Z</id></component>"
        "</components>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><components><component><id>x.y.\xe9</id>"
        "</component></components>",
        "<!DOCTYPE components><components><component><id>x.y.Z</id></component></components>",
        "<components/>",
        "<components></components>",
        "<components><component><id>outer.A</id><x><component><id>inner.B</id></component></x>"
        "</component></components>",
        "<components><component><id>x.y.Z</id></component></components><components/>",
        "<components><component><id>x.y.Z</id></component></components>trailing",
        "<components><component><id>x.y.Z</id></component>",
        "<components><component><id>x.y.Z</id></componentx></components>",
        "<other><component><id>x.y.Z</id></component></other>",
        "",
        // A malformed root start tag fails the whole document, so it must fail piece by piece
        // too (found by fuzzing: the piecewise reader skipped the tag up to its '>' unchecked).
        std::string("<components ve\xff\xff_0\0\x03k\xc5rsion=\"0.8\">", 34) +
            fx::component("org.a.App") + "</components>",
        "<components version><component><id>x.y.Z</id></component></components>",
        "<components a=\"1\" a=\"2\"><component><id>x.y.Z</id></component></components>",
        "<components a=\"<\"><component><id>x.y.Z</id></component></components>",
        // A NUL byte ended a run for the fragment parser, so the components after it were lost
        // piece by piece while the whole document fails (found by fuzzing).
        "<components>\n" + std::string(3, '\0') + fx::component("a.b.C") + "</components>",
        "<components>" + fx::component("a.b.C") + std::string(1, '\0') + "</components>",
    };
    QTemporaryDir dir;
    const std::filesystem::path plain = dir.filePath("c.xml").toStdString();
    const std::filesystem::path gz = dir.filePath("c.xml.gz").toStdString();
    for (const auto& doc : documents) {
        std::string copy = doc;
        const auto expected = parse_collection(copy);
        fx::write_file(plain, doc);
        fx::write_file(gz, fx::gzip(doc));
        const std::string shown = doc.substr(0, 120);
        EXPECT_EQ(read_collection(plain, Compression::None), expected) << shown;
        EXPECT_EQ(read_collection(gz, Compression::Gzip), expected) << shown;
    }
    std::string copy = big;
    EXPECT_EQ(parse_collection(copy)->size(), 2000u);
    std::string latin1 = documents[7];
    EXPECT_EQ(parse_collection(latin1)->at(0).id, "x.y.\xc3\xa9");
    EXPECT_FALSE(read_collection(dir.filePath("absent.xml").toStdString(), Compression::None));
    EXPECT_FALSE(read_collection(dir.path().toStdString(), Compression::None)) << "a folder";
}

TEST(AppStreamCollection, RegisteredCategoriesMatchIgnoringCase) {
    Component c;
    c.categories = {"AudioVideo", "audio", "X-Custom", "AudioVideo"};
    EXPECT_EQ(registered_category("AudioVideo"), "AudioVideo");
    EXPECT_FALSE(registered_category("audiovideo").has_value());
    EXPECT_TRUE(in_category(c, "AudioVideo"));
    EXPECT_TRUE(in_category(c, "audiovideo"));
    EXPECT_TRUE(in_category(c, "AUDIOVIDEO"));
    EXPECT_FALSE(in_category(c, "audio")) << "\"audio\" as written is not a registered category";
    EXPECT_FALSE(in_category(c, "x-custom"));
    EXPECT_FALSE(in_category(c, " AudioVideo"));
    Component game;
    game.categories = {"KidsGame"};
    // KELVIN SIGN lower-cases to 'k'.
    EXPECT_TRUE(in_category(game, "\xe2\x84\xaaidsgame"));
}

}  // namespace
