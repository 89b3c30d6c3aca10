#pragma once

#include <QString>

namespace vorel::frontend::flatpakref {

// What the confirmation page shows of a Flatpak reference.
struct FlatpakRefInfo {
    QString title;  // Title, or Name when the title is empty
    QString name;   // Name
    QString url;    // Url
    // The reference brings a repository (Url) but no key to check it with (GPGKey).
    bool unsigned_repository = false;
    bool operator==(const FlatpakRefInfo&) const = default;
};

// Reads the keys Name, Title, Url and GPGKey of a reference as the daemon reads them (see
// flatpak_ref::read). Never fails: a missing key gives the empty text, and a reference the reader
// refuses gives empty texts throughout.
FlatpakRefInfo parse_flatpakref(const QString& text);

}  // namespace vorel::frontend::flatpakref
