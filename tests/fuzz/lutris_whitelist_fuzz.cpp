// The curated list of Lutris games, read on any UTF-8 text (the caller refuses other bodies):
// the reader never fails, keeps at most one game per line, and no slug holds a control character
// (a line break or a NUL among them) or a leading "#" line.
#include <algorithm>

#include "fuzz_support.h"
#include "libvorel/control_text.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/providers/lutris/whitelist.h"

namespace lutris = vorel::daemon::providers::lutris;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = vorel::utf8_lossy(vorel::fuzz::as_text(data, size));
    const auto entries = lutris::parse_whitelist(text);
    VOREL_FUZZ_CHECK(entries.size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (const auto& entry : entries) {
        for (const std::string* slug : {&entry.installer_slug, &entry.game_slug}) {
            VOREL_FUZZ_CHECK(!vorel::has_control_characters(*slug));
            VOREL_FUZZ_CHECK(vorel::is_valid_utf8(*slug));
        }
        VOREL_FUZZ_CHECK(!entry.game_slug.starts_with("#"));
    }
    return 0;
}
