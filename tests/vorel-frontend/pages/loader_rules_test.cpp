// The pure rules behind the loaders: de-duplication by source preference, the detail page's
// matching and field values, and the reading of the Flathub API's answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorel-frontend/pages/detail/detail_assembly.h"
#include "vorel-frontend/pages/detail/flathub_verification.h"
#include "vorel-frontend/pages/list/dedup_by_preference.h"

namespace vorel::frontend {
namespace {

Package pkg(std::string id, std::string name, Provider provider, bool installed = false) {
    Package p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.provider = provider;
    p.installed = installed;
    p.version = "v-" + p.id;
    p.description = "about " + p.id;
    return p;
}

std::vector<std::string> ids(const std::vector<Package>& packages) {
    std::vector<std::string> out;
    for (const Package& p : packages)
        out.push_back(p.id);
    return out;
}

Settings settings_with(Provider preferred, bool ignore_native = false) {
    Settings s;
    s.preferred_provider = preferred;
    s.ignore_native_preference = ignore_native;
    return s;
}

using Ids = std::vector<std::string>;

TEST(DedupByPreference, TwinsAndPreferences) {
    const Package ff_flatpak = pkg("org.mozilla.firefox", "Firefox", Provider::Flatpak);
    const Package ff_native = pkg("distrobox:box:firefox:deb", "firefox", Provider::Distrobox);
    const Package ff_lutris = pkg("lutris:firefox", "FIREFOX", Provider::Lutris);
    const Package code_flatpak = pkg("com.visualstudio.code", "Code", Provider::Flatpak);
    const Package code_native = pkg("distrobox:box:code:deb", "code", Provider::Distrobox);
    const Package gimp_a = pkg("appimage:gimp-1", "GIMP", Provider::AppImage);
    const Package gimp_b = pkg("appimage:gimp-2", "GIMP", Provider::AppImage);
    const Package gimp_flatpak = pkg("org.gimp.GIMP", "gimp", Provider::Flatpak);
    const Package spaced = pkg("distrobox:box:fire fox:deb", "fire fox", Provider::Distrobox);

    struct Case {
        const char* what;
        std::vector<Package> input;
        Settings settings;
        Ids expected;
    };
    const Case cases[] = {
        {"default prefers Flatpak", {ff_flatpak, ff_native}, Settings{}, {ff_flatpak.id}},
        {"Native preferred",
         {ff_flatpak, ff_native},
         settings_with(Provider::Distrobox),
         {ff_native.id}},
        {"built-in native list wins over Flatpak",
         {code_flatpak, code_native},
         Settings{},
         {code_native.id}},
        {"built-in list switched off",
         {code_flatpak, code_native},
         settings_with(Provider::Flatpak, true),
         {code_flatpak.id}},
        {"Lutris dropped because a native twin exists, though that twin is dropped too",
         {ff_flatpak, ff_native, ff_lutris},
         Settings{},
         {ff_flatpak.id}},
        {"Lutris preferred: Flatpak and native both go, Lutris stays",
         {ff_flatpak, ff_native, ff_lutris},
         settings_with(Provider::Lutris),
         {ff_lutris.id}},
        {"Lutris without a native twin stays",
         {ff_flatpak, ff_lutris},
         Settings{},
         {ff_flatpak.id, ff_lutris.id}},
        {"AppImages always stay",
         {gimp_a, gimp_b, gimp_flatpak},
         Settings{},
         {gimp_a.id, gimp_b.id, gimp_flatpak.id}},
        {"spacing makes no twin", {ff_flatpak, spaced}, Settings{}, {ff_flatpak.id, spaced.id}},
        {"order kept, native first",
         {ff_native, code_native, code_flatpak, ff_flatpak},
         Settings{},
         {code_native.id, ff_flatpak.id}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(packages::dedup_by_preference(c.input, c.settings)), c.expected) << c.what;
    }
}

TEST(DedupByPreference, LastFlatpakOfANameDecidesForItsNativeTwin) {
    // The map keeps the last Flatpak id of a name: the natively preferred id comes last here, so
    // the native twin stays although the first Flatpak entry is an ordinary one.
    const std::vector<Package> input = {
        pkg("org.example.Code", "Code", Provider::Flatpak),
        pkg("com.visualstudio.code", "code", Provider::Flatpak),
        pkg("distrobox:box:code:deb", "CODE", Provider::Distrobox),
    };
    EXPECT_EQ(ids(packages::dedup_by_preference(input, Settings{})),
              (Ids{"org.example.Code", "distrobox:box:code:deb"}));
}

TEST(DedupByPreference, FullUnicodeLowerCase) {
    const std::vector<Package> input = {
        pkg("org.example.Editeur", "ÉDITEUR", Provider::Flatpak),
        pkg("distrobox:box:editeur:deb", "éditeur", Provider::Distrobox),
    };
    EXPECT_EQ(ids(packages::dedup_by_preference(input, Settings{})), (Ids{"org.example.Editeur"}));
}

// --- detail page ---------------------------------------------------------------------------

catalogue::AppStreamEntry calculator_entry() {
    catalogue::AppStreamEntry e;
    e.id = "org.gnome.Calculator";
    e.name = "Calculator";
    e.summary = "Perform calculations";
    e.age_rating = "All ages";
    e.icon = "local:org.gnome.Calculator.png";
    e.license = "GPL-3.0+";
    e.homepage = "https://apps.gnome.org/Calculator";
    return e;
}

TEST(DetailAssembly, SearchTerm) {
    EXPECT_EQ(detail::search_term("org.gnome.Calculator", calculator_entry()), "Calculator");
    EXPECT_EQ(detail::search_term("org.example.App;x86_64;stable", std::nullopt),
              "org.example.App");
    EXPECT_EQ(detail::search_term("lutris:quake", std::nullopt), "lutris:quake");
}

TEST(DetailAssembly, FlatpakWithCatalogueEntry) {
    Package flatpak = pkg("org.gnome.Calculator", "GNOME Calculator", Provider::Flatpak, true);
    flatpak.screenshots = {"https://s/1.png", "https://s/2.png"};
    Package native = pkg("distrobox:box:gnome-calculator:deb", "calculator", Provider::Distrobox);
    native.screenshots = {"https://native/1.png"};
    const auto entry = calculator_entry();
    const std::vector<Package> candidates = {native, flatpak};
    const auto matches = detail::match_packages(candidates, "org.gnome.Calculator", "Calculator");
    ASSERT_TRUE(matches.flatpak && matches.native);
    EXPECT_FALSE(matches.lutris);

    const auto plan =
        detail::assemble_detail("org.gnome.Calculator", entry, "Calculator", matches, {});
    const AppDetailData& d = plan.data;
    EXPECT_EQ(d.name, "GNOME Calculator");
    EXPECT_EQ(d.short_name, "Calculator");
    EXPECT_EQ(d.summary, "Perform calculations");
    EXPECT_EQ(d.description, "");
    EXPECT_EQ(d.version, "v-org.gnome.Calculator");
    EXPECT_EQ(d.license, "GPL-3.0+");
    EXPECT_EQ(d.homepage, "https://apps.gnome.org/Calculator");
    EXPECT_EQ(d.age_rating, "All ages");
    EXPECT_EQ(d.flatpak_id, "org.gnome.Calculator");
    EXPECT_EQ(d.native_id, "distrobox:box:gnome-calculator:deb");
    EXPECT_TRUE(d.flatpak_installed);
    EXPECT_FALSE(d.native_installed);
    EXPECT_TRUE(d.installed);
    EXPECT_EQ(plan.screenshots, (std::vector<QString>{"https://s/1.png", "https://s/2.png"}));
}

TEST(DetailAssembly, UnknownPlainFlatpakId) {
    const auto matches = detail::match_packages({}, "org.example.Nothing", "org.example.Nothing");
    const auto plan = detail::assemble_detail("org.example.Nothing", std::nullopt,
                                              "org.example.Nothing", matches, {});
    EXPECT_EQ(plan.data.name, "org.example.Nothing");
    EXPECT_EQ(plan.data.short_name, "org.example.Nothing");
    EXPECT_EQ(plan.data.flatpak_id, "org.example.Nothing");
    EXPECT_EQ(plan.data.summary, "");
    EXPECT_EQ(plan.data.description, "");
    EXPECT_EQ(plan.data.version, "");
    EXPECT_FALSE(plan.data.installed);
    EXPECT_TRUE(plan.screenshots.empty());
}

TEST(DetailAssembly, FlatpakInstalledFromTheInstalledListOnly) {
    // Matched by name from the search, not flagged installed there; the installed list holds a
    // Flatpak package with exactly the page's Flatpak id.
    const Package found = pkg("org.example.App", "App", Provider::Flatpak, false);
    Package installed = found;
    installed.installed = true;
    const auto matches = detail::match_packages({found}, "org.example.App", "App");
    const auto plan =
        detail::assemble_detail("org.example.App", std::nullopt, "App", matches, {installed});
    EXPECT_TRUE(plan.data.flatpak_installed);
    EXPECT_TRUE(plan.data.installed);

    // A native package with that id does not count.
    Package native_same_id = installed;
    native_same_id.provider = Provider::Distrobox;
    const auto other =
        detail::assemble_detail("org.example.App", std::nullopt, "App", matches, {native_same_id});
    EXPECT_FALSE(other.data.flatpak_installed);
}

TEST(DetailAssembly, SourcesById) {
    Package lutris = pkg("lutris:quake", "Quake", Provider::Lutris, true);
    lutris.screenshots = {"https://l/1.png"};
    Package lutris_dotted = pkg("lutris:quake.arena", "Quake Arena", Provider::Lutris);
    Package native = pkg("distrobox:box:vlc:deb", "vlc", Provider::Distrobox, true);
    native.screenshots = {"https://n/1.png"};
    Package appimage = pkg("appimage:krita", "krita", Provider::AppImage, true);
    Package appimage_dotted = pkg("appimage:org.kde.krita", "Krita", Provider::AppImage, true);
    const std::vector<Package> all = {appimage, appimage_dotted, lutris, lutris_dotted, native};

    struct Case {
        QString requested;
        QString name, short_name, description, version, flatpak_id, native_id, lutris_id;
        bool installed;
        std::vector<QString> screenshots;
    };
    const Case cases[] = {
        {"lutris:quake",
         "Quake",
         "lutris:quake",
         "about lutris:quake",
         "v-lutris:quake",
         "",
         "",
         "lutris:quake",
         true,
         {"https://l/1.png"}},
        {"lutris:quake.arena",
         "Quake Arena",
         "lutris:quake.arena",
         "about lutris:quake.arena",
         "v-lutris:quake.arena",
         "lutris:quake.arena",
         "",
         "lutris:quake.arena",
         false,
         {}},
        {"distrobox:box:vlc:deb",
         "vlc",
         "distrobox:box:vlc:deb",
         "about distrobox:box:vlc:deb",
         "v-distrobox:box:vlc:deb",
         "",
         "distrobox:box:vlc:deb",
         "",
         true,
         {"https://n/1.png"}},
        // AppImage packages are never matched: the page shows the id itself.
        {"appimage:krita", "appimage:krita", "appimage:krita", "", "", "", "", "", false, {}},
        {"appimage:org.kde.krita",
         "appimage:org.kde.krita",
         "appimage:org.kde.krita",
         "",
         "",
         "appimage:org.kde.krita",
         "",
         "",
         false,
         {}},
        // Everything before the first ";" is searched; with a ";" no Flatpak id is guessed.
        {"org.example.App;x86_64;stable",
         "org.example.App",
         "org.example.App",
         "",
         "",
         "",
         "",
         "",
         false,
         {}},
    };
    for (const Case& c : cases) {
        const QString term = detail::search_term(c.requested, std::nullopt);
        const auto matches = detail::match_packages(all, c.requested, term);
        const auto plan = detail::assemble_detail(c.requested, std::nullopt, term, matches, all);
        const AppDetailData& d = plan.data;
        SCOPED_TRACE(c.requested.toStdString());
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.short_name, c.short_name);
        EXPECT_EQ(d.description, c.description);
        EXPECT_EQ(d.version, c.version);
        EXPECT_EQ(d.flatpak_id, c.flatpak_id);
        EXPECT_EQ(d.native_id, c.native_id);
        EXPECT_EQ(d.lutris_id, c.lutris_id);
        EXPECT_EQ(d.installed, c.installed);
        EXPECT_EQ(plan.screenshots, c.screenshots);
        EXPECT_EQ(detail::verification_for(matches), detail::Verification::NotVerified);
    }
}

TEST(DetailAssembly, MatchingRules) {
    const QString term = "Maps";
    struct Case {
        Package package;
        bool flatpak, native, lutris;
    };
    const Case cases[] = {
        {pkg("org.gnome.Maps", "Something", Provider::Flatpak), true, false, false},
        {pkg("ORG.GNOME.MAPS", "Something", Provider::Flatpak), true, false, false},
        {pkg("org.other.App", "maps", Provider::Flatpak), true, false, false},
        {pkg("org.other.App", "Maps ", Provider::Flatpak), false, false, false},
        {pkg("MAPS;1.0;amd64", "x", Provider::Distrobox), false, true, false},
        {pkg("distrobox:box:maps:deb", "x", Provider::Distrobox), false, false, false},
        {pkg("distrobox:box:gnome-maps:deb", "MAPS", Provider::Distrobox), false, true, false},
        {pkg("org.gnome.Maps", "x", Provider::Lutris), false, false, true},
        {pkg("ORG.GNOME.MAPS", "x", Provider::Lutris), false, false, false},
        {pkg("lutris:maps", "maps", Provider::Lutris), false, false, true},
        {pkg("org.gnome.Maps", "Maps", Provider::AppImage), false, false, false},
    };
    for (const Case& c : cases) {
        const auto m = detail::match_packages({c.package}, "org.gnome.Maps", term);
        SCOPED_TRACE(c.package.id + " / " + c.package.name);
        EXPECT_EQ(m.flatpak.has_value(), c.flatpak);
        EXPECT_EQ(m.native.has_value(), c.native);
        EXPECT_EQ(m.lutris.has_value(), c.lutris);
    }
    // The first qualifying package of a source wins.
    const auto first = detail::match_packages({pkg("org.a.Maps", "maps", Provider::Flatpak),
                                               pkg("org.gnome.Maps", "x", Provider::Flatpak)},
                                              "org.gnome.Maps", term);
    EXPECT_EQ(first.flatpak->id, "org.a.Maps");
}

TEST(DetailAssembly, VerificationByRemote) {
    const std::pair<std::optional<std::string>, detail::Verification> cases[] = {
        {"flathub", detail::Verification::AskFlathub},
        {"quenbyos", detail::Verification::Trusted},
        {"fedora", detail::Verification::NotVerified},
        {"Flathub", detail::Verification::NotVerified},
        {std::nullopt, detail::Verification::NotVerified},
    };
    for (const auto& [remote, expected] : cases) {
        detail::Matches m;
        m.flatpak = pkg("org.a.B", "B", Provider::Flatpak);
        m.flatpak->remote = remote;
        EXPECT_EQ(detail::verification_for(m), expected) << remote.value_or("(none)");
    }
}

// --- Flathub API ---------------------------------------------------------------------------

TEST(FlathubVerification, ReplyReading) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"metadata":{"flathub::verification::verified":true}})", true},
        {R"({"id":"x","metadata":{"flathub::verification::verified":true,"other":1}})", true},
        {R"({"metadata":{"flathub::verification::verified":"true"}})", false},
        {R"({"metadata":{"flathub::verification::verified":false}})", false},
        {R"({"metadata":{"flathub::verification::verified":1}})", false},
        {R"({"metadata":{}})", false},
        {R"({"metadata":"flathub::verification::verified"})", false},
        {R"({"flathub::verification::verified":true})", false},
        {R"([{"metadata":{"flathub::verification::verified":true}}])", false},
        {"<html>404 Not Found</html>", false},
        {"", false},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(detail::verified_in_reply(QByteArray(body)), expected) << body;
    }
}

TEST(FlathubVerification, AddressKeepsTheIdInOneSegment) {
    const QString base = "https://flathub.example";
    EXPECT_EQ(detail::flathub_verification_url(base, "org.gnome.Calculator").toString(),
              "https://flathub.example/api/v2/appstream/org.gnome.Calculator");
    EXPECT_EQ(detail::flathub_verification_url(base + "/", "org.gnome.Calculator").toString(),
              "https://flathub.example/api/v2/appstream/org.gnome.Calculator");
    EXPECT_EQ(
        QString::fromLatin1(detail::flathub_verification_url(base, "../../x?y=1#z").toEncoded()),
        "https://flathub.example/api/v2/appstream/..%2F..%2Fx%3Fy%3D1%23z");
    EXPECT_FALSE(detail::flathub_verification_url(base, "..").isValid());
    EXPECT_FALSE(detail::flathub_verification_url(base, "").isValid());
    EXPECT_FALSE(detail::flathub_verification_url("file:///etc", "org.a.B").isValid());
    EXPECT_FALSE(detail::flathub_verification_url("ftp://host", "org.a.B").isValid());
}

}  // namespace
}  // namespace vorel::frontend
