#pragma once

#include <QString>

#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend::detail {

// The package the detail page's action button acts on, and whether it is installed.
struct ActionTarget {
    QString id;  // empty when the page offers nothing to act on
    bool installed = false;
    bool operator==(const ActionTarget&) const = default;
};

// Picks one of the application's packages: the Lutris one when it is preferred ("Lutris") or the
// only source, else the Native one when it is preferred ("Native") or the only source, else the
// Flatpak one, whose id may be empty. Comparisons are exact. The page's busy flag follows the
// same package, so the button and "Working..." always speak of one package.
ActionTarget action_target(const QString& flatpak_id, bool flatpak_installed,
                           const QString& native_id, bool native_installed,
                           const QString& lutris_id, bool lutris_installed,
                           const QString& preferred_provider);
ActionTarget action_target(const AppDetailData& detail, const QString& preferred_provider);

}  // namespace vorel::frontend::detail
