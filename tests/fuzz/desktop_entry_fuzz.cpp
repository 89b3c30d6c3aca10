// A native package's icon through its desktop entry, on any content of the entry: the lookup
// never fails and never leaves the folders it is given. The icon folders hold one icon,
// "vorel-fuzz", so that an entry naming it reaches the loading code.
#include "fuzz_support.h"
#include "vorel-frontend/icons/package_icon_sources.h"

namespace {

vorel::frontend::icons::IconPaths paths() {
    const std::filesystem::path root = vorel::fuzz::scratch_dir();
    vorel::frontend::icons::IconPaths p;
    p.config_dir = root / "config";
    p.icon_theme_dirs = {root / "icons"};
    p.desktop_entry_dirs = {root / "applications"};
    p.pixmap_dir = root / "pixmaps";
    p.appimage_icon_dir = root / "appimage-icons";
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::filesystem::path root = vorel::fuzz::scratch_dir();
    // A 1x1 SVG: small enough to render on every run that names it.
    vorel::fuzz::write_file(root / "pixmaps/vorel-fuzz.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>");
    std::filesystem::create_directories(root / "icons");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto icon_paths = paths();
    const std::filesystem::path entry = icon_paths.desktop_entry_dirs.front() / "app.desktop";
    vorel::fuzz::write_file(entry, vorel::fuzz::as_text(data, size));
    const auto icon = vorel::frontend::icons::load_icon_from_desktop(icon_paths, entry);
    if (icon) {
        VOREL_FUZZ_CHECK(icon->rgba.size() == std::size_t{icon->width} * icon->height * 4);
    }
    return 0;
}
