#include "vorel-frontend/icons/ui_image.h"

namespace vorel::frontend {

WindowImage to_window_image(const std::optional<RawIcon>& icon) {
    if (!icon)
        return {};
    return WindowImage(icon->to_ui_image());
}

}  // namespace vorel::frontend
