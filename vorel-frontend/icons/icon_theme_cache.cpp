/*
 * Caches, per list of base folders and theme name, a parsed icon theme together with an in-memory
 * listing of every icon file its size folders hold, and answers lookups from that listing instead
 * of probing the disk. theme() finds or creates the cache entry, reads the theme on first use
 * through Theme::read, and afterwards rereads it only when the recheck interval has passed and the
 * stamp of some watched index file or folder differs. find walks the requested theme, its Inherits
 * chain and finally hicolor through find_in, and each theme answers through Theme::lookup. Callers
 * get shared_ptr<const Theme> snapshots, so a reread replaces the pointer without disturbing
 * readers of the old one.
 */
#include "vorel-frontend/icons/icon_theme_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "libvorel/file_text.h"
#include "vorel-frontend/common/safe_name.h"
#include "vorel-frontend/icons/icon_theme_index.h"

namespace vorel::frontend::icons {

namespace fs = std::filesystem;

namespace {

// What a folder or file looked like when it was read; a change means the theme must be read again.
struct Stamp {
    // A path stat cannot reach gets exists false with all other fields zero, so a folder that
    // appears later also counts as a change.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long mtime_sec = 0;
    long mtime_nsec = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, static_cast<long long>(st.st_mtim.tv_sec),
            st.st_mtim.tv_nsec};
}

// The index into this array is a Hit's ext, so this order is also the preference between files of
// one name in one folder: png, then svg, then xpm.
constexpr std::string_view kExtensions[] = {".png", ".svg", ".xpm"};

}  // namespace

struct IconThemeCache::Theme {
    // One file of an icon, as indexes into index.directories, roots and kExtensions; key() orders
    // hits for lookup.
    struct Hit {
        std::uint32_t dir;
        std::uint16_t base;
        std::uint8_t ext;
        auto key() const { return std::tie(dir, base, ext); }
    };

    bool selectable = false;
    IconThemeIndex index;
    std::vector<fs::path> roots;  // base folder / theme name, one per base folder
    // Icon name without extension mapped to every file carrying it, sorted by key after reading.
    std::unordered_map<std::string, std::vector<Hit>> icons;
    // Every index file and size folder with its stamp at read time, including those that did not
    // exist.
    std::vector<std::pair<fs::path, Stamp>> watched;

    static std::shared_ptr<const Theme> read(const std::vector<fs::path>& bases,
                                             const std::string& name);
    bool changed() const;
    std::optional<fs::path> lookup(const std::string& icon, int size) const;

private:
    // Rebuilds the path from the hit: root "/usr/share/icons/hicolor", folder "48x48/apps", icon
    // "foo" and ext 0 give "/usr/share/icons/hicolor/48x48/apps/foo.png".
    fs::path file_of(const Hit& hit, const std::string& icon) const {
        fs::path path = roots[hit.base] / index.directories[hit.dir].path;
        path /= icon + std::string(kExtensions[hit.ext]);
        return path;
    }
};

struct IconThemeCache::Entry {
    std::mutex mutex;
    std::shared_ptr<const Theme> theme;
    std::chrono::steady_clock::time_point checked_at;
};

std::shared_ptr<const IconThemeCache::Theme> IconThemeCache::Theme::read(
    const std::vector<fs::path>& bases, const std::string& name) {
    auto theme = std::make_shared<Theme>();
    std::optional<QByteArray> index_text;
    // Every base gets a root and a watched index stamp even after an index is found, so an
    // index.theme added to any base later causes a reread; the text comes from the first base
    // whose index.theme exists and yields text.
    for (const auto& base : bases) {
        theme->roots.push_back(base / name);
        const fs::path index_file = theme->roots.back() / "index.theme";
        theme->watched.emplace_back(index_file, stamp_of(index_file));
        if (!index_text && theme->watched.back().second.exists)
            index_text = read_file_bytes(index_file);
    }
    // Without any index the theme stays unselectable and has no icons, but its index stamps are
    // still watched.
    if (!index_text)
        return theme;
    theme->selectable = true;
    theme->index = parse_icon_theme_index(
        std::string_view(index_text->constData(), static_cast<std::size_t>(index_text->size())));

    const auto& dirs = theme->index.directories;
    // Every folder of the index is stamped in every base, existing or not, so a folder created
    // later shows up as a change.
    for (std::uint32_t d = 0; d < dirs.size(); ++d) {
        for (std::uint16_t b = 0; b < theme->roots.size(); ++b) {
            const fs::path folder = theme->roots[b] / dirs[d].path;
            theme->watched.emplace_back(folder, stamp_of(folder));
            if (!theme->watched.back().second.exists)
                continue;
            DIR* listing = ::opendir(folder.c_str());
            if (!listing)
                continue;
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view file = entry->d_name;
                for (std::uint8_t e = 0; e < std::size(kExtensions); ++e) {
                    const auto ext = kExtensions[e];
                    // The name must be longer than the extension, so a bare ".png" is no icon;
                    // break ends the extension loop so a file counts once.
                    if (file.size() > ext.size() && file.ends_with(ext)) {
                        theme->icons[std::string(file.substr(0, file.size() - ext.size()))]
                            .push_back({d, b, e});
                        break;
                    }
                }
            }
            ::closedir(listing);
        }
    }
    // The freedesktop icon-theme order: folder, then base folder, then extension.
    for (auto& [icon, hits] : theme->icons)
        std::sort(hits.begin(), hits.end(),
                  [](const Hit& a, const Hit& b) { return a.key() < b.key(); });
    return theme;
}

