#include "vorel-frontend/pages/list/package_icons.h"

#include <QCoroFuture>
#include <QFuture>
#include <QString>
#include <QtConcurrent>
#include <variant>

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

QCoro::Task<std::vector<RawPackage>> load_package_icons(std::vector<vorel::Package> packages,
                                                        QThreadPool* pool, icons::IconPaths paths) {
    using Pending = std::variant<std::monostate, QFuture<std::optional<RawIcon>>,
                                 QCoro::Task<std::optional<RawIcon>>>;
    std::vector<Pending> pending;
    pending.reserve(packages.size());
    for (const vorel::Package& package : packages) {
        if (package.provider == vorel::Provider::Lutris) {
            if (package.icon_url)
                pending.emplace_back(
                    icons::load_lutris_icon(QString::fromStdString(*package.icon_url)));
            else
                pending.emplace_back(std::monostate{});
        } else {
            pending.emplace_back(QtConcurrent::run(
                pool ? pool : QThreadPool::globalInstance(),
                [lookup = file_lookup(package, paths)] { return run_guarded(lookup); }));
        }
    }

    std::vector<RawPackage> rows;
    rows.reserve(packages.size());
    for (std::size_t i = 0; i < packages.size(); ++i) {
        std::optional<RawIcon> icon;
        try {
            if (auto* future = std::get_if<QFuture<std::optional<RawIcon>>>(&pending[i]))
                icon = co_await *future;
            else if (auto* task = std::get_if<QCoro::Task<std::optional<RawIcon>>>(&pending[i]))
                icon = co_await std::move(*task);
        } catch (...) {
            icon.reset();
        }
        rows.push_back({std::move(packages[i]), std::move(icon)});
    }
    co_return rows;
}

}  // namespace vorel::frontend::packages
