#pragma once

#include <QString>

namespace vorel::frontend::flatpakref {

// The three values of a Flatpak reference that the confirmation page shows.
struct FlatpakRefInfo {
    QString title;  // Title=, or Name= when the title is empty
    QString name;   // Name=
    QString url;    // Url=
    bool operator==(const FlatpakRefInfo&) const = default;
};

// Reads the "Name=", "Title=" and "Url=" lines of a reference (trimmed lines, case-sensitive keys,
// a later line replaces an earlier one). Never fails: missing keys give empty texts.
FlatpakRefInfo parse_flatpakref(const QString& text);

}  // namespace vorel::frontend::flatpakref
