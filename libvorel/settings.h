#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "libvorel/result.h"
#include "libvorel/types.h"

namespace vorel {

// Applications for which the native source is preferred over every other source, as the text of
// a JSON array of ids; read from this text on each use.
inline constexpr std::string_view NATIVE_PREFERRED_APPS = R"([
  "com.valvesoftware.Steam",
  "org.kde.discover",
  "com.bitwarden.desktop",
  "dev.zed.Zed",
  "com.sublimehq.SublimeText",
  "com.visualstudio.code",
  "com.vscodium.codium",
  "com.github.xournalpp.xournalpp",
  "org.godotengine.Godot"
]
)";

// The graphical program's preferences, stored in "settings.toml" in the user's configuration
// folder.
struct Settings {
    Provider preferred_provider = Provider::Flatpak;
    bool ignore_native_preference = false;

    // $XDG_CONFIG_HOME/vorel/settings.toml, or $HOME/.config/vorel/settings.toml; built on each
    // call. An empty XDG_CONFIG_HOME counts as unset.
    static std::filesystem::path path();

    // The stored settings, or the defaults when the file is missing, unreadable, not valid TOML,
    // or lacks either key or holds a wrong value. Never fails, never writes.
    static Settings load();

    // Writes the file (creating its folder when needed). The new file replaces the old one only
    // once it is completely written, so a failed save leaves the previous file as it was.
    // The error is the underlying failure's text.
    Expected<void, std::string> save() const;

    // The source to prefer for an application id: Distrobox for an id on the built-in list
    // (exact match) unless the list is switched off, otherwise `preferred_provider`.
    Provider preferred_for(std::string_view app_id) const;

    bool operator==(const Settings&) const = default;
};

}  // namespace vorel
