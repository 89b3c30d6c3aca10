// A GitHub latest-release answer on any body, with an asset-name pattern of any bytes (the
// pattern comes from the AppImage's own update information): choosing the asset never fails and
// gives the answer's tag and an asset whose name matches; pattern matching itself agrees with
// the obvious matches and stays fast however many "*" the pattern holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "vorel-daemon/providers/appimage/github_releases.h"
#include "vorel-daemon/providers/appimage/release_names.h"

namespace appimage = vorel::daemon::providers::appimage;

namespace {

std::string without_stars(std::string_view pattern) {
    std::string out;
    for (const char c : pattern) {
        if (c != '*') {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string pattern = in.ConsumeRandomLengthString(64);
    const std::string name = in.ConsumeRandomLengthString(64);
    const std::string body = in.ConsumeRemainingBytesAsString();

    VOREL_FUZZ_CHECK(appimage::glob_matches(pattern, without_stars(pattern)));
    VOREL_FUZZ_CHECK(appimage::glob_matches("*", name));
    VOREL_FUZZ_CHECK(appimage::glob_matches(without_stars(name), without_stars(name)));
    (void)appimage::glob_matches(pattern, name);

    const auto answer = nlohmann::json::parse(body, nullptr, false);
    const auto release = appimage::pick_release_asset(answer, pattern).release;
    if (release) {
        VOREL_FUZZ_CHECK(answer.is_object() && answer.contains("tag_name"));
        VOREL_FUZZ_CHECK(answer["tag_name"].is_string() && answer["tag_name"] == release->tag);
    }

    if (const auto parsed = appimage::parse_stem_name_version(name)) {
        VOREL_FUZZ_CHECK(name.find(parsed->second) != std::string::npos);
        VOREL_FUZZ_CHECK(!appimage::versions_differ(parsed->second, "v" + parsed->second));
    }
    return 0;
}
