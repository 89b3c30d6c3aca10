// The readers of an AppImage's names and update information on any text: `parse_github_info`
// (both forms, with the default and a fuzzed web host) and the stem of a file name. Update
// information comes from the AppImage file itself, file names from the user's folder.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/providers/appimage/github_info.h"
#include "vorel-daemon/providers/appimage/names.h"

namespace appimage = vorel::daemon::providers::appimage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string host = in.ConsumeBool() ? "github.com" : in.ConsumeRandomLengthString(16);
    const std::string text = in.ConsumeRemainingBytesAsString();

    if (const auto info = appimage::parse_github_info(text, host)) {
        VOREL_FUZZ_CHECK(info->owner.size() <= text.size() && info->repo.size() <= text.size());
        VOREL_FUZZ_CHECK(info->owner.find('|') == std::string::npos);
        VOREL_FUZZ_CHECK(info->repo.find('|') == std::string::npos);
    }

    // The text as one file name in a folder (a "/" in it starts another component).
    const std::filesystem::path path = std::filesystem::path("/home/u/Applications") / text;
    const auto stem = appimage::stem_from_path(path);
    VOREL_FUZZ_CHECK(stem.has_value() == appimage::is_appimage_path(path));
    if (stem) {
        VOREL_FUZZ_CHECK(vorel::is_valid_utf8(*stem));
        VOREL_FUZZ_CHECK(!appimage::has_control_characters(*stem));
        VOREL_FUZZ_CHECK(stem->find('/') == std::string::npos);
        VOREL_FUZZ_CHECK(path.filename().native().starts_with(*stem));
    }
    (void)appimage::quoted(text);
    VOREL_FUZZ_CHECK(!appimage::has_control_characters(appimage::single_line(text)));
    VOREL_FUZZ_CHECK(vorel::is_valid_utf8(appimage::display_form(path)));
    return 0;
}
