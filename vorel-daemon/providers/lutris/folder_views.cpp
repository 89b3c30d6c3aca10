#include "vorel-daemon/providers/lutris/folder_views.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>

namespace vorel::daemon::providers::lutris {

namespace fs = std::filesystem;

namespace {

// FUSE drivers of disks and disk images: their folders are their own, never others shown again.
constexpr std::array<const char*, 8> kDiskDrivers = {
    "fuse.fusefat",    "fuse.fuse2fs",  "fuse.exfat",        "fuse.ntfs-3g",
    "fuse.squashfuse", "fuse.fuse-zip", "fuse.archivemount", "fuse.ntfs"};

// The mount table writes blanks, tabs, newlines and backslashes as "\ooo".
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + static_cast<long>(i) + 1,
                        text.begin() + static_cast<long>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<FolderViews::Mount> parse_line(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(std::move(field));
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 4)
        return std::nullopt;
    unsigned major = 0, minor = 0;
    if (std::sscanf(fields[2].c_str(), "%u:%u", &major, &minor) != 2)
        return std::nullopt;
    FolderViews::Mount mount;
    mount.device = makedev(major, minor);
    mount.root = unescape(fields[3]);
    mount.point = unescape(fields[4]);
    mount.type = unescape(dash[1]);
    mount.source = unescape(dash[2]);
    mount.options = dash[3];  // unescaped option by option: an escaped "," is not a separator
    return mount;
}

// Whether `inner` is `outer` or lies below it, comparing whole components.
bool within(const fs::path& inner, const fs::path& outer) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// `path` below `point`, as a relative path ("" for the point itself).
fs::path below(const fs::path& path, const fs::path& point) {
    fs::path rest;
    auto [o, i] = std::mismatch(point.begin(), point.end(), path.begin(), path.end());
    for (; i != path.end(); ++i)
        if (!i->empty())
            rest /= *i;
    return rest;
}

// Where the folder `rest` below the mount's root lies in the layer or source `base`.
fs::path in_base(const fs::path& base, const FolderViews::Mount& mount, const fs::path& rest) {
    fs::path at = base;
    for (const fs::path& part : mount.root.relative_path())
        if (!part.empty())
            at /= part;
    return rest.empty() ? at : at / rest;
}

// The value of each option `key` in the overlay's options, unescaped.
std::vector<std::string> option_values(const std::string& options, const std::string& key) {
    std::vector<std::string> values;
    std::size_t start = 0;
    while (start <= options.size()) {
        std::size_t end = options.find(',', start);
        if (end == std::string::npos)
            end = options.size();
        const std::string_view option(options.data() + start, end - start);
        if (option.starts_with(key + "="))
            values.push_back(unescape(option.substr(key.size() + 1)));
        start = end + 1;
    }
    return values;
}

// An overlay's "lowerdir": layers joined by ':' (two for the start of data-only layers), a ':'
// within a layer's path written "\:".
std::vector<std::string> split_layers(const std::string& text) {
    std::vector<std::string> layers(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            layers.back() += text[++i];
        } else if (text[i] == ':') {
            layers.emplace_back();
        } else {
            layers.back() += text[i];
        }
    }
    std::erase_if(layers, [](const std::string& layer) { return layer.empty(); });
    return layers;
}

// mergerfs names its branches in an attribute of its control file: "/disk1/Games=RW:...".
std::optional<std::vector<std::string>> mergerfs_branches(const FolderViews::Mount& mount) {
    const fs::path control = mount.point / ".mergerfs";
    struct stat info {};
    // Only the control file of this very mount: another one mounted over it would name its own.
    if (::stat(control.c_str(), &info) != 0 || info.st_dev != mount.device)
        return std::nullopt;
    std::string value(4096, '\0');
    for (;;) {
        const ssize_t size =
            ::getxattr(control.c_str(), "user.mergerfs.branches", value.data(), value.size());
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno != ERANGE || value.size() > (1u << 20))
            return std::nullopt;
        value.resize(value.size() * 4);
    }
    std::vector<std::string> branches;
    std::size_t start = 0;
    while (start < value.size()) {
        std::size_t end = value.find(':', start);
        if (end == std::string::npos)
            end = value.size();
        std::string branch = value.substr(start, end - start);
        // The branch's mode ("=RW", "=NC,4G") follows its path.
        if (const auto mode = branch.rfind('='); mode != std::string::npos)
            branch.resize(mode);
        if (!branch.empty())
            branches.push_back(std::move(branch));
        start = end + 1;
    }
    if (branches.empty())
        return std::nullopt;
    return branches;
}

