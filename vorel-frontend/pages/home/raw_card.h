#pragma once

#include <QString>
#include <optional>

#include "vorel-frontend/icons/raw_icon.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend {

// One home card, built on a worker thread.
struct RawCard {
    QString id;  // catalogue application id
    QString name;
    QString summary;
    std::optional<RawIcon> icon;
    bool installed = false;

    // The window's card record (the empty image without an icon). Main thread.
    AppCardData to_ui() const;
};

}  // namespace vorel::frontend
