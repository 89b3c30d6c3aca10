// The desktop entry and AppStream summary inside an AppImage, read on any text; and the entry
// the daemon writes for an AppImage, from values of any bytes: it keeps its ten lines, and
// reading it gives the values back on one line each.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz_support.h"
#include "vorel-daemon/providers/appimage/desktop_entry.h"
#include "vorel-daemon/providers/appimage/meta.h"
#include "vorel-daemon/providers/appimage/names.h"

namespace appimage = vorel::daemon::providers::appimage;

namespace {

void read_any(std::string_view text) {
    const auto meta = appimage::parse_desktop(text);
    VOREL_FUZZ_CHECK(!meta.icon.has_value());
    for (const std::string* value : {&meta.name, &meta.version, &meta.comment, &meta.categories,
                                     &meta.update_info}) {
        VOREL_FUZZ_CHECK(value->find('\n') == std::string::npos);
    }
    if (const auto summary = appimage::extract_appstream_summary(text)) {
        VOREL_FUZZ_CHECK(!summary->empty());
    }
}

void round_trip(FuzzedDataProvider& in) {
    appimage::DesktopEntryValues v;
    for (std::string* field : {&v.name, &v.comment, &v.path, &v.icon, &v.categories, &v.version,
                               &v.update_info}) {
        *field = in.ConsumeRandomLengthString(64);
    }
    const std::string text = appimage::desktop_entry_text(v);
    VOREL_FUZZ_CHECK(std::count(text.begin(), text.end(), '\n') == 10);
    const auto meta = appimage::parse_desktop(text);
    VOREL_FUZZ_CHECK(meta.name == appimage::single_line(v.name));
    VOREL_FUZZ_CHECK(meta.comment == appimage::single_line(v.comment));
    VOREL_FUZZ_CHECK(meta.categories ==
                     (v.categories.empty() ? "Utility;" : appimage::single_line(v.categories)));
    VOREL_FUZZ_CHECK(meta.version == appimage::single_line(v.version));
    VOREL_FUZZ_CHECK(meta.update_info == appimage::single_line(v.update_info));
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
