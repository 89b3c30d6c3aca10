// The package list loaders: search, category, installed list, updates and the quiet first check
// for updates. Each asks the daemon once and posts the rows at once; the icons follow into the
// rows as they are found.

#include "vorel-frontend/pages/list/list_loaders.h"

#include <memory>
#include <utility>
#include <vector>

#include "vorel-frontend/bus/daemon_lists.h"
#include "vorel-frontend/bus/daemon_presence.h"
#include "vorel-frontend/common/blocking_pool.h"
#include "vorel-frontend/icons/ui_image.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/list/dedup_by_preference.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/list/package_icons.h"
#include "vorel-frontend/pages/list/package_item.h"

namespace vorel::frontend::packages {

namespace {

// Rows are built on the main thread only, inside the posted closure. They show at once, each
// without its icon until that icon has been found.
SharedList<PackageItem> to_rows(const std::vector<Package>& packages) {
    std::vector<PackageItem> rows;
    rows.reserve(packages.size());
    for (const Package& package : packages)
        rows.push_back(to_package_item(package));
    return SharedList<PackageItem>(std::move(rows));
}

// The window list a loader fills.
using RowsOf = PageList<PackageItem>& (*)(AppWindow&);

PageList<PackageItem>& package_rows(AppWindow& w) {
    return w.page<ListPage>().package_rows;
}

PageList<PackageItem>& update_rows(AppWindow& w) {
    return w.page<DownloadsPage>().available_updates;
}

// Icons found but not yet in the window. Icons that arrive together go in with one refresh.
struct IconDelivery {
    RowsOf rows_of;
    std::vector<std::pair<QString, RawIcon>> found;
    bool posted = false;
};

// Gives each row without an icon the icon found for its package id. A row that is gone (the list
// was loaded again meanwhile) takes nothing; one of the same package in the newer list takes the
// same icon.
void put_icons(AppWindow& w, IconDelivery& delivery) {
    PageList<PackageItem>& list = delivery.rows_of(w);
    std::vector<PackageItem> rows = list.rows().rows();
    bool changed = false;
    for (const auto& [id, raw] : delivery.found) {
        const WindowImage image(raw.to_ui_image());
        for (PackageItem& row : rows) {
            if (row.id == id && row.icon.is_empty()) {
                row.icon = image;
                changed = true;
            }
        }
    }
    delivery.found.clear();
    if (changed)
        list.set(SharedList<PackageItem>(std::move(rows)));
}

// One package's icon into the rows once it has been found. Runs beside the others: a slow icon
// (a stalled download, a slow disk) holds back neither the list nor the other icons.
QCoro::Task<> deliver_icon(Package package, icons::IconPaths paths,
                           std::shared_ptr<IconDelivery> delivery, AppWindowWeak window) {
    const QString id = QString::fromStdString(package.id);
    auto lookup = load_package_icon(std::move(package), blocking_pool(), std::move(paths));
    std::optional<RawIcon> icon = co_await std::move(lookup);
    if (!icon)
        co_return;
    delivery->found.emplace_back(id, std::move(*icon));
    if (delivery->posted)
        co_return;
    delivery->posted = true;
    window.post([delivery](AppWindow& w) {
        delivery->posted = false;
        put_icons(w, *delivery);
    });
}

// Starts the icon lookups of rows that have just been posted; their refreshes come after it.
void deliver_icons(const std::vector<Package>& packages, RowsOf rows_of,
                   const AppWindowWeak& window) {
    if (packages.empty())
        return;
    const icons::IconPaths paths = icons::IconPaths::from_environment();
    auto delivery = std::make_shared<IconDelivery>();
    delivery->rows_of = rows_of;
    for (const Package& package : packages)
        deliver_icon(package, paths, delivery, window);
}

QString search_status(qsizetype n, const QString& query) {
    return QStringLiteral("Found ") + QString::number(n) + QStringLiteral(" result(s) for '") +
           query + QLatin1Char('\'');
}

QString category_status(qsizetype n, const QString& key) {
    return QStringLiteral("Category: ") + key + QStringLiteral(" (") + QString::number(n) +
           QStringLiteral(" apps)");
}

QString installed_status(qsizetype n) {
    return QString::number(n) + QStringLiteral(" application(s) installed");
}

QString updates_status(qsizetype n) {
    if (n == 0)
        return QStringLiteral("Everything is up to date.");
    return QString::number(n) + QStringLiteral(" update(s) available.");
}

// What a list that could not be had says, on the page and in the status bar: the daemon is not
// running (as the check for updates says), or the daemon's own error, or that its answer could not
// be read. Never an empty result: nothing was found out.
QString failure_reason(const daemon_lists::ListFailure& failure) {
    if (!failure.daemon_error.isEmpty())
        return failure.daemon_error;
    return QStringLiteral("the daemon's answer could not be read");
}

QString search_failure(const QString& query, const daemon_lists::ListFailure& failure) {
    if (!failure.reached)
        return daemon_not_running_text();
    return QStringLiteral("Search for '") + query + QStringLiteral("' failed: ") +
           failure_reason(failure);
}

QString category_failure(const QString& key, const daemon_lists::ListFailure& failure) {
    if (!failure.reached)
        return daemon_not_running_text();
    return QStringLiteral("Could not load the category ") + key + QStringLiteral(": ") +
           failure_reason(failure);
}

QString installed_failure(const daemon_lists::ListFailure& failure) {
    if (!failure.reached)
        return daemon_not_running_text();
    return QStringLiteral("Could not read the installed applications: ") + failure_reason(failure);
}

// The list page without rows, saying why. A category shows on the search page, as its results
// would have.
void post_failure(const AppWindowWeak& window, QString text, bool to_search_page) {
    window.post([text = std::move(text), to_search_page](AppWindow& w) {
        if (to_search_page)
            w.state().current_page = PageId::Search;
        w.page<ListPage>().package_rows.set(SharedList<PackageItem>());
        w.page<ListPage>().failure = text;
        w.state().status_text = text;
        w.page<ListPage>().loading = false;
    });
}

}  // namespace

QCoro::Task<> search_task(QString query, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy, Settings settings) {
    auto asking = daemon_lists::search_answer(std::move(proxy), query);
    const daemon_lists::ListAnswer answer = co_await std::move(asking);
    if (!answer) {
        post_failure(window, search_failure(query, answer.error()), false);
        co_return;
    }
    std::vector<Package> found = dedup_by_preference(answer.value(), settings);
    window.post([found, query](AppWindow& w) {
        w.page<ListPage>().package_rows.set(to_rows(found));
        w.page<ListPage>().failure = QString();
        w.state().status_text = search_status(static_cast<qsizetype>(found.size()), query);
        w.page<ListPage>().loading = false;
    });
    deliver_icons(found, package_rows, window);
}

QCoro::Task<> category_task(QString key, AppWindowWeak window,
                            std::optional<VorelDaemonProxy> proxy) {
    auto asking = daemon_lists::search_category_answer(std::move(proxy), key);
    const daemon_lists::ListAnswer answer = co_await std::move(asking);
    if (!answer) {
        post_failure(window, category_failure(key, answer.error()), true);
        co_return;
    }
    const std::vector<Package>& found = answer.value();
    window.post([found, key](AppWindow& w) {
        w.state().current_page = PageId::Search;
        w.page<ListPage>().package_rows.set(to_rows(found));
        w.page<ListPage>().failure = QString();
        w.state().status_text = category_status(static_cast<qsizetype>(found.size()), key);
        w.page<ListPage>().loading = false;
    });
    deliver_icons(found, package_rows, window);
}

QCoro::Task<> installed_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy) {
    auto asking = daemon_lists::list_installed_answer(std::move(proxy));
    const daemon_lists::ListAnswer answer = co_await std::move(asking);
    if (!answer) {
        post_failure(window, installed_failure(answer.error()), false);
        co_return;
    }
    const std::vector<Package>& found = answer.value();
    window.post([found](AppWindow& w) {
        w.page<ListPage>().package_rows.set(to_rows(found));
        w.page<ListPage>().failure = QString();
        w.state().status_text = installed_status(static_cast<qsizetype>(found.size()));
        w.page<ListPage>().loading = false;
    });
    deliver_icons(found, package_rows, window);
}

