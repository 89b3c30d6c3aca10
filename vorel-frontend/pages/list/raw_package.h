#pragma once

#include <optional>

#include "libvorel/types.h"
#include "vorel-frontend/icons/raw_icon.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

// One package row with its icon, built on a worker thread.
struct RawPackage {
    vorel::Package package;
    std::optional<RawIcon> icon;

    // The window row: id, name, version, description and installed flag of the package, and the
    // icon (the empty image without one). Main thread.
    PackageItem to_ui() const;
};

}  // namespace vorel::frontend
