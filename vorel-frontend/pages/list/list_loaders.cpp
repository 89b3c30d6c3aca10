// The package list loaders: search, category, installed list, updates and the quiet first check
// for updates. Each asks the daemon once, gives every package its icon, and posts one update.

#include "vorel-frontend/pages/list/list_loaders.h"

#include <utility>
#include <vector>

#include "vorel-frontend/bus/daemon_lists.h"
#include "vorel-frontend/common/blocking_pool.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/list/dedup_by_preference.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/list/package_icons.h"
#include "vorel-frontend/pages/list/raw_package.h"

namespace vorel::frontend::packages {

namespace {

// Rows are built on the main thread only, inside the posted closure.
SharedList<PackageItem> to_rows(const std::vector<RawPackage>& packages) {
    std::vector<PackageItem> rows;
    rows.reserve(packages.size());
    for (const RawPackage& package : packages)
        rows.push_back(package.to_ui());
    return SharedList<PackageItem>(std::move(rows));
}

QCoro::Task<std::vector<RawPackage>> with_icons(std::vector<Package> packages) {
    auto loading = load_package_icons(std::move(packages), blocking_pool());
    co_return co_await std::move(loading);
}

// The packages a question to the daemon answers, each with its icon.
QCoro::Task<std::vector<RawPackage>> answer_with_icons(QCoro::Task<std::vector<Package>> asking) {
    std::vector<Package> found = co_await std::move(asking);
    auto loading = with_icons(std::move(found));
    co_return co_await std::move(loading);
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

}  // namespace

QCoro::Task<> search_task(QString query, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy, Settings settings) {
    auto asking = daemon_lists::search(std::move(proxy), query);
    std::vector<Package> found = co_await std::move(asking);
    found = dedup_by_preference(std::move(found), settings);
    auto loading = with_icons(std::move(found));
    std::vector<RawPackage> rows = co_await std::move(loading);
    window.post([rows = std::move(rows), query](AppWindow& w) {
        w.page<ListPage>().package_rows.set(to_rows(rows));
        w.state().status_text = search_status(static_cast<qsizetype>(rows.size()), query);
        w.page<ListPage>().loading = false;
    });
}

QCoro::Task<> category_task(QString key, AppWindowWeak window,
                            std::optional<VorelDaemonProxy> proxy) {
    auto loading = answer_with_icons(daemon_lists::search_category(std::move(proxy), key));
    std::vector<RawPackage> rows = co_await std::move(loading);
    window.post([rows = std::move(rows), key](AppWindow& w) {
        w.state().current_page = PageId::Search;
        w.page<ListPage>().package_rows.set(to_rows(rows));
        w.state().status_text = category_status(static_cast<qsizetype>(rows.size()), key);
        w.page<ListPage>().loading = false;
    });
}

QCoro::Task<> installed_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy) {
    auto loading = answer_with_icons(daemon_lists::list_installed(std::move(proxy)));
    std::vector<RawPackage> rows = co_await std::move(loading);
    window.post([rows = std::move(rows)](AppWindow& w) {
        w.page<ListPage>().package_rows.set(to_rows(rows));
        w.state().status_text = installed_status(static_cast<qsizetype>(rows.size()));
        w.page<ListPage>().loading = false;
    });
}

QCoro::Task<> updates_task(AppWindowWeak window, std::optional<VorelDaemonProxy> proxy) {
    auto loading = answer_with_icons(daemon_lists::list_updates(std::move(proxy)));
    std::vector<RawPackage> rows = co_await std::move(loading);
    window.post([rows = std::move(rows)](AppWindow& w) {
        const auto n = static_cast<qsizetype>(rows.size());
        w.page<DownloadsPage>().available_updates.set(to_rows(rows));
        w.state().update_count = static_cast<int>(n);
        w.page<DownloadsPage>().checking_updates = false;
        w.state().status_text = updates_status(n);
    });
}

QCoro::Task<> first_update_check(AppWindowWeak window, VorelDaemonProxy proxy) {
    auto asking = daemon_lists::list_updates(std::move(proxy));
    std::vector<Package> updates = co_await std::move(asking);
    // Nothing to report, for whatever reason: start-up's texts and counts stay as they are.
    if (updates.empty())
        co_return;
    auto loading = with_icons(std::move(updates));
    std::vector<RawPackage> rows = co_await std::move(loading);
    window.post([rows = std::move(rows)](AppWindow& w) {
        w.page<DownloadsPage>().available_updates.set(to_rows(rows));
        w.state().update_count = static_cast<int>(rows.size());
    });
}

}  // namespace vorel::frontend::packages
