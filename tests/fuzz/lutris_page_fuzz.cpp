// The screenshot links of a Lutris game page, read on any HTML: the reader never fails and gives
// at most five links, each the value of a link's address ("//host" ones made https).
#include "fuzz_support.h"
#include "vorel-daemon/providers/lutris/screenshots.h"

namespace lutris = vorel::daemon::providers::lutris;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto links = lutris::screenshot_links(vorel::fuzz::as_text(data, size));
    VOREL_FUZZ_CHECK(links.size() <= lutris::kMaxScreenshots);
    for (const std::string& link : links) {
        VOREL_FUZZ_CHECK(!link.starts_with("//"));
    }
    return 0;
}
