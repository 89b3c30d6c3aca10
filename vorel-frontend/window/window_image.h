#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>

namespace vorel::frontend {

// An image shown by the window (icons, screenshots). A cheap, shared, immutable value: copies
// share the pixels and the identity. While at least one copy lives, the window's image provider
// serves the pixels under url(); the empty image has no URL and shows nothing.
// May be created and copied on any thread.
class WindowImage {
public:
    WindowImage() = default;  // the empty image
    explicit WindowImage(QImage image);
    // A width x height image filled from 8-bit RGBA pixels in row order (4 * width * height bytes;
    // a buffer of another length gives the empty image).
    static WindowImage from_rgba(int width, int height, std::span<const std::uint8_t> pixels);

    bool is_empty() const { return !entry_; }
    QImage image() const;
    int width() const;
    int height() const;
    // "image://vorel/<n>", unique for the process' lifetime; empty for the empty image.
    QString url() const;

    // Same identity (the same pixels, shared by copying), or both empty.
    bool operator==(const WindowImage& other) const { return entry_ == other.entry_; }

private:
    struct Entry;
    std::shared_ptr<const Entry> entry_;
};

}  // namespace vorel::frontend
