#pragma once

#include "libvorel/types.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

// The window row of a package: id, name, version, description and installed flag, without an
// icon (the empty image); the icon goes into the row once it has been found. Main thread.
PackageItem to_package_item(const vorel::Package& package);

}  // namespace vorel::frontend
