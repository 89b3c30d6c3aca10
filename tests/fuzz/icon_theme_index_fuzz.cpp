// The icon-theme index reader on any text, and the size arithmetic on what it read: folders are
// relative and never reach upwards, sizes and scales are positive, and size distances are never
// negative whatever the sizes asked for.
#include <climits>

#include "fuzz_support.h"
#include "vorel-frontend/icons/icon_theme_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorel::frontend::icons::parse_icon_theme_index;
    const auto index = parse_icon_theme_index(vorel::fuzz::as_text(data, size));
    for (const std::string& theme : index.inherits) {
        VOREL_FUZZ_CHECK(!theme.empty());
    }
    static constexpr int kSizes[] = {INT_MIN, -1, 0, 1, 16, 48, 64, 256, INT_MAX};
    static constexpr int kScales[] = {INT_MIN, -1, 0, 1, 2, INT_MAX};
    for (const auto& dir : index.directories) {
        VOREL_FUZZ_CHECK(!dir.path.empty() && dir.path.front() != '/');
        VOREL_FUZZ_CHECK(dir.path != ".." && !dir.path.starts_with("../") &&
                         dir.path.find("/../") == std::string::npos && !dir.path.ends_with("/.."));
        VOREL_FUZZ_CHECK(dir.size > 0 && dir.scale > 0);
        for (const int icon_size : kSizes) {
            for (const int scale : kScales) {
                (void)dir.matches_size(icon_size, scale);
                VOREL_FUZZ_CHECK(dir.size_distance(icon_size, scale) >= 0);
            }
        }
    }
    return 0;
}
