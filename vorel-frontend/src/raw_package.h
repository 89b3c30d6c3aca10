#pragma once

#include <optional>

#include "libvorel/types.h"
#include "vorel-frontend/src/raw_icon.h"

namespace vorel::frontend {

// One package row with its icon, built on a worker thread.
struct RawPackage {
    vorel::Package package;
    std::optional<RawIcon> icon;
};

}  // namespace vorel::frontend
