// The detail page: the catalogue entry, the daemon's packages of every source that match the
// requested id, the verified badge, the icon, and then the screenshots.

#include "vorel-frontend/pages/detail/detail_loader.h"

#include <qcoro/qcorofuture.h>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vorel-frontend/bus/daemon_lists.h"
#include "vorel-frontend/catalogue/catalogue_entry.h"
#include "vorel-frontend/common/blocking_pool.h"
#include "vorel-frontend/icons/package_icon_sources.h"
#include "vorel-frontend/icons/remote_icon.h"
#include "vorel-frontend/icons/ui_image.h"
#include "vorel-frontend/pages/detail/detail_assembly.h"
#include "vorel-frontend/pages/detail/detail_busy.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/detail/detail_requests.h"
#include "vorel-frontend/pages/detail/flathub_verification.h"
#include "vorel-frontend/pages/detail/screenshots.h"

namespace vorel::frontend::packages {

namespace {

using catalogue::AppStreamEntry;

// A blocking icon lookup on the pool; one that throws counts as no icon.
QCoro::Task<std::optional<RawIcon>> icon_job(std::function<std::optional<RawIcon>()> fn) {
    try {
        QFuture<std::optional<RawIcon>> job = QtConcurrent::run(blocking_pool(), std::move(fn));
        co_return co_await job;
    } catch (...) {
        co_return std::nullopt;
    }
}

// The page's icon as far as this machine has it, and the web addresses that may still give a
// better one, in the order of preference. The local lookups are awaited (they are quick); the
// downloads are left to the page's follow-up, so that no page waits for a web server.
struct DetailIcon {
    std::optional<RawIcon> local;
    std::vector<QString> downloads;
};

QCoro::Task<DetailIcon> detail_icon(AppDetailData data, detail::Matches matches,
                                    std::optional<AppStreamEntry> entry) {
    DetailIcon icon;
    // Each lookup is made in its own statement and only then awaited: no temporary of the call
    // lives across the suspension.
    std::optional<QCoro::Task<std::optional<RawIcon>>> lookup;
    if (!data.flatpak_id.isEmpty()) {
        std::function<std::optional<RawIcon>()> fn = [id = data.flatpak_id.toStdString()] {
            return icons::load_local_flatpak_icon(id);
        };
        lookup = icon_job(std::move(fn));
    } else if (!data.lutris_id.isEmpty()) {
        if (matches.lutris && matches.lutris->icon_url)
            icon.downloads.push_back(QString::fromStdString(*matches.lutris->icon_url));
    } else if (!data.native_id.isEmpty()) {
        std::function<std::optional<RawIcon>()> fn = [name = matches.native ? matches.native->name
                                                                            : std::string()] {
            return icons::load_native_package_icon(name);
        };
        lookup = icon_job(std::move(fn));
    }
    if (lookup)
        icon.local = co_await std::move(*lookup);
    if (icon.local || !entry || !entry->icon)
        co_return icon;

    // The catalogue's icon stands in for the game's own until that arrives, if ever.
    if (entry->icon->starts_with("local:")) {
        std::function<std::optional<RawIcon>()> fn = [id = entry->id] {
            return icons::load_local_flatpak_icon(id);
        };
        auto fallback = icon_job(std::move(fn));
        icon.local = co_await std::move(fallback);
    } else {
        icon.downloads.push_back(QString::fromStdString(*entry->icon));
    }
    co_return icon;
}

// Changes the shown record when `request` still owns the page.
void post_change(const AppWindowWeak& window, std::uint64_t request,
                 std::function<void(AppDetailData&)> change) {
    window.post([request, change = std::move(change)](AppWindow& w) {
        if (!detail::is_current(request))
            return;
        AppDetailData data = w.page<DetailPage>().detail.value();
        change(data);
        w.page<DetailPage>().detail = std::move(data);
    });
}

QCoro::Task<> follow_verification(QString app_id, AppWindowWeak window,
                                  detail::DetailRequest request) {
    auto asking = detail::check_flathub_verification(std::move(app_id), request.downloads);
    bool verified = false;
    try {
        verified = co_await std::move(asking);
    } catch (...) {
        verified = false;
    }
    if (verified && !request.downloads.cancelled())
        post_change(window, request.number, [](AppDetailData& d) { d.verified = true; });
}

QCoro::Task<> follow_icon(std::vector<QString> urls, AppWindowWeak window,
                          detail::DetailRequest request) {
    for (QString& url : urls) {
        std::optional<RawIcon> icon;
        try {
            auto download = icons::load_icon(std::move(url), request.downloads);
            icon = co_await std::move(download);
        } catch (...) {
            icon.reset();
        }
        if (request.downloads.cancelled())
            co_return;
        if (icon) {
            WindowImage image = to_window_image(icon);
            post_change(window, request.number,
                        [image = std::move(image)](AppDetailData& d) { d.icon = image; });
            co_return;
        }
    }
}

}  // namespace

QCoro::Task<> load_detail(QString package_id, SharedTransactions tracked, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy) {
    AppWindow* shown = window.upgrade();
    const detail::DetailRequest request = detail::begin_request(shown ? &shown->state() : nullptr);

    // The catalogue is read on first use, which may be now: off the user-interface thread.
    std::optional<AppStreamEntry> entry;
    try {
        const std::string id = package_id.toStdString();
        QFuture<std::optional<AppStreamEntry>> lookup = QtConcurrent::run(blocking_pool(), [id] {
            return catalogue::find_by_id(catalogue::AppStreamDb::get_static(), id);
        });
        entry = co_await lookup;
    } catch (...) {
        entry.reset();
    }
    const QString term = detail::search_term(package_id, entry);

    // Both questions go out before either answer is awaited.
    QCoro::Task<std::vector<Package>> searching = daemon_lists::search(proxy, term);
    QCoro::Task<std::vector<Package>> listing = daemon_lists::list_installed(proxy);
    std::vector<Package> candidates = co_await std::move(searching);
    const std::vector<Package> installed = co_await std::move(listing);
    candidates.insert(candidates.end(), installed.begin(), installed.end());

    const detail::Matches matches = detail::match_packages(candidates, package_id, term);
    detail::DetailPlan plan = detail::assemble_detail(package_id, entry, term, matches, installed);

    // The page shows now; the verified mark, an icon from the web and the screenshots follow
    // when they come, or not at all.
    const detail::Verification verification = detail::verification_for(matches);
    plan.data.verified = verification == detail::Verification::Trusted;

    auto icon_loading = detail_icon(plan.data, matches, entry);
    DetailIcon icon = co_await std::move(icon_loading);

    if (!detail::is_current(request.number))
        co_return;  // the user has asked for another page since: nothing more is fetched
    window.post([data = std::move(plan.data), local = std::move(icon.local), tracked,
                 number = request.number](AppWindow& w) mutable {
        if (!detail::is_current(number))
            return;  // the user has asked for another page since
        data.icon = to_window_image(local);
        w.page<DetailPage>().set_screenshots(SharedList<WindowImage>());
        w.page<DetailPage>().detail = std::move(data);
        w.page<DetailPage>().loading = false;
        detail::update_busy(w, tracked);
    });

    if (verification == detail::Verification::AskFlathub)
        follow_verification(QString::fromStdString(matches.flatpak->id), window, request);
    if (!icon.downloads.empty())
        follow_icon(std::move(icon.downloads), window, request);
    if (!plan.screenshots.empty())
        load_screenshots(std::move(plan.screenshots), std::move(window), request);
}

}  // namespace vorel::frontend::packages
