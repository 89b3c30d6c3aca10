#include "vorel-frontend/src/packages.h"

// Minimal loaders: they only end the waiting state they were started in. The real loaders
// (daemon queries, catalogue, icons) replace these bodies.

namespace vorel::frontend::packages {

QCoro::Task<> load_home(std::optional<VorelDaemonProxy>, AppWindowWeak window) {
    window.post([](AppWindow& w) { w.set_home_loading(false); });
    co_return;
}

QCoro::Task<> refresh_home_installed(std::optional<VorelDaemonProxy>, AppWindowWeak) {
    co_return;
}

QCoro::Task<> search_task(QString, AppWindowWeak window, std::optional<VorelDaemonProxy>,
                          Settings) {
    window.post([](AppWindow& w) { w.set_list_loading(false); });
    co_return;
}

QCoro::Task<> category_task(QString, AppWindowWeak window, std::optional<VorelDaemonProxy>) {
    window.post([](AppWindow& w) {
        w.set_current_page(QStringLiteral("search"));
        w.set_list_loading(false);
    });
    co_return;
}

QCoro::Task<> installed_task(AppWindowWeak window, std::optional<VorelDaemonProxy>) {
    window.post([](AppWindow& w) { w.set_list_loading(false); });
    co_return;
}

QCoro::Task<> updates_task(AppWindowWeak window, std::optional<VorelDaemonProxy>) {
    window.post([](AppWindow& w) { w.set_checking_updates(false); });
    co_return;
}

QCoro::Task<> first_update_check(AppWindowWeak, VorelDaemonProxy) {
    co_return;
}

QCoro::Task<> load_detail(QString, SharedTransactions, AppWindowWeak window,
                          std::optional<VorelDaemonProxy>) {
    window.post([](AppWindow& w) { w.set_detail_loading(false); });
    co_return;
}

}  // namespace vorel::frontend::packages
