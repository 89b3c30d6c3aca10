#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <cstdlib>
#include <set>
#include <thread>

#include "libvorel/appstream.h"
#include "tests/libvorel/appstream_fixtures.h"
#include "tests/support/corpus.h"
#include "tests/support/temp_env.h"

namespace {

using namespace vorel::appstream;
namespace fx = vorel::test::appstream_fixtures;
namespace fs = std::filesystem;

class AppStreamDbTest : public ::testing::Test {
protected:
    fs::path root(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }

    static std::vector<std::pair<std::string, std::string>> ids_and_remotes(const AppStreamDb& db) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& c : db.components()) {
            out.emplace_back(c.component.id, c.remote.value_or("<none>"));
        }
        return out;
    }

    QTemporaryDir dir_;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(AppStreamDbTest, CompressedFilePreferredPlainUsedAloneNeitherGivesNothing) {
    const fs::path sys = root("system");
    // Both files: only the compressed one counts.
    fx::write_gz(sys, "both", fx::collection({fx::component("from.the.Gz")}));
    fx::write_plain(sys, "both", fx::collection({fx::component("from.the.Plain")}));
    const auto only_both = AppStreamDb::load({sys});
    EXPECT_EQ(ids_and_remotes(only_both), (Pairs{{"from.the.Gz", "both"}}));

    const fs::path user = root("user");
    fx::write_plain(user, "plain", fx::collection({fx::component("only.plain.App")}));
    fs::create_directories(fx::active_dir(user, "plain", "aarch64"));  // neither file
    fs::create_directories(user / "plain" / "i386");                   // no active folder
    fx::write_file(user / "not-a-remote-folder", "x");
    const auto db = AppStreamDb::load({sys, user});
    EXPECT_EQ(ids_and_remotes(db), (Pairs{{"from.the.Gz", "both"}, {"only.plain.App", "plain"}}));
}

TEST_F(AppStreamDbTest, CorruptCompressedFileDoesNotFallBackToPlain) {
    const fs::path sys = root("system");
    std::string gz = fx::gzip(fx::collection({fx::component("a.b.C")}));
    gz.resize(gz.size() - 12);  // truncated
    fx::write_file(fx::active_dir(sys, "broken") / "appstream.xml.gz", gz);
    fx::write_plain(sys, "broken", fx::collection({fx::component("plain.is.Ignored")}));
    fx::write_gz(sys, "badxml", "<components><component><id>x.y.Z</id>");  // not well-formed
    fx::write_plain(root("user"), "ok", fx::collection({fx::component("still.Loaded")}));
    const auto db = AppStreamDb::load({sys, root("user")});
    EXPECT_EQ(ids_and_remotes(db), (Pairs{{"still.Loaded", "ok"}}));
}

TEST_F(AppStreamDbTest, SystemBeforeUserAndFirstMatchWins) {
    const fs::path sys = root("system");
    const fs::path user = root("user");
    fx::write_gz(user, "user-remote",
                 fx::collection({fx::component("org.shared.App", "<summary>user copy</summary>"),
                                 fx::component("org.user.Only")}));
    fx::write_gz(
        sys, "flathub",
        fx::collection({fx::component("org.shared.App", "<summary>system copy</summary>"),
                        fx::component("org.shared.App", "<summary>second in system</summary>")}));
    const auto db = AppStreamDb::load({sys, user});
    EXPECT_EQ(ids_and_remotes(db), (Pairs{{"org.shared.App", "flathub"},
                                          {"org.shared.App", "flathub"},
                                          {"org.shared.App", "user-remote"},
                                          {"org.user.Only", "user-remote"}}));
    const CatalogueComponent* found = db.find("org.shared.App");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &db.components()[0]);
    EXPECT_EQ(found->component.summary, "system copy");
    EXPECT_EQ(found->remote, "flathub");
    EXPECT_EQ(db.find("org.user.Only"), &db.components()[3]);
    EXPECT_EQ(db.find("org.shared.app"), nullptr) << "letter case matters";
    EXPECT_EQ(db.find("org.shared.App "), nullptr) << "no trimming";
    EXPECT_EQ(db.find(""), nullptr);
}

TEST_F(AppStreamDbTest, RemotesAndArchitecturesInListingOrder) {
    const fs::path sys = root("system");
    for (const char* remote : {"r1", "r2", "r3"}) {
        for (const char* arch : {"x86_64", "aarch64"}) {
            fx::write_gz(
                sys, remote,
                fx::collection({fx::component(std::string("app.") + remote + "." + arch + ".One"),
                                fx::component(std::string("app.") + remote + "." + arch + ".Two")}),
                arch);
        }
    }
    // Whatever order the file system lists the folders in, that is the catalogue's order.
    Pairs expected;
    for (const auto& remote : fs::directory_iterator(sys)) {
        for (const auto& arch : fs::directory_iterator(remote.path())) {
            const std::string r = remote.path().filename().string();
            const std::string a = arch.path().filename().string();
            expected.emplace_back("app." + r + "." + a + ".One", r);
            expected.emplace_back("app." + r + "." + a + ".Two", r);
        }
    }
    EXPECT_EQ(ids_and_remotes(AppStreamDb::load({sys})), expected);
}

TEST_F(AppStreamDbTest, RemoteNameThatIsNotUtf8GetsReplacementCharacters) {
    const fs::path sys = root("system");
    fx::write_gz(sys,
                 "bad\xff"
                 "name",
                 fx::collection({fx::component("a.b.C")}));
    EXPECT_EQ(ids_and_remotes(AppStreamDb::load({sys})), (Pairs{{"a.b.C", "bad\xef\xbf\xbdname"}}));
}

