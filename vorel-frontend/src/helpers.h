#pragma once

#include <QString>
#include <optional>

#include "libvorel/types.h"
#include "vorel-frontend/src/shared_state.h"
#include "vorel-frontend/src/window/app_window.h"

namespace vorel::frontend::helpers {

// True when the name, lower-cased, ends in one of the package file endings we install
// (".deb", ".rpm", ".pkg.tar.xz", ".pkg.tar.zst", ".appimage"). The file need not exist.
bool is_pkg_file(const QString& name);

// The package name a package file's name stands for (vlc_3.0.20-1_amd64.deb gives vlc); used as
// the search term for a catalogue alternative. The ending tests are case-sensitive.
QString pkg_name_from_filename(const QString& file_name);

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

// Whether a link from catalogue data may be handed to the desktop's opener: only http and https
// links that name a host. Anything else (file:, a bare path, an option-like "-x") is refused.
bool is_openable_url(const QString& link);

// Whether a download address may be fetched: http or https with a host.
bool is_web_address(const QString& address);

// A snapshot of the current proxy; the lock is held only while copying.
std::optional<VorelDaemonProxy> get_proxy(const SharedProxy& shared_proxy);

// The name the window shows for a package id: the detail page's name when the id is one of its
// three ids, else the first matching row of the package list, else of the updates list, else the
// id itself.
QString get_display_name(const AppWindow& window, const QString& package_id);

// The window's name of a provider: Flatpak "Flatpak", Distrobox "Native", Lutris "Lutris",
// AppImage "AppImage".
QString provider_display_name(Provider provider);

// The provider a window name stands for, the inverse of provider_display_name; any other text
// (letter case counts) is Flatpak.
Provider provider_from_display_name(const QString& name);

}  // namespace vorel::frontend::helpers
