#pragma once

#include <QString>

namespace vorel::frontend::flatpakref {

// What the confirmation page shows of a Flatpak reference.
struct FlatpakRefInfo {
    QString title;  // Title=, or Name= when the title is empty
    QString name;   // Name=
    QString url;    // Url=
    // The reference brings a repository (Url=) but no key to check it with (GPGKey=).
    bool unsigned_repository = false;
    bool operator==(const FlatpakRefInfo&) const = default;
};

// Reads the "Name=", "Title=", "Url=" and "GPGKey=" lines of a reference (trimmed lines,
// case-sensitive keys, a later line replaces an earlier one). Never fails: missing keys give empty
// texts.
FlatpakRefInfo parse_flatpakref(const QString& text);

}  // namespace vorel::frontend::flatpakref
