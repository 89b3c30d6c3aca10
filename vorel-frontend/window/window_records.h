#pragma once

#include <QColor>
#include <QString>

#include "vorel-frontend/window/window_image.h"

namespace vorel::frontend {

// One row of a package list (search, category and installed results; available updates).
struct PackageItem {
    QString description;
    WindowImage icon;
    QString id;  // the package id as the daemon reports it
    bool installed = false;
    QString name;
    QString version;
    bool operator==(const PackageItem&) const = default;
};

// One card of the home page (Popular grid, Recently Added carousel).
struct AppCardData {
    WindowImage icon;
    QString id;  // catalogue application id
    bool installed = false;
    QString name;
    QString summary;
    bool operator==(const AppCardData&) const = default;
};

// One category tile of the home page.
struct CategoryItem {
    QColor color = QColor(0, 0, 0, 0);
    WindowImage icon;
    QString id;  // category key
    QString name;
    bool operator==(const CategoryItem&) const = default;
};

// Everything the detail page shows about one application, which up to three sources may offer.
struct AppDetailData {
    QString age_rating;  // "All ages", "7+", "12+", "18+" or empty
    QString description;
    QString short_name;
    QString flatpak_id;
    bool flatpak_installed = false;
    QString homepage;
    WindowImage icon;
    bool installed = false;  // installed from any of its sources
    QString license;
    QString lutris_id;
    bool lutris_installed = false;
    QString name;
    QString native_id;
    bool native_installed = false;
    QString summary;
    bool verified = false;
    QString version;
    bool operator==(const AppDetailData&) const = default;
};

// One row of the downloads page.
struct TransactionItem {
    QString error;  // failure message of a failed transaction, else empty
    WindowImage icon;
    QString id;  // the daemon's transaction id; empty until the daemon answered
    QString name;
    float progress = 0.0F;  // 0 to 1
    QString status;         // "pending", "running", "completed" or "failed"
    QString kind;           // "install", "remove", "update" or "flatpakref"
    // Identity of the row for the run, set before the daemon has answered; never shown. Rows keep
    // their place on the page by it, and a queued row's cancel names it.
    QString key;
    bool operator==(const TransactionItem&) const = default;
};

}  // namespace vorel::frontend
