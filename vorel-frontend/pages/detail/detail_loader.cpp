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

QCoro::Task<std::optional<RawIcon>> awaited_download(QCoro::Task<std::optional<RawIcon>> task) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<RawIcon>> detail_icon(AppDetailData data, detail::Matches matches,
                                                std::optional<AppStreamEntry> entry) {
    // Each lookup is made in its own statement and only then awaited: no temporary of the call
    // lives across the suspension.
    std::optional<QCoro::Task<std::optional<RawIcon>>> lookup;
    if (!data.flatpak_id.isEmpty()) {
        std::function<std::optional<RawIcon>()> fn = [id = data.flatpak_id.toStdString()] {
            return icons::load_local_flatpak_icon(id);
        };
        lookup = icon_job(std::move(fn));
    } else if (!data.lutris_id.isEmpty()) {
        if (matches.lutris && matches.lutris->icon_url) {
            QCoro::Task<std::optional<RawIcon>> download =
                icons::load_lutris_icon(QString::fromStdString(*matches.lutris->icon_url));
            lookup = awaited_download(std::move(download));
        }
    } else if (!data.native_id.isEmpty()) {
        std::function<std::optional<RawIcon>()> fn = [name = matches.native ? matches.native->name
                                                                            : std::string()] {
            return icons::load_native_package_icon(name);
        };
        lookup = icon_job(std::move(fn));
    }
    std::optional<RawIcon> icon;
    if (lookup)
        icon = co_await std::move(*lookup);
    if (icon || !entry || !entry->icon)
        co_return icon;

    if (entry->icon->starts_with("local:")) {
        std::function<std::optional<RawIcon>()> fn = [id = entry->id] {
            return icons::load_local_flatpak_icon(id);
        };
        auto fallback = icon_job(std::move(fn));
        co_return co_await std::move(fallback);
    }
    QCoro::Task<std::optional<RawIcon>> download =
        icons::load_icon(QString::fromStdString(*entry->icon));
    auto fallback = awaited_download(std::move(download));
    co_return co_await std::move(fallback);
}

}  // namespace

QCoro::Task<> load_detail(QString package_id, SharedTransactions tracked, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy) {
    const std::uint64_t request = detail::begin_request();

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

    switch (detail::verification_for(matches)) {
        case detail::Verification::AskFlathub: {
            auto asking =
                detail::check_flathub_verification(QString::fromStdString(matches.flatpak->id));
            plan.data.verified = co_await std::move(asking);
        } break;
        case detail::Verification::Trusted:
            plan.data.verified = true;
            break;
        case detail::Verification::NotVerified:
            break;
    }

    auto icon_loading = detail_icon(plan.data, matches, entry);
    std::optional<RawIcon> icon = co_await std::move(icon_loading);

    window.post([data = std::move(plan.data), icon = std::move(icon), tracked,
                 request](AppWindow& w) mutable {
        if (!detail::is_current(request))
            return;  // the user has asked for another page since
        data.icon = to_window_image(icon);
        w.page<DetailPage>().set_screenshots(SharedList<WindowImage>());
        w.page<DetailPage>().detail = std::move(data);
        w.page<DetailPage>().loading = false;
        detail::update_busy(w, tracked);
    });

    if (!plan.screenshots.empty() && detail::is_current(request))
        load_screenshots(std::move(plan.screenshots), std::move(window), request);
}

}  // namespace vorel::frontend::packages
