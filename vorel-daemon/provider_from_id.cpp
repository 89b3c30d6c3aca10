/*
 * Parses the id with read_package_id, then maps it through recorded_provider.
 */
#include "vorel-daemon/provider_from_id.h"

#include "libvorel/package_id.h"

namespace vorel::daemon {

Provider provider_from_id(std::string_view id) {
    return recorded_provider(read_package_id(id));
}

}  // namespace vorel::daemon