TEST_F(AppStreamDbTest, MissingEmptyOrUnreadableRootsGiveAnEmptyCatalogue) {
    const fs::path empty = root("empty");
    fs::create_directories(empty);
    const fs::path file_root = root("file");
    fx::write_file(file_root, "not a folder");
    const auto db = AppStreamDb::load({root("missing"), empty, file_root});
    EXPECT_TRUE(db.components().empty());
    EXPECT_EQ(db.find("anything"), nullptr);
    EXPECT_TRUE(AppStreamDb::load({}).components().empty());
    EXPECT_TRUE(AppStreamDb().components().empty());
}

TEST_F(AppStreamDbTest, CollectionThatCannotBeReadIsSkipped) {
    const fs::path sys = root("system");
    // "appstream.xml.gz" exists but is a folder: it is chosen, fails to read, and the plain file
    // beside it is not used.
    fs::create_directories(fx::active_dir(sys, "odd") / "appstream.xml.gz");
    fx::write_plain(sys, "odd", fx::collection({fx::component("a.b.C")}));
    fs::create_directories(fx::active_dir(sys, "odd2") / "appstream.xml");
    EXPECT_TRUE(AppStreamDb::load({sys}).components().empty());
}

TEST(AppStreamDbRoots, SystemFollowsFlatpakSystemDirAndUserFollowsHome) {
    vorel::test::TempEnv env;
    env.set("FLATPAK_SYSTEM_DIR", "/custom/system");
    env.set("HOME", "/home/someone");
    EXPECT_EQ(AppStreamDb::default_roots(),
              (std::vector<fs::path>{"/custom/system/appstream",
                                     "/home/someone/.local/share/flatpak/appstream"}));
    env.set("FLATPAK_SYSTEM_DIR", "");
    ::unsetenv("FLATPAK_SYSTEM_DIR");
    ::unsetenv("HOME");
    EXPECT_EQ(AppStreamDb::default_roots(), (std::vector<fs::path>{"/var/lib/flatpak/appstream"}));
}

// The process-wide catalogue: read from the default folders on first use, by exactly one of the
// threads that ask at once, and never again.
TEST(AppStreamDbStatic, LoadsOnceOnFirstUseFromTheDefaultFolders) {
    vorel::test::TempEnv env;
    const fs::path sys = fs::path(env.flatpak_system_dir().toStdString()) / "appstream";
    const fs::path user = fs::path(env.home().toStdString()) / ".local/share/flatpak/appstream";
    fx::write_gz(sys, "flathub", fx::collection({fx::component("org.system.App")}));
    fx::write_plain(user, "mine", fx::collection({fx::component("org.user.App")}));

    std::vector<const AppStreamDb*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &AppStreamDb::get_static(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::set<const AppStreamDb*>(seen.begin(), seen.end()).size(), 1u);
    const AppStreamDb& db = AppStreamDb::get_static();
    EXPECT_EQ(&db, seen[0]);
    ASSERT_EQ(db.components().size(), 2u);
    EXPECT_EQ(db.components()[0].component.id, "org.system.App");
    EXPECT_EQ(db.components()[0].remote, "flathub");
    EXPECT_EQ(db.components()[1].component.id, "org.user.App");

    fx::write_gz(sys, "flathub", fx::collection({}));
    EXPECT_EQ(AppStreamDb::get_static().components().size(), 2u) << "never reloaded";
}

TEST_F(AppStreamDbTest, RealCatalogueLoadsEveryComponent) {
    const std::optional<fs::path> found = vorel::test::corpus_file("solus-1.xml.gz");
    if (!found) {
        GTEST_SKIP() << "solus-1.xml.gz is not available";
    }
    const fs::path corpus = *found;
    const fs::path sys = root("system");
    fs::create_directories(fx::active_dir(sys, "solus"));
    fs::create_symlink(corpus, fx::active_dir(sys, "solus") / "appstream.xml.gz");
    const auto db = AppStreamDb::load({sys});
    ASSERT_EQ(db.components().size(), 734u);
    std::size_t applications = 0;
    for (const auto& c : db.components()) {
        EXPECT_FALSE(c.component.id.empty());
        EXPECT_EQ(c.remote, "solus");
        EXPECT_NE(db.find(c.component.id), nullptr);
        applications += c.component.is_application() ? 1 : 0;
        for (const auto& shot : c.component.screenshots) {
            for (const auto& image : shot.images) {
                EXPECT_EQ(image.url.rfind("http", 0), 0u) << image.url;
            }
        }
    }
    EXPECT_EQ(applications, 513u);

    const CatalogueComponent* gc = db.find("GameConqueror.desktop");
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc, &db.components()[0]);
    EXPECT_EQ(gc->component.name, "Game Conqueror");
    EXPECT_EQ(gc->component.summary, "Game hacking tool. GUI front-end for scanmem.");
    ASSERT_FALSE(gc->component.icons.empty());
    EXPECT_EQ(gc->component.icons[0], (Icon{IconKind::Cached, "GameConqueror.png"}));
    ASSERT_EQ(gc->component.screenshots.size(), 1u);
    EXPECT_EQ(gc->component.screenshots[0].images.size(), 5u);
    EXPECT_EQ(gc->component.screenshots[0].images[0].url,
              "https://raw.githubusercontent.com/scanmem/scanmem/master/gui/screenshot.png");
    EXPECT_EQ(gc->component.project_license, "GPL-3.0+");
    EXPECT_EQ(gc->component.categories, (std::vector<std::string>{"Development", "Utility"}));
}

}  // namespace
