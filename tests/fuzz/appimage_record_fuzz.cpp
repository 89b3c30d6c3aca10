// The AppImage `.info` record. The first input byte picks what is fuzzed:
//  - even: any text is read as a record: a package comes out only with a non-empty STEM line,
//    and its id is "appimage:" and that stem;
//  - odd: seven values of any bytes are written as a record and read back: the text keeps its
//    seven lines, and every value comes back as written on one line (control characters spaces).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz_support.h"
#include "vorel-daemon/providers/appimage/names.h"
#include "vorel-daemon/providers/appimage/record.h"

namespace appimage = vorel::daemon::providers::appimage;

namespace {

void read_any(std::string_view text) {
    const auto package = appimage::parse_info(text);
    const auto stem = appimage::first_value(text, "STEM=");
    if (!package) {
        return;
    }
    VOREL_FUZZ_CHECK(package->provider == vorel::Provider::AppImage);
    VOREL_FUZZ_CHECK(package->id.starts_with("appimage:") && package->id.size() > 9);
    VOREL_FUZZ_CHECK(stem.has_value());
}

void round_trip(FuzzedDataProvider& in) {
    appimage::RecordValues v;
    for (std::string* field : {&v.stem, &v.name, &v.version, &v.description, &v.path,
                               &v.update_info, &v.icon_path}) {
        *field = in.ConsumeRandomLengthString(64);
    }
    const std::string text = appimage::record_text(v);
    VOREL_FUZZ_CHECK(std::count(text.begin(), text.end(), '\n') == 7);
    VOREL_FUZZ_CHECK(appimage::record_lines(text).size() == 7);
    VOREL_FUZZ_CHECK(appimage::first_value(text, "PATH=") == appimage::single_line(v.path));
    VOREL_FUZZ_CHECK(appimage::first_value(text, "UPDATE_INFO=") ==
                     appimage::single_line(v.update_info));

    const auto package = appimage::parse_info(text);
    const std::string stem = appimage::single_line(v.stem);
    VOREL_FUZZ_CHECK(package.has_value() == !stem.empty());
    if (!package) {
        return;
    }
    const std::string name = appimage::single_line(v.name);
    const std::string description = appimage::single_line(v.description);
    const std::string icon = appimage::single_line(v.icon_path);
    VOREL_FUZZ_CHECK(package->id == "appimage:" + stem);
    VOREL_FUZZ_CHECK(package->name == (name.empty() ? stem : name));
    VOREL_FUZZ_CHECK(package->version == appimage::single_line(v.version));
    VOREL_FUZZ_CHECK(package->description ==
                     (description.empty() ? "AppImage application" : description));
    VOREL_FUZZ_CHECK(package->icon_url ==
                     (icon.empty() ? std::nullopt : std::optional<std::string>(icon)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) == 0) {
        read_any(vorel::fuzz::as_text(data + 1, size - 1));
    } else {
        FuzzedDataProvider in(data + 1, size - 1);
        round_trip(in);
    }
    return 0;
}
