// The one reader of bytes as UTF-8 that the parsers and the AppImage names rely on (one U+FFFD
// per maximal invalid subpart), on any bytes: its result is valid UTF-8, valid input comes back
// unchanged, and the validity check agrees with it.
#include "fuzz_support.h"
#include "libvorel/utf8_lossy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = vorel::fuzz::as_text(data, size);
    const std::string lossy = vorel::utf8_lossy(bytes);
    VOREL_FUZZ_CHECK(vorel::is_valid_utf8(lossy));
    VOREL_FUZZ_CHECK(vorel::utf8_lossy(lossy) == lossy);
    VOREL_FUZZ_CHECK(vorel::is_valid_utf8(bytes) == (lossy == bytes));
    // Each replacement stands for at least one byte, so the text never grows beyond three
    // bytes per input byte.
    VOREL_FUZZ_CHECK(lossy.size() <= 3 * bytes.size());
    return 0;
}
