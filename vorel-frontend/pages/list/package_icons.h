#pragma once

#include <QCoroTask>
#include <QThreadPool>
#include <optional>

#include "libvorel/types.h"
#include "vorel-frontend/common/download_scope.h"
#include "vorel-frontend/icons/icon_paths.h"
#include "vorel-frontend/icons/raw_icon.h"

namespace vorel::frontend::packages {

// One package's icon, chosen by its source: Flatpak from local data by id, Distrobox from the
// native sources by name, AppImage from the daemon's copy or the icon store by stem (the id
// without "appimage:"), Lutris by downloading `icon_url`. The lookup starts at once (a file
// lookup as a job on `pool`, the global pool when null; a download as a task of its own, stopped
// with `scope`); nullopt when none was found, the lookup failed or threw, or `scope` was cancelled
// before the download ended.
QCoro::Task<std::optional<RawIcon>> load_package_icon(vorel::Package package, QThreadPool* pool,
                                                      icons::IconPaths paths,
                                                      DownloadScope scope = {});

}  // namespace vorel::frontend::packages