// Stats every watched path again; any difference in existence, device, inode or modification time
// counts, so a file added to a folder, which changes the folder's time, triggers a reread.
bool IconThemeCache::Theme::changed() const {
    return std::any_of(watched.begin(), watched.end(),
                       [](const auto& w) { return !(stamp_of(w.first) == w.second); });
}

std::optional<fs::path> IconThemeCache::Theme::lookup(const std::string& icon, int size) const {
    const auto it = icons.find(icon);
    if (it == icons.end())
        return std::nullopt;
    // First pass: the earliest hit, in folder, base, extension order, whose folder serves the size
    // exactly at scale 1.
    for (const Hit& hit : it->second)
        if (index.directories[hit.dir].matches_size(size, 1))
            return file_of(hit, icon);
    const Hit* closest = nullptr;
    int minimal = INT_MAX;
    // Second pass: the hit with the smallest size distance. The strict comparison keeps the
    // earliest hit among equal distances, so Fixed folders of 32 and 64 asked for 48 are both 16
    // away and the one listed first wins.
    for (const Hit& hit : it->second) {
        const int distance = index.directories[hit.dir].size_distance(size, 1);
        if (distance < minimal) {
            closest = &hit;
            minimal = distance;
        }
    }
    if (!closest)
        return std::nullopt;
    return file_of(*closest, icon);
}

IconThemeCache::IconThemeCache(std::chrono::milliseconds recheck_after)
    : recheck_after_(recheck_after) {}

IconThemeCache::~IconThemeCache() = default;

// A function-local static, created on first call with the default five-second recheck interval.
IconThemeCache& IconThemeCache::global() {
    static IconThemeCache cache;
    return cache;
}

// Drops the map entries only; themes already handed out stay alive through their shared pointers,
// and a thread inside theme() keeps its Entry.
void IconThemeCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::shared_ptr<const IconThemeCache::Theme> IconThemeCache::theme(
    const std::vector<fs::path>& bases, const std::string& name) {
    // The key joins the base folders, each followed by a NUL, then one more NUL and the theme
    // name, so different splits of the same characters between folders and name give different
    // keys.
    std::string key;
    for (const auto& base : bases) {
        key += base.native();
        key += '\0';
    }
    key += '\0';
    key += name;

    // The map lock is held only to find or create the slot; reading happens under the entry's own
    // lock, so a slow read of one theme does not block lookups of others, and two threads asking
    // for the same theme read it once.
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        auto& slot = entries_[key];
        if (!slot)
            slot = std::make_shared<Entry>();
        entry = slot;
    }
    std::lock_guard lock(entry->mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!entry->theme) {
        entry->theme = Theme::read(bases, name);
        entry->checked_at = now;
    } else if (now - entry->checked_at >= recheck_after_) {
        if (entry->theme->changed())
            entry->theme = Theme::read(bases, name);
        entry->checked_at = now;
    }
    return entry->theme;
}

bool IconThemeCache::selectable(const std::vector<fs::path>& base_dirs, const std::string& theme) {
    // The name is checked before any cache entry is made, so an unsafe name never reaches the map
    // or the disk.
    return is_safe_path_component(theme) && this->theme(base_dirs, theme)->selectable;
}

std::optional<fs::path> IconThemeCache::find_in(const std::vector<fs::path>& base_dirs,
                                                const std::string& theme_name,
                                                const std::string& icon, int size,
                                                std::vector<std::string>& visited) {
    // visited stops cycles in Inherits, such as two themes inheriting each other, and skips a
    // theme reached twice; the name is recorded even when the theme proves unselectable.
    if (!is_safe_path_component(theme_name) ||
        std::find(visited.begin(), visited.end(), theme_name) != visited.end())
        return std::nullopt;
    visited.push_back(theme_name);
    const auto data = theme(base_dirs, theme_name);
    if (!data->selectable)
        return std::nullopt;
    if (auto file = data->lookup(icon, size))
        return file;
    for (const auto& parent : data->index.inherits)
        if (auto file = find_in(base_dirs, parent, icon, size, visited))
            return file;
    return std::nullopt;
}

std::optional<fs::path> IconThemeCache::find(const std::vector<fs::path>& base_dirs,
                                             const std::string& theme, const std::string& name,
                                             int size) {
    if (!is_safe_path_component(name) || !selectable(base_dirs, theme))
        return std::nullopt;
    std::vector<std::string> visited;
    if (auto file = find_in(base_dirs, theme, name, size, visited))
        return file;
    // Shares visited with the first walk, so a hicolor already reached through Inherits is not
    // searched again.
    return find_in(base_dirs, "hicolor", name, size, visited);
}

}  // namespace vorel::frontend::icons
