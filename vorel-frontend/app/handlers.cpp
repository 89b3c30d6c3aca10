#include "vorel-frontend/app/handlers.h"

#include <memory>

#include "vorel-frontend/app/transaction_tracking.h"
#include "vorel-frontend/app/url_opener.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/pages/detail/detail_loader.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/downloads/downloads_page.h"
#include "vorel-frontend/pages/home/home_loader.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/install_reference_page.h"
#include "vorel-frontend/pages/list/list_loaders.h"
#include "vorel-frontend/pages/list/list_page.h"
#include "vorel-frontend/pages/settings/provider_names.h"
#include "vorel-frontend/pages/settings/settings_page.h"

namespace vorel::frontend::handlers {

namespace {

// Runs the handler on every firing of the sender's signal, on the main thread, inside the event
// that fired it, for as long as the sender lives.
template <class Sender, class Signal, class Handler>
void on(Sender& sender, Signal signal, Handler handler) {
    QObject::connect(&sender, signal, &sender, std::move(handler));
}

// Install, remove and update share one body; only the kind and the installed-after flag differ.
void request_operation(const AppWindowWeak& weak, const ControllerState& state, QString package_id,
                       const QString& kind, bool installed_after) {
    bool from_detail = false;
    QString name = package_id;
    if (AppWindow* window = weak.upgrade()) {
        from_detail = window->state().current_page.value() == PageId::Detail;
        name = get_display_name(*window, package_id);
    }
    transactions::begin_transaction(std::move(package_id), std::move(name), kind, installed_after,
                                    from_detail, state.tracked_transactions, state.shared_proxy,
                                    weak);
}

void go_home(const AppWindowWeak& weak) {
    if (AppWindow* window = weak.upgrade())
        window->state().current_page = PageId::Home;
}

}  // namespace

QString get_display_name(const AppWindow& window, const QString& package_id) {
    const AppDetailData detail = window.page<DetailPage>().detail.value();
    if (package_id == detail.flatpak_id || package_id == detail.native_id ||
        package_id == detail.lutris_id)
        return detail.name;
    for (const PackageItem& row : window.page<ListPage>().package_rows.rows()) {
        if (row.id == package_id)
            return row.name;
    }
    for (const PackageItem& row : window.page<DownloadsPage>().available_updates.rows()) {
        if (row.id == package_id)
            return row.name;
    }
    return package_id;
}

void register_home_handlers(AppWindow& window, std::optional<VorelDaemonProxy> startup_proxy) {
    const AppWindowWeak weak = window.as_weak();
    // Held through a shared pointer: g++ 12 at -O3 reports a false maybe-uninitialized on an
    // optional proxy captured by value.
    auto proxy = std::make_shared<const std::optional<VorelDaemonProxy>>(std::move(startup_proxy));
    auto refresh = [weak, proxy] { packages::refresh_home_installed(*proxy, weak); };
    on(window.state(), &WindowState::homeClicked, refresh);
    on(window.state(), &WindowState::backToHome, refresh);
}

void register_common_handlers(AppWindow& window, const ControllerState& state) {
    const AppWindowWeak weak = window.as_weak();

    on(window.state(), &WindowState::searchRequested, [weak, state](QString query) {
        if (query.trimmed().isEmpty())
            return;
        const Settings settings = state.shared_settings->with([](Settings& s) { return s; });
        packages::search_task(query, weak, get_proxy(state.shared_proxy), settings);
        if (AppWindow* w = weak.upgrade()) {
            w->page<ListPage>().loading = true;
            w->state().status_text = QStringLiteral("Searching...");
        }
    });

    on(window.state(), &WindowState::refreshRequested, [weak, state] {
        packages::installed_task(weak, get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->page<ListPage>().loading = true;
            w->state().status_text = QStringLiteral("Loading installed apps...");
        }
    });

    on(window.state(), &WindowState::installRequested, [weak, state](QString id) {
        request_operation(weak, state, std::move(id), QStringLiteral("install"), true);
    });
    on(window.state(), &WindowState::removeRequested, [weak, state](QString id) {
        request_operation(weak, state, std::move(id), QStringLiteral("remove"), false);
    });
    on(window.state(), &WindowState::updateRequested, [weak, state](QString id) {
        request_operation(weak, state, std::move(id), QStringLiteral("update"), true);
    });

    on(window.page<DownloadsPage>(), &DownloadsPage::updateAllRequested, [weak, state] {
        AppWindow* w = weak.upgrade();
        if (!w)
            return;
        std::vector<std::pair<QString, QString>> pairs;
        const SharedList<PackageItem> updates = w->page<DownloadsPage>().available_updates.rows();
        for (std::size_t i = 0; i < updates.size(); ++i) {
            if (auto row = updates.row(i))
                pairs.emplace_back(row->id, row->name);
        }
        if (pairs.empty())
            return;
        w->page<DownloadsPage>().updating_all = true;
        for (auto& [id, name] : pairs) {
            transactions::begin_transaction(id, name, QStringLiteral("update"), true, false,
                                            state.tracked_transactions, state.shared_proxy, weak);
        }
    });

    on(window.page<DownloadsPage>(), &DownloadsPage::clearCompletedRequested, [weak, state] {
        state.tracked_transactions->with([](TransactionList& list) { list.clear_finished(); });
        transactions::push_transactions_to_ui(state.tracked_transactions, weak);
    });

    on(window.page<DownloadsPage>(), &DownloadsPage::cancelRequested,
       [weak, state](QString transaction_id) {
           transactions::cancel_transaction(std::move(transaction_id), state.tracked_transactions,
                                            weak, get_proxy(state.shared_proxy));
       });

    on(window.page<DownloadsPage>(), &DownloadsPage::cancelQueuedRequested,
       [weak, state](QString row_key) {
           transactions::cancel_queued(row_key, state.tracked_transactions, weak,
                                       get_proxy(state.shared_proxy));
       });

    on(window.page<HomePage>(), &HomePage::categorySelected, [weak, state](QString key) {
        packages::category_task(key, weak, get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->state().current_page = PageId::Search;
            w->page<ListPage>().loading = true;
            w->state().status_text = QStringLiteral("Loading %1...").arg(key);
        }
    });

    on(window.state(), &WindowState::refreshUpdatesRequested, [weak, state] {
        packages::updates_task(weak, get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->page<DownloadsPage>().checking_updates = true;
            w->state().status_text = QStringLiteral("Checking for updates...");
        }
    });

    on(window.state(), &WindowState::detailRequested, [weak, state](QString package_id) {
        packages::load_detail(package_id, state.tracked_transactions, weak,
                              get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->page<DetailPage>().set_screenshots(SharedList<WindowImage>());
            w->page<DetailPage>().loading = true;
            w->state().current_page = PageId::Detail;
        }
    });

    on(window.page<SettingsPage>(), &SettingsPage::saveRequested,
       [state](QString provider_name, bool ignore_native_preference) {
           state.shared_settings->with([&](Settings& settings) {
               // The page offers Flatpak and Native only, but shows a stored Lutris or AppImage
               // preference as it is: saving the page unchanged keeps it.
               settings.preferred_provider =
                   provider_names::provider_from_display_name(provider_name);
               settings.ignore_native_preference = ignore_native_preference;
               (void)settings.save();  // a failed save keeps the new values for this run
           });
       });
}

void register_install_file_handlers(AppWindow& window, const ControllerState& state, QString path,
                                    QString file_name) {
    const AppWindowWeak weak = window.as_weak();
    // Both buttons send the same request: the daemon picks the source from the path itself.
    auto install = [weak, state, path, file_name] {
        transactions::begin_transaction(path, file_name, QStringLiteral("install"), true, false,
                                        state.tracked_transactions, state.shared_proxy, weak);
        if (AppWindow* w = weak.upgrade())
            w->state().current_page = PageId::Downloads;
    };
    on(window.page<InstallFilePage>(), &InstallFilePage::distroboxRequested, install);
    on(window.page<InstallFilePage>(), &InstallFilePage::appimageRequested, install);
    on(window.page<InstallFilePage>(), &InstallFilePage::flatpakRequested, [weak] {
        if (AppWindow* w = weak.upgrade())
            emit w->state().detailRequested(w->page<InstallFilePage>().alternative_id);
    });
    on(window.page<InstallFilePage>(), &InstallFilePage::cancelled, [weak] { go_home(weak); });
}

void register_flatpakref_handlers(AppWindow& window, const ControllerState& state, QString url) {
    const AppWindowWeak weak = window.as_weak();
    on(window.page<InstallReferencePage>(), &InstallReferencePage::confirmed, [weak, state, url] {
        AppWindow* w = weak.upgrade();
        const QString name = w ? w->page<InstallReferencePage>().title.value() : url;
        transactions::begin_transaction(url, name, QStringLiteral("flatpakref"), true, false,
                                        state.tracked_transactions, state.shared_proxy, weak);
        if (AppWindow* after = weak.upgrade())
            after->state().current_page = PageId::Downloads;
    });
    on(window.page<InstallReferencePage>(), &InstallReferencePage::cancelled,
       [weak] { go_home(weak); });
}

void register_open_url_handler(AppWindow& window) {
    on(window.page<DetailPage>(), &DetailPage::openUrl, [](QString link) { open_url(link); });
}

}  // namespace vorel::frontend::handlers
