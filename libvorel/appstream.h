#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libvorel/appstream_component.h"

namespace vorel::appstream {

// A catalogue component with the name of the Flatpak remote whose AppStream data held it.
struct CatalogueComponent {
    Component component;
    std::optional<std::string> remote;  // always set for components read from the catalogue folders
    bool operator==(const CatalogueComponent&) const = default;
};

// The local Flatpak AppStream catalogue: every component of every remote and architecture, in the
// order read. The same application may appear several times (two remotes, two architectures, both
// installations); nothing is merged or filtered.
class AppStreamDb {
public:
    AppStreamDb() = default;
    explicit AppStreamDb(std::vector<CatalogueComponent> components);

    // The catalogue folders, system first: $FLATPAK_SYSTEM_DIR/appstream (when the variable is set
    // and not empty, as libflatpak does) else "/var/lib/flatpak/appstream"; then
    // $HOME/.local/share/flatpak/appstream (left out when HOME is unset or empty).
    static std::vector<std::filesystem::path> default_roots();

    // Reads each root in turn: every remote folder, every architecture folder in it, in listing
    // order, and of its "active" folder "appstream.xml.gz", or "appstream.xml" when there is no
    // compressed file. Anything unreadable or unparsable contributes nothing; never fails.
    static AppStreamDb load(const std::vector<std::filesystem::path>& roots);

    // load(default_roots()).
    static AppStreamDb load_flatpak();

    // The process-wide catalogue: loaded with load_flatpak() on the first call (which blocks, and
    // callers on other threads wait for it), the same object afterwards, never reloaded. Safe to
    // read from any thread.
    static const AppStreamDb& get_static();

    const std::vector<CatalogueComponent>& components() const { return components_; }

    // The first component whose id equals `id` byte for byte, or null.
    const CatalogueComponent* find(std::string_view id) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::vector<CatalogueComponent> components_;
    // id -> index of its first component.
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> first_by_id_;
};

}  // namespace vorel::appstream
