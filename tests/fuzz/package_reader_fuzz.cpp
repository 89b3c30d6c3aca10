// The package-list reader on any text: it never crashes, and whatever it accepts is written back
// by the JSON writer into a text that reads as the same list (and writes the same again).
#include "fuzz_support.h"
#include "libvorel/types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = vorel::packages_from_json(vorel::fuzz::as_text(data, size));
    if (!read) {
        VOREL_FUZZ_CHECK(!read.error().empty());
        return 0;
    }
    const std::string written = vorel::to_json(read.value());
    const auto again = vorel::packages_from_json(written);
    VOREL_FUZZ_CHECK(again.ok());
    VOREL_FUZZ_CHECK(again.value() == read.value());
    VOREL_FUZZ_CHECK(vorel::to_json(again.value()) == written);
    return 0;
}
