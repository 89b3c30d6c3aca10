#pragma once

#include <QCoroTask>
#include <QThreadPool>
#include <vector>

#include "libvorel/types.h"
#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/pages/list/raw_package.h"

namespace vorel::frontend::packages {

// Gives every package its icon, chosen by its source: Flatpak from local data by id, Distrobox
// from the native sources by name, AppImage from the daemon's copy or the icon store by stem
// (the id without "appimage:"), Lutris by downloading `icon_url`. Every lookup starts at once
// (file lookups as jobs on `pool`, downloads as tasks of their own) and the list returns when
// the last has finished: one record per package, in input order; a lookup that fails or throws
// leaves only its own package without an icon.
// One package's icon by the same rules; the lookup starts at once. nullopt when none was found.
QCoro::Task<std::optional<RawIcon>> load_package_icon(vorel::Package package, QThreadPool* pool,
                                                      icons::IconPaths paths);

QCoro::Task<std::vector<RawPackage>> load_package_icons(std::vector<vorel::Package> packages,
                                                        QThreadPool* pool);
QCoro::Task<std::vector<RawPackage>> load_package_icons(std::vector<vorel::Package> packages,
                                                        QThreadPool* pool, icons::IconPaths paths);

}  // namespace vorel::frontend::packages
