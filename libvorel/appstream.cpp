#include "libvorel/appstream.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "libvorel/appstream_collection.h"
#include "libvorel/utf8_lossy.h"

namespace vorel::appstream {
namespace {

bool metadata_readable(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The entries of a folder in the order the system lists them; empty when it cannot be listed.
// An entry that cannot be read ends the listing early, as nothing after it can be reached.
std::vector<std::filesystem::path> list(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        entries.push_back(it->path());
    }
    return entries;
}

void load_root(const std::filesystem::path& root, std::vector<CatalogueComponent>& out) {
    for (const auto& remote_dir : list(root)) {
        const std::string remote = utf8_lossy(remote_dir.filename().native());
        for (const auto& arch_dir : list(remote_dir)) {
            const auto active = arch_dir / "active";
            std::optional<std::vector<Component>> components;
            if (const auto gz = active / "appstream.xml.gz"; metadata_readable(gz)) {
                // A compressed file that does not read is not replaced by the plain one.
                components = read_collection(gz, Compression::Gzip);
            } else if (const auto plain = active / "appstream.xml"; metadata_readable(plain)) {
                components = read_collection(plain, Compression::None);
            }
            if (!components) {
                continue;
            }
            out.reserve(out.size() + components->size());
            for (auto& component : *components) {
                out.push_back(CatalogueComponent{std::move(component), remote});
            }
        }
    }
}

}  // namespace

AppStreamDb::AppStreamDb(std::vector<CatalogueComponent> components)
    : components_(std::move(components)) {
    first_by_id_.reserve(components_.size());
    for (std::size_t i = 0; i < components_.size(); ++i) {
        first_by_id_.try_emplace(components_[i].component.id, i);  // keeps the first
    }
}

std::vector<std::filesystem::path> AppStreamDb::default_roots() {
    std::vector<std::filesystem::path> roots;
    const char* system_dir = std::getenv("FLATPAK_SYSTEM_DIR");
    if (system_dir != nullptr && *system_dir != '\0') {
        roots.emplace_back(std::filesystem::path(system_dir) / "appstream");
    } else {
        roots.emplace_back("/var/lib/flatpak/appstream");
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        roots.emplace_back(std::filesystem::path(home) / ".local/share/flatpak/appstream");
    }
    return roots;
}

AppStreamDb AppStreamDb::load(const std::vector<std::filesystem::path>& roots) {
    std::vector<CatalogueComponent> components;
    for (const auto& root : roots) {
        load_root(root, components);
    }
    return AppStreamDb(std::move(components));
}

AppStreamDb AppStreamDb::load_flatpak() {
    return load(default_roots());
}

const AppStreamDb& AppStreamDb::get_static() {
    // A function-local static is initialised exactly once; concurrent first callers wait.
    static const AppStreamDb db = load_flatpak();
    return db;
}

const CatalogueComponent* AppStreamDb::find(std::string_view id) const {
    const auto it = first_by_id_.find(id);
    return it == first_by_id_.end() ? nullptr : &components_[it->second];
}

}  // namespace vorel::appstream
