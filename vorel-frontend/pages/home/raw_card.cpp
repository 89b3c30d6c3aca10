#include "vorel-frontend/pages/home/raw_card.h"

#include "vorel-frontend/icons/ui_image.h"

namespace vorel::frontend {

AppCardData RawCard::to_ui() const {
    AppCardData card;
    card.icon = to_window_image(icon);
    card.id = id;
    card.installed = installed;
    card.name = name;
    card.summary = summary;
    return card;
}

}  // namespace vorel::frontend
