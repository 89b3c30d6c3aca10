#pragma once

// How the detail page's record is put together from the catalogue entry and the daemon's
// packages. Pure: the loader supplies the lists, the icon and the verified flag.

#include <QString>
#include <optional>
#include <vector>

#include "libvorel/types.h"
#include "vorel-frontend/catalogue/catalogue_entry.h"
#include "vorel-frontend/window/window_records.h"

namespace vorel::frontend::detail {

// The text the daemon is searched for: the catalogue entry's name when the requested id has an
// entry, else the requested id up to its first ";".
QString search_term(const QString& requested_id,
                    const std::optional<catalogue::AppStreamEntry>& entry);

// At most one package per source; AppImage packages are never matched.
struct Matches {
    std::optional<Package> flatpak;
    std::optional<Package> native;  // provider Distrobox
    std::optional<Package> lutris;
};

// The first qualifying package per source in `candidates` (search results, then installed
// packages). Flatpak: same id, same id ignoring case, or same name ignoring case as the term.
// Native: id up to its first ";" or name equal to the term ignoring case. Lutris: same id, or
// same name as the term ignoring case.
Matches match_packages(const std::vector<Package>& candidates, const QString& requested_id,
                       const QString& term);

// How the verified badge is decided for a matched Flatpak package.
enum class Verification { NotVerified, AskFlathub, Trusted };
Verification verification_for(const Matches& matches);

// The page's record without icon and verified flag, and the screenshot addresses to load.
struct DetailPlan {
    AppDetailData data;
    std::vector<QString> screenshots;
};

DetailPlan assemble_detail(const QString& requested_id,
                           const std::optional<catalogue::AppStreamEntry>& entry,
                           const QString& term, const Matches& matches,
                           const std::vector<Package>& installed);

}  // namespace vorel::frontend::detail
