/*
 * Finds icon files under a folder and picks one of them. A Walk resolves the root once, then
 * recursively lists folders, keeping regular files with an icon extension. It records each
 * folder's device and inode pair so that none is entered twice. It follows symbolic links only
 * when their resolved target lies inside the resolved root. Selection splits the candidates into
 * PNGs and others, and takes the largest file of the first group that yields one.
 */
#include "tamber/icon.h"

#include <sys/stat.h>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace tamber {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string lower_extension(const fs::path& path) {
    // extension() keeps the leading dot (".PNG"), which is dropped before lowering to give "png";
    // a name without an extension gives an empty string.
    std::string ext = path.extension().native();
    if (!ext.empty())
        ext.erase(0, 1);
    return ascii_lower(std::move(ext));
}

bool is_icon_extension(const std::string& ext) {
    return ext == "png" || ext == "svg" || ext == "xpm" || ext == "ico";
}

// The resolved form of a path, or empty when it cannot be resolved (a broken link).
std::string resolved(const fs::path& path) {
    // realpath with a null buffer returns memory from malloc, so the unique_ptr releases it with
    // free on every return.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

class Walk {
public:
    // root_ holds the resolved root, against which inside_tree compares link targets; it stays
    // empty when the root cannot be resolved, and run then returns nothing.
    explicit Walk(const fs::path& root) : root_(resolved(root)) {}

    std::vector<fs::path> run(const fs::path& root) {
        struct stat st {};
        // The root's own identity goes into visited_ first, so a link leading back to the root is
        // not walked again.
        if (!root_.empty() && ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            visited_.insert({st.st_dev, st.st_ino});
            walk(root);
        }
        return std::move(found_);
    }

private:
    bool inside_tree(const fs::path& link) const {
        const std::string target = resolved(link);
        if (target.empty())
            return false;
        if (target == root_)
            return true;
        // With root "/a/b", "/a/b/c" is inside, while "/a/bc" fails the '/' check; a root of "/"
        // holds every resolved target.
        return root_ == "/" || (target.size() > root_.size() && target.starts_with(root_) &&
                                target[root_.size()] == '/');
    }

    void walk(const fs::path& dir) {
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec)
            return;
        // An error while advancing ends this folder's listing and keeps what was found so far.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                return;
            visit(it->path(), *it);
        }
    }

    void visit(const fs::path& path, const fs::directory_entry& entry) {
        std::error_code ec;
        // symlink_status describes the entry itself, so a link is seen as a link and checked below
        // rather than followed.
        const fs::file_status own = entry.symlink_status(ec);
        if (ec)
            return;
        if (fs::is_directory(own)) {
            descend(path);
            return;
        }
        if (fs::is_regular_file(own)) {
            if (is_icon_extension(lower_extension(path)))
                found_.push_back(path);
            return;
        }
        if (!fs::is_symlink(own))
            return;  // devices, sockets, pipes
        struct stat st {};
        // stat follows the link, so a broken link fails here and is skipped.
        if (::stat(path.c_str(), &st) != 0 || !inside_tree(path))
            return;
        if (S_ISDIR(st.st_mode))
            descend(path);
        else if (S_ISREG(st.st_mode) && is_icon_extension(lower_extension(path)))
            found_.push_back(path);
    }

    void descend(const fs::path& dir) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0)
            return;
        // insert gives false when the pair is already present, which stops cycles and repeat
        // visits to a folder reached by two routes.
        if (!visited_.insert({st.st_dev, st.st_ino}).second)
            return;
        walk(dir);
    }

    std::string root_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    std::vector<fs::path> found_;
};

}  // namespace

namespace icon {

std::vector<fs::path> find_icons_in_dir(const fs::path& dir) {
    return Walk(dir).run(dir);
}

std::optional<fs::path> select_best_icon(const std::vector<fs::path>& icons) {
    std::vector<fs::path> png;
    std::vector<fs::path> others;
    for (const auto& path : icons)
        (lower_extension(path) == "png" ? png : others).push_back(path);
    if (!png.empty()) {
        // When every PNG is unreadable or empty, heaviest_icon gives none and the other formats
        // are tried.
        if (auto best = select_best_icon::heaviest_icon(png))
            return best;
    }
    if (others.empty())
        return std::nullopt;
    return select_best_icon::heaviest_icon(others);
}

}  // namespace icon

namespace select_best_icon {

std::optional<fs::path> heaviest_icon(const std::vector<fs::path>& paths) {
    std::optional<fs::path> best;
    // Starting at 0 with a strict > means a file of length 0 never wins and the first of equal
    // sizes is kept; sizes 0, 40, 40 choose the second path.
    off_t best_size = 0;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            continue;
        if (st.st_size > best_size) {
            best = path;
            best_size = st.st_size;
        }
    }
    return best;
}

}  // namespace select_best_icon

}  // namespace tamber
