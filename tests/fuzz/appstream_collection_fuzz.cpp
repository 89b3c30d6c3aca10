// The AppStream collection reader on any text: parsing the whole document and reading the file
// piece by piece (the way the catalogue is loaded) never crash and give the same components.
#include "fuzz_support.h"
#include "libvorel/appstream_collection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = vorel::fuzz::as_text(data, size);
    std::string buffer(text);
    const auto whole = vorel::appstream::parse_collection(buffer);

    const auto file = vorel::fuzz::scratch_dir() / "appstream.xml";
    vorel::fuzz::write_file(file, text);
    const auto piecewise =
        vorel::appstream::read_collection(file, vorel::appstream::Compression::None);
    VOREL_FUZZ_CHECK(whole.has_value() == piecewise.has_value());
    if (whole) {
        VOREL_FUZZ_CHECK(*whole == *piecewise);
        for (const auto& component : *whole) {
            VOREL_FUZZ_CHECK(!component.id.empty());
        }
    }
    return 0;
}
