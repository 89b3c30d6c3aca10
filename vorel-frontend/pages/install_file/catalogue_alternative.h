#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "libvorel/client.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend {

// The first Flatpak package of a search reply: (id, name), or nothing when the reply is not a
// package list or holds no Flatpak package.
std::optional<std::pair<QString, QString>> first_flatpak_package(const QString& reply);

// Background task for a native package file: looks for the same application in the catalogue so
// the install-file page can offer it instead, and marks the search as done in every case.
QCoro::Task<> find_catalogue_alternative(QString package_name, AppWindowWeak window,
                                         std::optional<VorelDaemonProxy> proxy);

}  // namespace vorel::frontend
