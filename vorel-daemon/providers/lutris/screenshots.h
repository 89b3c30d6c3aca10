#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorel::daemon::providers::lutris {

// At most this many screenshots are taken from a game page.
inline constexpr std::size_t kMaxScreenshots = 5;

// The screenshot addresses of a Lutris game page: the "href" of every link inside the element
// whose id is "screenshots", in document order, at most kMaxScreenshots; links without "href"
// are skipped and not counted; "//host/..." gets "https:" in front, anything else is kept as it
// is. The page goes through a real HTML parser, so markup that merely looks like a link (in a
// comment, a script or an attribute) is never taken.
std::vector<std::string> screenshot_links(std::string_view html);

}  // namespace vorel::daemon::providers::lutris
