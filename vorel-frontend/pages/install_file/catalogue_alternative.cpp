#include "vorel-frontend/pages/install_file/catalogue_alternative.h"

#include "libvorel/types.h"
#include "vorel-frontend/bus/daemon_calls.h"
#include "vorel-frontend/pages/install_file/install_file_page.h"

namespace vorel::frontend {

std::optional<std::pair<QString, QString>> first_flatpak_package(const QString& reply) {
    const auto packages = packages_from_json(reply.toStdString());
    if (!packages)
        return std::nullopt;
    for (const Package& package : packages.value()) {
        if (package.provider == Provider::Flatpak)
            return std::pair{QString::fromStdString(package.id),
                             QString::fromStdString(package.name)};
    }
    return std::nullopt;
}

QCoro::Task<> find_catalogue_alternative(QString package_name, AppWindowWeak window,
                                         std::optional<VorelDaemonProxy> proxy) {
    std::optional<std::pair<QString, QString>> alternative;
    if (proxy) {
        if (auto reply = co_await daemon_calls::search(*proxy, package_name))
            alternative = first_flatpak_package(*reply);
    }
    window.post([alternative](AppWindow& w) {
        if (alternative) {
            w.page<InstallFilePage>().alternative_id = alternative->first;
            w.page<InstallFilePage>().alternative_name = alternative->second;
            w.page<InstallFilePage>().has_alternative = true;
        }
        w.page<InstallFilePage>().alternative_searched = true;
    });
}

}  // namespace vorel::frontend
