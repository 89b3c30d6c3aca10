// The package list loaders: search, category, installed list, updates and the quiet first check
// for updates. Each asks the daemon once and posts the rows at once; each icon follows into its
// row when it is found, or not at all, and the downloads stop with the list (list_downloads.h).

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
#include "vorel-frontend/pages/list/list_downloads.h"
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

// The window list a loader fills, and how the downloads of its icons begin (list_downloads.h).
struct ListKind {
    PageList<PackageItem>& (*rows_of)(AppWindow&);
    DownloadScope (*begin_downloads)(AppWindow&);
};

PageList<PackageItem>& package_rows(AppWindow& w) {
    return w.page<ListPage>().package_rows;
}

PageList<PackageItem>& update_rows(AppWindow& w) {
    return w.page<DownloadsPage>().available_updates;
}

DownloadScope begin_updates(AppWindow&) {
    return begin_update_downloads();
}

const ListKind kPackageRows{package_rows, begin_list_downloads};
const ListKind kUpdateRows{update_rows, begin_updates};

// An icon found for the row at `index`.
struct FoundIcon {
    std::size_t index = 0;
    QString id;
    RawIcon icon;
};

// Icons found but not yet in the window, for the rows of one list. Icons that arrive together go
// in with one copy of the list.
struct IconDelivery {
    ListKind kind;
    DownloadScope scope;
    std::vector<FoundIcon> found;
    bool posted = false;
};

// Puts each icon found into its own row, so that only that row changes and the view keeps its
// other rows and its place. A row that is gone or holds another package (the list was loaded
// again meanwhile) takes nothing. A download whose scope was cancelled brings no icon; a file
// lookup still does, as the rows it was made for may still be shown.
void put_icons(AppWindow& w, IconDelivery& delivery) {
    std::vector<FoundIcon> found = std::move(delivery.found);
    delivery.found.clear();
    PageList<PackageItem>& list = delivery.kind.rows_of(w);
    std::vector<std::pair<std::size_t, PackageItem>> changes;
    for (FoundIcon& icon : found) {
        std::optional<PackageItem> row = list.rows().row(icon.index);
        if (!row || row->id != icon.id || !row->icon.is_empty())
            continue;
        row->icon = WindowImage(icon.icon.to_ui_image());
        changes.emplace_back(icon.index, std::move(*row));
    }
    list.set_rows(std::move(changes));
}

// One package's icon into its row once it has been found. Runs beside the others: a slow icon
// (a stalled download, a slow disk) holds back neither the list nor the other icons.
QCoro::Task<> deliver_icon(Package package, std::size_t index, icons::IconPaths paths,
                           std::shared_ptr<IconDelivery> delivery, AppWindowWeak window) {
    const QString id = QString::fromStdString(package.id);
    auto lookup =
        load_package_icon(std::move(package), blocking_pool(), std::move(paths), delivery->scope);
    std::optional<RawIcon> icon = co_await std::move(lookup);
    if (!icon)
        co_return;
    delivery->found.push_back({index, id, std::move(*icon)});
    if (delivery->posted)
        co_return;
    delivery->posted = true;
    window.post([delivery](AppWindow& w) {
        delivery->posted = false;
        put_icons(w, *delivery);
    });
}

