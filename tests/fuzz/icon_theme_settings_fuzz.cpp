// The readers of the user's icon theme on any content of gtk-4.0/settings.ini,
// gtk-3.0/settings.ini or kdeglobals (the first input byte picks the file): they never fail, and
// a theme found is one trimmed line's value.
#include <algorithm>

#include "fuzz_support.h"
#include "vorel-frontend/icons/icon_theme_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const kFiles[] = {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini",
                                         "kdeglobals"};
    const std::filesystem::path config = vorel::fuzz::scratch_dir() / "config";
    std::filesystem::remove_all(config);
    vorel::fuzz::write_file(config / kFiles[data[0] % 3], vorel::fuzz::as_text(data + 1, size - 1));

    const auto theme = vorel::frontend::icons::user_icon_theme(config);
    if (theme) {
        VOREL_FUZZ_CHECK(theme->find('\n') == std::string::npos);
    }
    const auto themes = vorel::frontend::icons::icon_theme_list(config);
    VOREL_FUZZ_CHECK(std::find(themes.begin(), themes.end(), "hicolor") != themes.end());
    return 0;
}
