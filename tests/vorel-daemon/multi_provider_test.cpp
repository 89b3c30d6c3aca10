// The dispatcher: routing by package id, the fixed concatenation orders, the package cache with
// its freshness and invalidation, search, and the operations with progress.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <chrono>

#include "tests/vorel-daemon/fake_source.h"
#include "vorel-daemon/providers/multi_provider.h"

namespace vorel::test {
namespace {

using daemon::providers::MultiProvider;
using daemon::providers::ProgressReceiver;
using namespace std::chrono_literals;

Package pkg(std::string id, std::string name, std::string description = "") {
    Package p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.description = std::move(description);
    return p;
}

std::vector<std::string> ids(const std::vector<Package>& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p.id);
    return out;
}

class MultiProviderTest : public ::testing::Test {
protected:
    MultiProviderTest()
        : log(std::make_shared<std::vector<std::string>>()),
          flatpak(std::make_shared<FakeSource>("flatpak", log)),
          distrobox(std::make_shared<FakeSource>("distrobox", log)),
          lutris(std::make_shared<FakeSource>("lutris", log)),
          appimage(std::make_shared<FakeSource>("appimage", log)),
          dispatcher(MultiProvider::Sources{flatpak, distrobox, lutris, appimage},
                     [this] { return now; }) {}

    // The sources that received `operation`, in call order.
    std::vector<std::string> callers(const std::string& operation) {
        std::vector<std::string> out;
        for (const auto& line : *log) {
            auto space = line.find(' ');
            auto rest = line.substr(space + 1);
            if (rest.starts_with(operation + ' '))
                out.push_back(line.substr(0, space));
        }
        return out;
    }
    int fetches() { return static_cast<int>(callers("fetch_all").size()); }

