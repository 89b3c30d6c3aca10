#include "vorel-frontend/app/startup.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>
#include <array>
#include <chrono>
#include <cstdio>

#include "vorel-frontend/app/transaction_tracking.h"
#include "vorel-frontend/bus/daemon_calls.h"
#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/icons/top_bar_icons.h"
#include "vorel-frontend/pages/home/home_loader.h"
#include "vorel-frontend/pages/home/home_page.h"
#include "vorel-frontend/pages/install_file/catalogue_alternative.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"
#include "vorel-frontend/pages/install_reference/flatpakref_fetch.h"
#include "vorel-frontend/pages/list/list_loaders.h"
#include "vorel-frontend/pages/settings/provider_names.h"
#include "vorel-frontend/pages/settings/settings_page.h"

namespace vorel::frontend {

namespace {

constexpr std::chrono::milliseconds kConnectLimit{2000};

constexpr int kTopBarIconSize = 16;

WindowImage window_image(const std::optional<RawIcon>& icon) {
    return icon ? WindowImage(icon->to_ui_image()) : WindowImage();
}

WindowImage top_bar_icon(const char* name, const icons::IconPaths& paths) {
    const std::array names{name};
    return window_image(icons::load_first_themed_icon(paths, names, kTopBarIconSize));
}

}  // namespace

handlers::ControllerState set_up_window(AppWindow& window, daemon_calls::StartupConnection startup,
                                        const CommandLine& command_line) {
    const icons::IconPaths icon_paths = icons::IconPaths::from_environment();
    window.state().home_icon = top_bar_icon("go-home-symbolic", icon_paths);
    window.state().search_icon = top_bar_icon("edit-find-symbolic", icon_paths);
    // The settings page has no other way in: this button must never be blank.
    window.state().settings_icon =
        window_image(icons::load_settings_icon(icon_paths, kTopBarIconSize));

    // The connection is kept even when the daemon is not running yet: every later request and
    // the home page's refreshes reach a daemon started afterwards over it.
    handlers::ControllerState state;
    state.shared_proxy = std::make_shared<Locked<DaemonSession>>(DaemonSession{startup.proxy});
    window.state().status_text =
        startup.daemon_running ? daemon_connected_text() : daemon_not_running_text();

    state.shared_settings = std::make_shared<Locked<Settings>>(Settings::load());
    state.shared_settings->with([&](Settings& settings) {
        window.page<SettingsPage>().preferred_provider =
            provider_names::provider_display_name(settings.preferred_provider);
        window.page<SettingsPage>().ignore_native_preference = settings.ignore_native_preference;
    });

    state.tracked_transactions = std::make_shared<Locked<TransactionList>>();
    const AppWindowWeak weak = window.as_weak();

    const std::optional<VorelDaemonProxy>& proxy = startup.proxy;
    handlers::register_home_handlers(window, proxy);

    // Followed from the start, so that a daemon started after the window is announced when it
    // takes its name, as one that comes back later is.
    if (proxy) {
        transactions::follow_daemon_name(state.shared_proxy, proxy->connection(),
                                         state.tracked_transactions, weak);
    }

    if (proxy && startup.daemon_running) {
        transactions::ensure_signal_listener(state.shared_proxy, *proxy, state.tracked_transactions,
                                             weak);
    }

    window.page<HomePage>().loading = true;
    packages::load_home(proxy, weak);

    if (proxy && startup.daemon_running) {
        packages::first_update_check(weak, *proxy);
    } else if (proxy) {
        // The daemon comes later (a login autostart, or a user who reads the warning): follow
        // its signals and check for updates once it has taken its name.
        state.daemon_watch = std::make_shared<DaemonWatch>(
            proxy->connection(),
            [shared_proxy = state.shared_proxy, tracked = state.tracked_transactions, weak] {
                const std::optional<VorelDaemonProxy> current = get_proxy(shared_proxy);
                if (!current)
                    return;
                // Also when the daemon took its name between start-up's check and the watch on
                // it, where no change of owner is seen.
                weak.post([](AppWindow& w) { w.state().status_text = daemon_connected_text(); });
                transactions::ensure_signal_listener(shared_proxy, *current, tracked, weak);
                packages::first_update_check(weak, *current);
            });
    }

    handlers::register_common_handlers(window, state);
    apply_command_line(window, state, command_line);
    handlers::register_open_url_handler(window);
    return state;
}

void apply_command_line(AppWindow& window, const handlers::ControllerState& state,
                        const CommandLine& command_line) {
    const AppWindowWeak weak = window.as_weak();
    switch (command_line.action()) {
        case CommandLine::Action::ShowInstalled:
            window.state().current_page = PageId::Installed;
            emit window.state().refreshRequested();
            break;
        case CommandLine::Action::ShowDetail:
            emit window.state().detailRequested(*command_line.catalogue_id);
            break;
        case CommandLine::Action::OfferReference:
            fetch_flatpakref(*command_line.reference_url, weak);
            handlers::register_flatpakref_handlers(window, state, *command_line.reference_url);
            break;
        case CommandLine::Action::None:
            break;
    }

    if (!command_line.package_file)
        return;
    const PackageFileArgument& file = *command_line.package_file;
    window.page<InstallFilePage>().path = file.path;
    window.page<InstallFilePage>().file_name = file.file_name;
    window.page<InstallFilePage>().has_alternative = false;
    window.page<InstallFilePage>().alternative_searched = file.is_appimage;
    window.page<InstallFilePage>().is_appimage = file.is_appimage;
    window.state().current_page = PageId::InstallFile;
    if (!file.is_appimage)
        find_catalogue_alternative(file.package_name, weak, get_proxy(state.shared_proxy));
    handlers::register_install_file_handlers(window, state, file.path, file.file_name);
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    const CommandLine command_line =
        parse_command_line(arguments_from_argv(argc, argv), QDir::currentPath());

    daemon_calls::StartupConnection startup = daemon_calls::connect_blocking(kConnectLimit);

    auto created = AppWindow::create();
    if (!created) {
        std::fprintf(stderr, "vorel-frontend: cannot create the window: %s\n",
                     qPrintable(created.error().message));
        return 1;
    }
    std::unique_ptr<AppWindow> window = std::move(created).value();
    const handlers::ControllerState state =
        set_up_window(*window, std::move(startup), command_line);
    auto result = window->run();
    window.reset();
    if (!result) {
        std::fprintf(stderr, "vorel-frontend: %s\n", qPrintable(result.error().message));
        return 1;
    }
    return 0;
}

}  // namespace vorel::frontend
