#pragma once

#include <string_view>

#include "libvorel/types.h"

namespace vorel::daemon {

// The provider a transaction record names for a package id. Decided apart from the dispatcher's
// routing and tested in another order ("lutris:" first), so lutris:x.AppImage is recorded as
// Lutris although the AppImage source handles it.
Provider provider_from_id(std::string_view id);

}  // namespace vorel::daemon
