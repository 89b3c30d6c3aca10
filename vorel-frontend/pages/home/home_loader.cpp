// The home page: Popular and Recently Added cards from the local catalogue, the nine category
// tiles, and the cards' installed badges from the daemon's list of installed packages.

#include "vorel-frontend/pages/home/home_loader.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <string>
#include <utility>
#include <vector>

#include "vorel-frontend/bus/daemon_lists.h"
#include "vorel-frontend/catalogue/catalogue_entry.h"
#include "vorel-frontend/common/blocking_pool.h"
#include "vorel-frontend/icons/category_icon.h"
#include "vorel-frontend/icons/package_icon_sources.h"
#include "vorel-frontend/icons/remote_icon.h"
#include "vorel-frontend/icons/ui_image.h"
#include "vorel-frontend/pages/home/home_categories.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/home/home_selection.h"
#include "vorel-frontend/pages/home/raw_card.h"
#include "vorel-frontend/pages/home/raw_category_data.h"

namespace vorel::frontend::packages {

namespace {

using catalogue::AppStreamEntry;

QCoro::Task<QSet<QString>> installed_ids(std::optional<VorelDaemonProxy> proxy) {
    QSet<QString> ids;
    auto asking = daemon_lists::list_installed(std::move(proxy));
    const std::vector<Package> installed = co_await std::move(asking);
    for (const Package& package : installed)
        ids.insert(QString::fromStdString(package.id));
    co_return ids;
}

// A card's icon from this machine, as a blocking job. "local:" names an icon that is on this
// machine; it is found through the application id, not through the name after the prefix.
// Anything else is a web address, downloaded after the page is shown (CardDownload).
std::optional<RawIcon> card_icon(const AppStreamEntry& entry) {
    if (!entry.icon || !entry.icon->starts_with("local:"))
        return std::nullopt;
    return icons::load_local_flatpak_icon(entry.id);
}

bool has_web_icon(const AppStreamEntry& entry) {
    return entry.icon && !entry.icon->starts_with("local:");
}

// A card whose icon is on the web: which row of which list, and where the icon is.
struct CardDownload {
    bool popular = true;
    std::size_t row = 0;
    QString id;
    QString url;
};

struct LoadedCards {
    std::vector<RawCard> cards;
    std::vector<CardDownload> downloads;
};

// One blocking job per entry, all at once; a job that fails drops its card.
QCoro::Task<LoadedCards> load_cards(std::vector<AppStreamEntry> entries, QSet<QString> installed,
                                    bool popular) {
    std::vector<QFuture<std::optional<RawIcon>>> jobs;
    jobs.reserve(entries.size());
    for (const AppStreamEntry& entry : entries)
        jobs.push_back(QtConcurrent::run(blocking_pool(), [entry] { return card_icon(entry); }));

    LoadedCards loaded;
    loaded.cards.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::optional<RawIcon> icon;
        try {
            icon = co_await jobs[i];
        } catch (...) {
            continue;
        }
        RawCard card;
        card.id = QString::fromStdString(entries[i].id);
        card.name = QString::fromStdString(entries[i].name);
        card.summary = QString::fromStdString(entries[i].summary);
        card.icon = std::move(icon);
        card.installed = installed.contains(card.id);
        if (has_web_icon(entries[i]))
            loaded.downloads.push_back(
                {popular, loaded.cards.size(), card.id, QString::fromStdString(*entries[i].icon)});
        loaded.cards.push_back(std::move(card));
    }
    co_return loaded;
}

// Downloads one card's icon and puts it on the card, when the card is still in its place.
QCoro::Task<> load_card_icon(CardDownload download, AppWindowWeak window) {
    std::optional<RawIcon> icon;
    try {
        auto loading = icons::load_icon(download.url);
        icon = co_await std::move(loading);
    } catch (...) {
        icon.reset();
    }
    if (!icon)
        co_return;
    WindowImage image = to_window_image(icon);
    // A named local, not the parameter itself, is moved into the capture (g++ 12 can destroy a
    // coroutine parameter moved into a lambda twice).
    CardDownload target = std::move(download);
    window.post([target = std::move(target), image = std::move(image)](AppWindow& w) {
        PageList<AppCardData>& list =
            target.popular ? w.page<HomePage>().popular_apps : w.page<HomePage>().recent_apps;
        std::optional<AppCardData> card = list.rows().row(target.row);
        if (!card || card->id != target.id)
            return;
        card->icon = image;
        list.set_row(target.row, std::move(*card));
    });
}

// The tiles one after another, each icon as a blocking job of its own.
QCoro::Task<std::vector<RawCategoryData>> load_categories() {
    std::vector<RawCategoryData> tiles;
    for (const HomeCategory& category : kHomeCategories) {
        RawCategoryData tile;
        tile.id = QString::fromUtf8(category.key);
        tile.name = QString::fromUtf8(category.label);
        try {
            const char* const name = category.icon_name;
            QFuture<icons::CategoryIconData> job = QtConcurrent::run(
                blocking_pool(), [name] { return icons::load_category_icon(std::string(name)); });
            icons::CategoryIconData data = co_await job;
            tile.icon = std::move(data.icon);
            tile.red = data.color.red;
            tile.green = data.color.green;
            tile.blue = data.color.blue;
        } catch (...) {
            // Keeps no icon and the neutral tile colour the record starts with.
        }
        tiles.push_back(std::move(tile));
    }
    co_return tiles;
}

template <class Raw, class Item>
SharedList<Item> to_list(const std::vector<Raw>& raw) {
    std::vector<Item> rows;
    rows.reserve(raw.size());
    for (const Raw& r : raw)
        rows.push_back(r.to_ui());
    return SharedList<Item>(std::move(rows));
}

SharedList<AppCardData> with_installed(const SharedList<AppCardData>& cards,
                                       const QSet<QString>& installed) {
    std::vector<AppCardData> rows;
    rows.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        std::optional<AppCardData> card = cards.row(i);
        if (!card)
            continue;
        card->installed = installed.contains(card->id);
        rows.push_back(std::move(*card));
    }
    return SharedList<AppCardData>(std::move(rows));
}

}  // namespace

