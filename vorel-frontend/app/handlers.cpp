#include "vorel-frontend/app/handlers.h"

#include <memory>

#include "vorel-frontend/app/url_opener.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/pages/detail/detail_loader.h"
#include "vorel-frontend/pages/home/home_loader.h"
#include "vorel-frontend/pages/list/list_loaders.h"
#include "vorel-frontend/pages/settings/provider_names.h"
#include "vorel-frontend/transactions/transactions.h"

namespace vorel::frontend::handlers {

namespace {

// Install, remove and update share one body; only the kind and the installed-after flag differ.
void request_operation(const AppWindowWeak& weak, const ControllerState& state, QString package_id,
                       const QString& kind, bool installed_after) {
    bool from_detail = false;
    QString name = package_id;
    if (AppWindow* window = weak.upgrade()) {
        from_detail = window->get_current_page() == QLatin1String("detail");
        name = get_display_name(*window, package_id);
    }
    transactions::begin_transaction(std::move(package_id), std::move(name), kind, installed_after,
                                    from_detail, state.tracked_transactions, state.shared_proxy,
                                    weak);
}

void go_home(const AppWindowWeak& weak) {
    if (AppWindow* window = weak.upgrade())
        window->set_current_page(QStringLiteral("home"));
}

}  // namespace

QString get_display_name(const AppWindow& window, const QString& package_id) {
    const AppDetailData detail = window.get_detail();
    if (package_id == detail.flatpak_id || package_id == detail.native_id ||
        package_id == detail.lutris_id)
        return detail.name;
    for (const PackageItem& row : window.get_package_rows()) {
        if (row.id == package_id)
            return row.name;
    }
    for (const PackageItem& row : window.get_available_updates()) {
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
    window.on_home_clicked(refresh);
    window.on_back_to_home(refresh);
}

void register_common_handlers(AppWindow& window, const ControllerState& state) {
    const AppWindowWeak weak = window.as_weak();

    window.on_search_requested([weak, state](QString query) {
        if (query.trimmed().isEmpty())
            return;
        const Settings settings = state.shared_settings->with([](Settings& s) { return s; });
        packages::search_task(query, weak, get_proxy(state.shared_proxy), settings);
        if (AppWindow* w = weak.upgrade()) {
            w->set_list_loading(true);
            w->set_status_text(QStringLiteral("Searching..."));
        }
    });

    window.on_refresh_requested([weak, state] {
        packages::installed_task(weak, get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->set_list_loading(true);
            w->set_status_text(QStringLiteral("Loading installed apps..."));
        }
    });

    window.on_install_requested([weak, state](QString id) {
        request_operation(weak, state, std::move(id), QStringLiteral("install"), true);
    });
    window.on_remove_requested([weak, state](QString id) {
        request_operation(weak, state, std::move(id), QStringLiteral("remove"), false);
    });
    window.on_update_requested([weak, state](QString id) {
        request_operation(weak, state, std::move(id), QStringLiteral("update"), true);
    });

    window.on_update_all_requested([weak, state] {
        AppWindow* w = weak.upgrade();
        if (!w)
            return;
        std::vector<std::pair<QString, QString>> pairs;
        const SharedList<PackageItem> updates = w->get_available_updates();
        for (std::size_t i = 0; i < updates.size(); ++i) {
            if (auto row = updates.row(i))
                pairs.emplace_back(row->id, row->name);
        }
        if (pairs.empty())
            return;
        w->set_updating_all(true);
        for (auto& [id, name] : pairs) {
            transactions::begin_transaction(id, name, QStringLiteral("update"), true, false,
                                            state.tracked_transactions, state.shared_proxy, weak);
        }
    });

    window.on_clear_completed_requested([weak, state] {
        state.tracked_transactions->with([](TransactionList& list) { list.clear_finished(); });
        transactions::push_transactions_to_ui(state.tracked_transactions, weak);
    });

    window.on_cancel_requested([weak, state](QString transaction_id) {
        transactions::cancel_transaction(std::move(transaction_id), state.tracked_transactions,
                                         weak, get_proxy(state.shared_proxy));
    });

    window.on_cancel_queued_requested([weak, state](QString row_key) {
        transactions::cancel_queued(row_key, state.tracked_transactions, weak,
                                    get_proxy(state.shared_proxy));
    });

    window.on_category_selected([weak, state](QString key) {
        packages::category_task(key, weak, get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->set_current_page(QStringLiteral("search"));
            w->set_list_loading(true);
            w->set_status_text(QStringLiteral("Loading %1...").arg(key));
        }
    });

    window.on_refresh_updates_requested([weak, state] {
        packages::updates_task(weak, get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->set_checking_updates(true);
            w->set_status_text(QStringLiteral("Checking for updates..."));
        }
    });

    window.on_detail_requested([weak, state](QString package_id) {
        packages::load_detail(package_id, state.tracked_transactions, weak,
                              get_proxy(state.shared_proxy));
        if (AppWindow* w = weak.upgrade()) {
            w->set_detail_screenshots(SharedList<WindowImage>());
            w->set_detail_loading(true);
            w->set_current_page(QStringLiteral("detail"));
        }
    });

    window.on_save_settings([state](QString provider_name, bool ignore_native_preference) {
        state.shared_settings->with([&](Settings& settings) {
            // The page offers Flatpak and Native only, but shows a stored Lutris or AppImage
            // preference as it is: saving the page unchanged keeps it.
            settings.preferred_provider = provider_names::provider_from_display_name(provider_name);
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
            w->set_current_page(QStringLiteral("downloads"));
    };
    window.on_install_file_distrobox_requested(install);
    window.on_install_file_appimage_requested(install);
    window.on_install_file_flatpak_requested([weak] {
        if (AppWindow* w = weak.upgrade())
            w->invoke_detail_requested(w->get_install_file_alternative_id());
    });
    window.on_install_file_cancelled([weak] { go_home(weak); });
}

void register_flatpakref_handlers(AppWindow& window, const ControllerState& state, QString url) {
    const AppWindowWeak weak = window.as_weak();
    window.on_install_flatpakref_confirmed([weak, state, url] {
        AppWindow* w = weak.upgrade();
        const QString name = w ? w->get_install_flatpakref_title() : url;
        transactions::begin_transaction(url, name, QStringLiteral("flatpakref"), true, false,
                                        state.tracked_transactions, state.shared_proxy, weak);
        if (AppWindow* after = weak.upgrade())
            after->set_current_page(QStringLiteral("downloads"));
    });
    window.on_install_flatpakref_cancelled([weak] { go_home(weak); });
}

void register_open_url_handler(AppWindow& window) {
    window.on_open_url([](QString link) { open_url(link); });
}

}  // namespace vorel::frontend::handlers