// Shows `packages` as the rows of `kind`'s list and starts their icon lookups; the downloads of
// the rows they replace stop. Main thread, inside a posted closure.
void show_rows(AppWindow& w, const std::vector<Package>& packages, const ListKind& kind) {
    kind.rows_of(w).set(to_rows(packages));
    auto delivery = std::make_shared<IconDelivery>();
    delivery->kind = kind;
    delivery->scope = kind.begin_downloads(w);
    if (packages.empty())
        return;
    const icons::IconPaths paths = icons::IconPaths::from_environment();
    const AppWindowWeak window = w.as_weak();
    for (std::size_t i = 0; i < packages.size(); ++i)
        deliver_icon(packages[i], i, paths, delivery, window);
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
// running (as the check for updates says), or `what` failed with the daemon's own error, or with
// its answer unreadable. Never an empty result: nothing was found out.
QString failure_text(const QString& what, const daemon_lists::ListFailure& failure) {
    if (!failure.reached)
        return daemon_not_running_text();
    if (!failure.daemon_error.isEmpty())
        return what + failure.daemon_error;
    return what + QStringLiteral("the daemon's answer could not be read");
}

// The list page without rows, saying why `what` failed. A category shows on the search page, as
// its results would have.
void post_failure(const AppWindowWeak& window, const QString& what,
                  const daemon_lists::ListFailure& failure, bool to_search_page) {
    window.post([text = failure_text(what, failure), to_search_page](AppWindow& w) {
        if (to_search_page)
            w.state().current_page = PageId::Search;
        show_rows(w, {}, kPackageRows);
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
        post_failure(window, QStringLiteral("Search for '") + query + QStringLiteral("' failed: "),
                     answer.error(), false);
        co_return;
    }
    std::vector<Package> found = dedup_by_preference(answer.value(), settings);
    window.post([found, query](AppWindow& w) {
        show_rows(w, found, kPackageRows);
        w.page<ListPage>().failure = QString();
        w.state().status_text = search_status(static_cast<qsizetype>(found.size()), query);
        w.page<ListPage>().loading = false;
    });
}

QCoro::Task<> category_task(QString key, AppWindowWeak window,
                            std::optional<VorelDaemonProxy> proxy) {
    auto asking = daemon_lists::search_category_answer(std::move(proxy), key);
    const daemon_lists::ListAnswer answer = co_await std::move(asking);
    if (!answer) {
        post_failure(window,
                     QStringLiteral("Could not load the category ") + key + QStringLiteral(": "),
                     answer.error(), true);
        co_return;
    }
    const std::vector<Package>& found = answer.value();
    window.post([found, key](AppWindow& w) {
        w.state().current_page = PageId::Search;
        show_rows(w, found, kPackageRows);
        w.page<ListPage>().failure = QString();
        w.state().status_text = category_status(static_cast<qsizetype>(found.size()), key);
        w.page<ListPage>().loading = false;
    });
}

QCoro::Task<> installed_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy) {
    auto asking = daemon_lists::list_installed_answer(std::move(proxy));
    const daemon_lists::ListAnswer answer = co_await std::move(asking);
    if (!answer) {
        post_failure(window, QStringLiteral("Could not read the installed applications: "),
                     answer.error(), false);
        co_return;
    }
    const std::vector<Package>& found = answer.value();
    window.post([found](AppWindow& w) {
        show_rows(w, found, kPackageRows);
        w.page<ListPage>().failure = QString();
        w.state().status_text = installed_status(static_cast<qsizetype>(found.size()));
        w.page<ListPage>().loading = false;
    });
}

QCoro::Task<> updates_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy) {
    auto asking = daemon_lists::list_updates_if_reached(std::move(proxy));
    const std::optional<std::vector<Package>> answer = co_await std::move(asking);
    const std::vector<Package> found = answer.value_or(std::vector<Package>{});
    // Without an answer nothing is known about updates: saying "up to date" would be untrue.
    const QString status =
        answer ? updates_status(static_cast<qsizetype>(found.size())) : daemon_not_running_text();
    window.post([found, status](AppWindow& w) {
        show_rows(w, found, kUpdateRows);
        w.state().update_count = static_cast<int>(found.size());
        w.page<DownloadsPage>().checking_updates = false;
        w.state().status_text = status;
    });
}

QCoro::Task<> first_update_check(AppWindowWeak window, VorelDaemonProxy proxy) {
    auto asking = daemon_lists::list_updates(std::move(proxy));
    std::vector<Package> updates = co_await std::move(asking);
    // Nothing to report, for whatever reason: start-up's texts and counts stay as they are.
    if (updates.empty())
        co_return;
    window.post([updates](AppWindow& w) {
        show_rows(w, updates, kUpdateRows);
        w.state().update_count = static_cast<int>(updates.size());
    });
}

}  // namespace vorel::frontend::packages