    std::shared_ptr<std::vector<std::string>> log;
    std::shared_ptr<FakeSource> flatpak, distrobox, lutris, appimage;
    std::chrono::steady_clock::time_point now{};
    MultiProvider dispatcher;
};

TEST_F(MultiProviderTest, EachIdFormGoesToItsSourceUnchanged) {
    struct Case {
        const char* id;
        const char* one_package;  // get_app_info, run, remove, install
        const char* update;
    };
    const Case cases[] = {
        {"appimage:Tool", "appimage", "appimage"},
        {"/home/u/App.APPIMAGE", "appimage", "appimage"},
        {"lutris:game.AppImage", "appimage", "appimage"},
        {"lutris:some-game", "lutris", "distrobox"},
        {"org.example.App", "flatpak", "flatpak"},
        {"Distrobox:x.y.z", "flatpak", "flatpak"},
        {"APPIMAGE:foo", "distrobox", "distrobox"},
        {"/home/u/tool.deb", "distrobox", "distrobox"},
        {"distrobox:vorel-debian:htop:deb", "distrobox", "distrobox"},
        {"org.example", "distrobox", "distrobox"},
        {"", "distrobox", "distrobox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        log->clear();
        (void)QCoro::waitFor(dispatcher.get_app_info(c.id));
        (void)QCoro::waitFor(dispatcher.run(c.id));
        (void)QCoro::waitFor(dispatcher.remove(c.id));
        (void)QCoro::waitFor(dispatcher.install_with_progress(c.id, {}));
        (void)QCoro::waitFor(dispatcher.update_with_progress(c.id, {}));
        const std::string one = c.one_package;
        // Every source answers the same long operations.
        const std::string install_op = "install_with_progress";
        const std::string update_op = "update_with_progress";
        EXPECT_EQ(*log, (std::vector<std::string>{
                            one + " get_app_info " + c.id, one + " run " + c.id,
                            one + " remove " + c.id, one + " " + install_op + " " + c.id,
                            std::string(c.update) + " " + update_op + " " + c.id}));
    }
    log->clear();
    (void)QCoro::waitFor(dispatcher.install_flatpakref_with_progress("https://x/y.flatpakref", {}));
    EXPECT_EQ(*log, (std::vector<std::string>{
                        "flatpak install_flatpakref_with_progress https://x/y.flatpakref"}));
}

TEST_F(MultiProviderTest, ListsConcatenateInFixedOrdersAndDropFailingSources) {
    flatpak->catalogue = std::vector{pkg("org.f.App", "F")};
    distrobox->catalogue = std::vector{pkg("distrobox:d", "D")};
    lutris->catalogue = VorelError::provider_error("down");
    appimage->catalogue = std::vector{pkg("appimage:A", "A"), pkg("appimage:B", "B")};
    flatpak->installed = std::vector{pkg("org.f.App", "F")};
    distrobox->installed = std::vector{pkg("distrobox:d", "D")};
    lutris->installed = VorelError::provider_error("down");
    appimage->installed = std::vector{pkg("appimage:A", "A")};
    flatpak->updates = std::vector{pkg("org.f.App", "F")};
    distrobox->updates = VorelError::provider_error("down");
    lutris->updates = std::vector{pkg("lutris:never", "never")};
    appimage->updates = std::vector{pkg("appimage:A", "A")};

    using V = std::vector<std::string>;
    auto all = QCoro::waitFor(dispatcher.fetch_and_store());
    EXPECT_EQ(ids(all), (V{"org.f.App", "distrobox:d", "appimage:A", "appimage:B"}));
    auto installed = QCoro::waitFor(dispatcher.list_installed());
    ASSERT_TRUE(installed.ok());
    EXPECT_EQ(ids(installed.value()), (V{"distrobox:d", "org.f.App", "appimage:A"}));
    auto updates = QCoro::waitFor(dispatcher.list_updates());
    ASSERT_TRUE(updates.ok());
    EXPECT_EQ(ids(updates.value()), (V{"org.f.App", "appimage:A"}));
    EXPECT_TRUE(callers("list_updates") == (V{"distrobox", "flatpak", "appimage"}));

    // Every source failing is still a success, with nothing in it.
    for (auto* s : {flatpak.get(), distrobox.get(), appimage.get()})
        s->installed = VorelError::provider_error("down");
    auto none = QCoro::waitFor(dispatcher.list_installed());
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none.value().empty());
}

TEST_F(MultiProviderTest, TheCacheServesFor899SecondsAndFetchesAgainAt900) {
    flatpak->catalogue = std::vector{pkg("org.f.App", "F")};
    QCoro::waitFor(dispatcher.refresh_cache());
    EXPECT_EQ(fetches(), 4);
    const auto filled = now;
    now = filled + 899s + 999ms;  // 899 whole seconds
    auto hit = QCoro::waitFor(dispatcher.search(""));
    EXPECT_EQ(fetches(), 4);
    EXPECT_EQ(ids(hit.value()), (std::vector<std::string>{"org.f.App"}));

    now = filled + 900s;
    flatpak->catalogue = std::vector{pkg("org.g.App", "G")};
    auto miss = QCoro::waitFor(dispatcher.search(""));
    EXPECT_EQ(fetches(), 8);
    EXPECT_EQ(ids(miss.value()), (std::vector<std::string>{"org.g.App"}));
    // The fresh list is dated when the fetch ended, and served from then on.
    now = filled + 900s + 899s;
    (void)QCoro::waitFor(dispatcher.search(""));
    EXPECT_EQ(fetches(), 8);
}

TEST_F(MultiProviderTest, AFillStartedBeforeAnInvalidationNeverStoresItsList) {
    flatpak->catalogue = std::vector{pkg("org.old.App", "Old")};
    flatpak->fetch_gate = std::make_shared<daemon::AsyncEvent>();
    auto gate = flatpak->fetch_gate;

    // A search finds the cache empty and starts a fill, which waits at the gate...
    auto search = dispatcher.search("");
    EXPECT_FALSE(search.isReady());
    // ...meanwhile an install succeeds and empties the cache...
    flatpak->catalogue = std::vector{pkg("org.new.App", "New")};
    dispatcher.invalidate_package_cache();
    gate->set();
    // ...so the old list answers that one search but is not kept.
    auto old_result = QCoro::waitFor(std::move(search));
    EXPECT_EQ(ids(old_result.value()), (std::vector<std::string>{"org.old.App"}));
    EXPECT_FALSE(dispatcher.has_cached_packages());

    flatpak->fetch_gate.reset();
    auto fresh = QCoro::waitFor(dispatcher.search(""));
    EXPECT_EQ(ids(fresh.value()), (std::vector<std::string>{"org.new.App"}));
    EXPECT_TRUE(dispatcher.has_cached_packages());
    const int before = fetches();
    (void)QCoro::waitFor(dispatcher.search(""));
    EXPECT_EQ(fetches(), before);
}

TEST_F(MultiProviderTest, AChangeASourceReportsEmptiesTheCache) {
    appimage->catalogue = std::vector{pkg("appimage:Old", "Old")};
    QCoro::waitFor(dispatcher.refresh_cache());
    // An AppImage dropped into the folder: no transaction tells the dispatcher.
    appimage->catalogue = std::vector{pkg("appimage:Old", "Old"), pkg("appimage:New", "New")};
    appimage->report_change();
    EXPECT_FALSE(dispatcher.has_cached_packages());
    EXPECT_EQ(ids(QCoro::waitFor(dispatcher.search("new")).value()),
              (std::vector<std::string>{"appimage:New"}));

    // A source outlives its dispatcher (the folder watch holds the AppImage source): its later
    // reports reach nothing.
    auto source = std::make_shared<FakeSource>("appimage", log);
    {
        MultiProvider short_lived(
            MultiProvider::Sources{std::make_shared<FakeSource>("flatpak", log),
                                   std::make_shared<FakeSource>("distrobox", log),
                                   std::make_shared<FakeSource>("lutris", log), source});
    }
    source->report_change();
}

TEST_F(MultiProviderTest, TwoSearchesOnAnEmptyCacheBothFetch) {
    flatpak->fetch_gate = std::make_shared<daemon::AsyncEvent>();
    auto gate = flatpak->fetch_gate;
    auto first = dispatcher.search("a");
    auto second = dispatcher.search("b");
    gate->set();
    (void)QCoro::waitFor(std::move(first));
    (void)QCoro::waitFor(std::move(second));
    EXPECT_EQ(callers("fetch_all"),
              (std::vector<std::string>{"flatpak", "distrobox", "lutris", "appimage", "flatpak",
                                        "distrobox", "lutris", "appimage"}));
}

TEST_F(MultiProviderTest, SearchMatchesNameIdOrDescriptionIgnoringCase) {
    flatpak->catalogue = std::vector{pkg("org.gimp.GIMP", "GNU Image Manipulation Program"),
                                     pkg("org.x.Editor", "Ëditor", "Edits TEXT")};
    distrobox->catalogue = std::vector{pkg("distrobox:c:gimp:deb", "gimp")};
    appimage->catalogue = std::vector{pkg("appimage:Tool", "Tool", "image tool")};
    QCoro::waitFor(dispatcher.refresh_cache());
    using V = std::vector<std::string>;
    struct Case {
        const char* query;
        V found;
    };
    const Case cases[] = {
        {"GIMP", {"org.gimp.GIMP", "distrobox:c:gimp:deb"}},
        {"image", {"org.gimp.GIMP", "appimage:Tool"}},
        {"org.x", {"org.x.Editor"}},
        {"text", {"org.x.Editor"}},
        {"ËDITOR", {"org.x.Editor"}},
        {"nothing like it", {}},
        {" gimp", {}},  // no trimming
        {"", {"org.gimp.GIMP", "org.x.Editor", "distrobox:c:gimp:deb", "appimage:Tool"}},
    };
    for (const auto& c : cases) {
        auto found = QCoro::waitFor(dispatcher.search(c.query));
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(ids(found.value()), c.found) << c.query;
    }
    EXPECT_TRUE(callers("search").empty());  // no source's own search is ever asked
}

TEST_F(MultiProviderTest, CategorySearchAsksOnlyTheFlatpakSource) {
    flatpak->category = std::vector{pkg("org.office.App", "Office")};
    auto found = QCoro::waitFor(dispatcher.search_category("office"));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(ids(found.value()), (std::vector<std::string>{"org.office.App"}));
    EXPECT_EQ(*log, (std::vector<std::string>{"flatpak search_category office"}));
    flatpak->category = VorelError::provider_error("no catalogue");
    auto failed = QCoro::waitFor(dispatcher.search_category("Office"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().to_string(), "Provider error: no catalogue");
}

// Collects what a progress channel delivers on the main thread.
struct Channel {
    std::vector<int> values;
    bool closed = false;
    std::unique_ptr<ProgressReceiver> receiver = std::make_unique<ProgressReceiver>(
        QCoreApplication::instance(), [this](std::uint8_t v) { values.push_back(v); },
        [this] { closed = true; });
    void wait_closed() {
        while (!closed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

TEST_F(MultiProviderTest, ProgressOperationsSendWhatEachBranchPromises) {
    appimage->outcome = VorelError::provider_error("Not an AppImage path: x");
    flatpak->percentages = {3, 60, 99};
    {
        Channel ch;
        auto result = QCoro::waitFor(
            dispatcher.install_with_progress("/home/u/Tool.AppImage", ch.receiver->sender()));
        ch.wait_closed();
        EXPECT_EQ(ch.values, (std::vector<int>{10, 100}));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().to_string(), "Provider error: Not an AppImage path: x");
    }
    {
        Channel ch;
        auto result =
            QCoro::waitFor(dispatcher.update_with_progress("org.f.App", ch.receiver->sender()));
        ch.wait_closed();
        EXPECT_EQ(ch.values, (std::vector<int>{3, 60, 99}));
        EXPECT_TRUE(result.ok());
    }
    for (const char* id : {"lutris:some-game", "/home/u/tool.rpm"}) {
        Channel ch;
        auto result = QCoro::waitFor(dispatcher.install_with_progress(id, ch.receiver->sender()));
        ch.wait_closed();
        EXPECT_TRUE(ch.values.empty()) << id;
        EXPECT_TRUE(result.ok()) << id;
    }
    {
        // A receiver gone before the operation ends changes nothing for the operation.
        Channel ch;
        auto task = dispatcher.install_with_progress("org.f.App", ch.receiver->sender());
        ch.receiver.reset();
        EXPECT_TRUE(QCoro::waitFor(std::move(task)).ok());
    }
}

TEST_F(MultiProviderTest, AFlatpakWorkerThatDiesBecomesAnError) {
    flatpak->throws = true;
    auto installed = QCoro::waitFor(dispatcher.install_with_progress("org.f.App", {}));
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().kind(), VorelError::Kind::TransactionFailed);
    EXPECT_EQ(installed.error().payload(), "worker died");
    auto info = QCoro::waitFor(dispatcher.get_app_info("org.f.App"));
    ASSERT_FALSE(info.ok());
    EXPECT_EQ(info.error().kind(), VorelError::Kind::ProviderError);
}

TEST(MultiProviderSourcesTest, TheDaemonsDispatcherRefusesWhatItsSourcesRefuse) {
    MultiProvider dispatcher{daemon::providers::DistroboxProvider{},
                             daemon::providers::LutrisProvider{},
                             daemon::providers::AppImageProvider{}};
    auto update = QCoro::waitFor(dispatcher.update_with_progress("lutris:some-game", {}));
    ASSERT_FALSE(update.ok());
    EXPECT_EQ(update.error().to_string(),
              "Provider error: Updates are managed through distrobox directly");
    auto run = QCoro::waitFor(dispatcher.run("distrobox:vorel-debian:htop:deb"));
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().to_string(),
              "Provider error: Running distrobox applications is not supported. Use "
              "distrobox-enter directly.");
    auto all = QCoro::waitFor(dispatcher.fetch_and_store());
    EXPECT_TRUE(all.empty());
}

}  // namespace
}  // namespace vorel::test
