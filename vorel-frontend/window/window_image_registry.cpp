/*
 * Keeps one process-wide map from number to image behind a single mutex. Numbers start at 1 and
 * only grow, so a removed number is not handed out again while the 64-bit counter lasts.
 */
#include "vorel-frontend/window/window_image_registry.h"

#include <mutex>
#include <unordered_map>

namespace vorel::frontend {
namespace {

struct Table {
    std::mutex mutex;
    std::uint64_t next = 1;
    std::unordered_map<std::uint64_t, QImage> images;
};

Table& table() {
    // A function-local static is built once, on first use, even with concurrent callers, so no
    // caller depends on static initialisation order.
    static Table t;
    return t;
}

}  // namespace

std::uint64_t WindowImageRegistry::add(QImage image) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    const auto key = t.next++;
    t.images.emplace(key, std::move(image));
    return key;
}

void WindowImageRegistry::remove(std::uint64_t key) {
    auto& t = table();
    QImage dropped;  // released outside the lock
    {
        std::lock_guard lock(t.mutex);
        auto it = t.images.find(key);
        if (it == t.images.end())
            return;
        dropped = std::move(it->second);
        t.images.erase(it);
    }
}

std::optional<QImage> WindowImageRegistry::find(std::uint64_t key) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.images.find(key);
    if (it == t.images.end())
        return std::nullopt;
    return it->second;
}

std::size_t WindowImageRegistry::size() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return t.images.size();
}

}  // namespace vorel::frontend
