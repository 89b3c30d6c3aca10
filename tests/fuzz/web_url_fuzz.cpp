// The URL normaliser on any bytes: a result is printable ASCII (the serialisation removes tabs
// and line breaks, and percent-encodes and
// punycodes the rest) and is its own normal form, so normalising twice changes nothing.
#include "fuzz_support.h"
#include "libvorel/web_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto url = vorel::normalize_url(vorel::fuzz::as_text(data, size));
    if (!url) {
        return 0;
    }
    for (const char c : *url) {
        VOREL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f);
    }
    const auto again = vorel::normalize_url(*url);
    VOREL_FUZZ_CHECK(again.has_value());
    VOREL_FUZZ_CHECK(*again == *url);
    return 0;
}