QCoro::Task<> updates_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy) {
    auto asking = daemon_lists::list_updates_if_reached(std::move(proxy));
    const std::optional<std::vector<Package>> answer = co_await std::move(asking);
    const std::vector<Package> found = answer.value_or(std::vector<Package>{});
    // Without an answer nothing is known about updates: saying "up to date" would be untrue.
    const QString status =
        answer ? updates_status(static_cast<qsizetype>(found.size())) : daemon_not_running_text();
    window.post([found, status](AppWindow& w) {
        w.page<DownloadsPage>().available_updates.set(to_rows(found));
        w.state().update_count = static_cast<int>(found.size());
        w.page<DownloadsPage>().checking_updates = false;
        w.state().status_text = status;
    });
    deliver_icons(found, update_rows, window);
}

QCoro::Task<> first_update_check(AppWindowWeak window, VorelDaemonProxy proxy) {
    auto asking = daemon_lists::list_updates(std::move(proxy));
    std::vector<Package> updates = co_await std::move(asking);
    // Nothing to report, for whatever reason: start-up's texts and counts stay as they are.
    if (updates.empty())
        co_return;
    window.post([updates](AppWindow& w) {
        w.page<DownloadsPage>().available_updates.set(to_rows(updates));
        w.state().update_count = static_cast<int>(updates.size());
    });
    deliver_icons(updates, update_rows, window);
}

}  // namespace vorel::frontend::packages