FolderView unknown(const FolderViews::Mount& mount, std::string why) {
    FolderView view;
    view.kind = FolderView::Kind::Unknown;
    view.file_system = mount.type;
    view.mount_point = mount.point;
    view.why = std::move(why);
    return view;
}

}  // namespace

std::string FolderView::named() const {
    return "the " + file_system + " file system at " + mount_point.native();
}

FolderViews FolderViews::read() {
    std::vector<Mount> mounts;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);)
        if (auto mount = parse_line(line))
            mounts.push_back(std::move(*mount));
    return FolderViews(std::move(mounts));
}

FolderView FolderViews::view_of(const fs::path& path, dev_t device, ino_t inode) const {
    // The mount the folder lies on: of those of its file system, the one mounted closest above
    // it, the last mounted where two share a place (the one on top).
    const Mount* mount = nullptr;
    for (const Mount& each : mounts_)
        if (each.device == device && each.point.is_absolute() && within(path, each.point) &&
            (!mount || std::distance(each.point.begin(), each.point.end()) >=
                           std::distance(mount->point.begin(), mount->point.end())))
            mount = &each;
    if (!mount)
        return {};
    const std::string& type = mount->type;
    const bool fuse = type == "fuse" || type.starts_with("fuse.");
    if (type != "overlay" && !fuse)
        return {};
    if (type == "fuseblk" ||
        std::find(kDiskDrivers.begin(), kDiskDrivers.end(), type) != kDiskDrivers.end())
        return {};

    FolderView view;
    view.kind = FolderView::Kind::Shown;
    view.file_system = type;
    view.mount_point = mount->point;
    const fs::path rest = below(path, mount->point);
    std::vector<std::string> bases;
    if (type == "overlay") {
        for (const char* key : {"upperdir", "lowerdir+", "datadir+"})
            for (std::string& layer : option_values(mount->options, key))
                bases.push_back(std::move(layer));
        for (const std::string& lower : option_values(mount->options, "lowerdir"))
            for (std::string& layer : split_layers(lower))
                bases.push_back(std::move(layer));
        if (bases.empty())
            return unknown(*mount, "it names no layers");
    } else if (type == "fuse.mergerfs") {
        auto branches = mergerfs_branches(*mount);
        if (!branches)
            return unknown(*mount, "its branches cannot be read");
        bases = std::move(*branches);
    } else if (type == "fuse.bindfs") {
        bases.push_back(mount->source);
    } else if (type == "fuse" && fs::path(mount->source).is_absolute()) {
        // Started by hand, bindfs names no type; it shows each file with the number it has in
        // its source, which is how it is told from a program that shows something else.
        struct stat shown {};
        const fs::path source = in_base(mount->source, *mount, rest);
        if (::stat(source.c_str(), &shown) != 0 || shown.st_ino != inode)
            return unknown(*mount, "it is not known which folders it shows");
        bases.push_back(mount->source);
    } else {
        return unknown(*mount, "it is not known which folders it shows");
    }
    for (const std::string& base : bases) {
        if (!fs::path(base).is_absolute())
            return unknown(*mount, "it names a folder it shows by a relative path: " + base);
        // A layer or branch that is not there any more (or not in this process's view of the
        // mounts) leaves unknown what the view shows.
        struct stat info {};
        if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return unknown(*mount, "the folder it shows, " + base + ", cannot be examined");
        view.backings.push_back(in_base(base, *mount, rest));
    }
    return view;
}

}  // namespace vorel::daemon::providers::lutris
