#pragma once

#include <optional>

#include "vorel-frontend/icons/raw_icon.h"
#include "vorel-frontend/window/window_image.h"

namespace vorel::frontend {

// The window image of a loaded icon; the empty image when there is none. Main thread, inside the
// closures that loaders post.
WindowImage to_window_image(const std::optional<RawIcon>& icon);

}  // namespace vorel::frontend
