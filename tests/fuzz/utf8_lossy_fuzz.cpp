// The two readers of bytes as UTF-8 that the parsers rely on (libvorel's and tamber's, one
// U+FFFD per maximal invalid subpart both) on any bytes: they agree byte for byte, their result
// is valid UTF-8, valid input comes back unchanged, and the validity check agrees with them.
#include "fuzz_support.h"
#include "libvorel/utf8_lossy.h"
#include "tamber/console.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = vorel::fuzz::as_text(data, size);
    const std::string ours = vorel::utf8_lossy(bytes);
    const std::string tambers = tamber::text::utf8_lossy(bytes);
    VOREL_FUZZ_CHECK(ours == tambers);
    VOREL_FUZZ_CHECK(vorel::is_valid_utf8(ours));
    VOREL_FUZZ_CHECK(vorel::utf8_lossy(ours) == ours);
    VOREL_FUZZ_CHECK(vorel::is_valid_utf8(bytes) == (ours == bytes));
    return 0;
}
