#include "vorel-frontend/pages/list/package_icons.h"

#include <QCoroFuture>
#include <QFuture>
#include <QString>
#include <QtConcurrent>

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

QCoro::Task<std::vector<RawPackage>> load_package_icons(std::vector<vorel::Package> packages,
                                                        QThreadPool* pool) {
    // Named values rather than temporaries inside co_await: g++ 12 destroys some of those twice.
    icons::IconPaths paths = icons::IconPaths::from_environment();
    std::vector<RawPackage> rows =
        co_await load_package_icons(std::move(packages), pool, std::move(paths));
    co_return rows;
}

QCoro::Task<std::optional<RawIcon>> load_package_icon(vorel::Package package, QThreadPool* pool,
                                                      icons::IconPaths paths) {
    std::optional<RawIcon> icon;
    try {
        if (package.provider == vorel::Provider::Lutris) {
            if (package.icon_url) {
                auto download = icons::load_lutris_icon(QString::fromStdString(*package.icon_url));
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

QCoro::Task<std::vector<RawPackage>> load_package_icons(std::vector<vorel::Package> packages,
                                                        QThreadPool* pool, icons::IconPaths paths) {
    // Every lookup starts before the first is awaited: a task runs up to its first suspension.
    std::vector<QCoro::Task<std::optional<RawIcon>>> pending;
    pending.reserve(packages.size());
    for (const vorel::Package& package : packages)
        pending.push_back(load_package_icon(package, pool, paths));

    std::vector<RawPackage> rows;
    rows.reserve(packages.size());
    for (std::size_t i = 0; i < packages.size(); ++i) {
        std::optional<RawIcon> icon = co_await std::move(pending[i]);
        rows.push_back({std::move(packages[i]), std::move(icon)});
    }
    co_return rows;
}

}  // namespace vorel::frontend::packages
