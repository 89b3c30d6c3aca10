#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorel::frontend::icons {

// Freedesktop icon-theme lookup over a list of base folders, with each theme's index and the
// file names of all its folders kept in memory. Without it one missing icon costs a file check
// per folder, base folder, extension and theme (some 10^5 for hicolor and Adwaita), and a list
// of a thousand packages without icons would take minutes.
//
// A theme is read again when one of its folders or index files has changed; that is checked at
// most once per `recheck_after`, so an icon installed meanwhile is found within that time.
// Thread-safe: lookups may run on any number of threads at once.
class IconThemeCache {
public:
    explicit IconThemeCache(std::chrono::milliseconds recheck_after = std::chrono::seconds(5));
    ~IconThemeCache();
    IconThemeCache(const IconThemeCache&) = delete;
    IconThemeCache& operator=(const IconThemeCache&) = delete;

    // The process-wide cache the program uses.
    static IconThemeCache& global();

    // Whether `theme` can be selected: an index.theme exists in one of the base folders.
    bool selectable(const std::vector<std::filesystem::path>& base_dirs, const std::string& theme);

    // The file the Icon Theme Specification picks for `name` at `size` (scale 1) in `theme` and
    // the themes it inherits, then in "hicolor". nullopt when `theme` cannot be selected, when
    // no folder holds the name, or when the theme or icon name is not a single safe path
    // component. The file is as last listed; the caller checks that it still exists.
    std::optional<std::filesystem::path> find(const std::vector<std::filesystem::path>& base_dirs,
                                              const std::string& theme, const std::string& name,
                                              int size);

    void clear();

private:
    struct Theme;
    struct Entry;

    std::shared_ptr<const Theme> theme(const std::vector<std::filesystem::path>& base_dirs,
                                       const std::string& name);
    std::optional<std::filesystem::path> find_in(
        const std::vector<std::filesystem::path>& base_dirs, const std::string& theme_name,
        const std::string& icon, int size, std::vector<std::string>& visited);

    const std::chrono::milliseconds recheck_after_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Entry>> entries_;
};

}  // namespace vorel::frontend::icons
