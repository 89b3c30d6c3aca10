#include "vorel-frontend/pages/detail/detail_requests.h"

#include <atomic>

namespace vorel::frontend::detail {

namespace {
std::atomic<std::uint64_t> newest{0};
}  // namespace

std::uint64_t begin_request() {
    return ++newest;
}

bool is_current(std::uint64_t request) {
    return newest.load() == request;
}

}  // namespace vorel::frontend::detail