QCoro::Task<> load_home(std::optional<VorelDaemonProxy> proxy, AppWindowWeak window) {
    // The first reading parses every catalogue file: never on the user-interface thread.
    const catalogue::AppStreamDb* catalogue = nullptr;
    try {
        QFuture<const catalogue::AppStreamDb*> reading = QtConcurrent::run(
            blocking_pool(), [] { return &catalogue::AppStreamDb::get_static(); });
        catalogue = co_await reading;
    } catch (...) {
        co_return;  // the home page keeps its loading state
    }
    HomeSelection selection = select_home_entries(*catalogue);

    auto asking = installed_ids(std::move(proxy));
    const QSet<QString> installed = co_await std::move(asking);
    auto popular_loading = load_cards(std::move(selection.popular), installed, true);
    LoadedCards popular = co_await std::move(popular_loading);
    auto recent_loading = load_cards(std::move(selection.recent), installed, false);
    LoadedCards recent = co_await std::move(recent_loading);
    auto categories_loading = load_categories();
    std::vector<RawCategoryData> categories = co_await std::move(categories_loading);

    // The page shows now, with the icons this machine has; the ones on the web follow as they
    // come (Popular's first), or not at all: no page waits for a web server.
    std::vector<CardDownload> downloads = std::move(popular.downloads);
    downloads.insert(downloads.end(), recent.downloads.begin(), recent.downloads.end());
    window.post([popular = std::move(popular.cards), recent = std::move(recent.cards),
                 categories = std::move(categories)](AppWindow& w) {
        w.page<HomePage>().popular_apps.set(to_list<RawCard, AppCardData>(popular));
        w.page<HomePage>().recent_apps.set(to_list<RawCard, AppCardData>(recent));
        w.page<HomePage>().categories.set(to_list<RawCategoryData, CategoryItem>(categories));
        w.page<HomePage>().loading = false;
    });
    for (CardDownload& download : downloads)
        load_card_icon(std::move(download), window);
}

QCoro::Task<> refresh_home_installed(std::optional<VorelDaemonProxy> proxy, AppWindowWeak window) {
    auto asking = installed_ids(std::move(proxy));
    const QSet<QString> installed = co_await std::move(asking);
    window.post([installed](AppWindow& w) {
        w.page<HomePage>().popular_apps.set(
            with_installed(w.page<HomePage>().popular_apps.rows(), installed));
        w.page<HomePage>().recent_apps.set(
            with_installed(w.page<HomePage>().recent_apps.rows(), installed));
    });
}

}  // namespace vorel::frontend::packages
