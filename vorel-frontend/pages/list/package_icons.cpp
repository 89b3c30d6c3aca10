#include "vorel-frontend/pages/list/package_icons.h"

#include <QCoroFuture>
#include <QFuture>
#include <QString>
#include <QtConcurrent>
#include <functional>

#include "libvorel/package_id.h"
#include "vorel-frontend/icons/package_icon_sources.h"
#include "vorel-frontend/icons/remote_icon.h"

namespace vorel::frontend::packages {

namespace {

using Lookup = std::function<std::optional<RawIcon>()>;

// A job that throws counts as finding no icon.
std::optional<RawIcon> run_guarded(const Lookup& lookup) {
    try {
        return lookup();
    } catch (...) {
        return std::nullopt;
    }
}

Lookup file_lookup(const vorel::Package& package, const icons::IconPaths& paths) {
    switch (package.provider) {
        case vorel::Provider::Flatpak:
            return [paths, id = package.id] { return icons::load_local_flatpak_icon(paths, id); };
        case vorel::Provider::Distrobox:
            return [paths, name = package.name] {
                return icons::load_native_package_icon(paths, name);
            };
        case vorel::Provider::AppImage: {
            std::string stem(vorel::listed_appimage_stem(vorel::read_package_id(package.id)));
            return [paths, icon = package.icon_url, stem] {
                return icons::load_appimage_icon(paths, icon, stem);
            };
        }
        case vorel::Provider::Lutris:
            break;
    }
    return {};
}

}  // namespace

QCoro::Task<std::optional<RawIcon>> load_package_icon(vorel::Package package, QThreadPool* pool,
                                                      icons::IconPaths paths, DownloadScope scope) {
    std::optional<RawIcon> icon;
    try {
        if (package.provider == vorel::Provider::Lutris) {
            if (package.icon_url) {
                auto download = icons::load_lutris_icon(QString::fromStdString(*package.icon_url),
                                                        std::move(scope));
                icon = co_await std::move(download);
            }
        } else {
            QFuture<std::optional<RawIcon>> job = QtConcurrent::run(
                pool ? pool : QThreadPool::globalInstance(),
                [lookup = file_lookup(package, paths)] { return run_guarded(lookup); });
            icon = co_await job;
        }
    } catch (...) {
        icon.reset();
    }
    co_return icon;
}

}  // namespace vorel::frontend::packages
