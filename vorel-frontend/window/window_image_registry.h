#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

namespace vorel::frontend {

// Process-wide, thread-safe table of the images that live WindowImage values hold, keyed by their
// unique number. The image provider reads it (possibly from a loader thread); entries disappear
// when the last WindowImage copy of an image goes away.
class WindowImageRegistry {
public:
    static std::uint64_t add(QImage image);
    static void remove(std::uint64_t key);
    static std::optional<QImage> find(std::uint64_t key);
    static std::size_t size();
};

}  // namespace vorel::frontend
