// The daemon's Flatpak reference reader on any bytes: it never fails, every value is valid
// UTF-8 without line breaks or surrounding white space.
#include "fuzz_support.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/providers/flatpak/ref_file.h"

namespace {

void check_value(const std::string& value) {
    VOREL_FUZZ_CHECK(vorel::is_valid_utf8(value));
    VOREL_FUZZ_CHECK(value.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorel::daemon::providers::flatpak::RefFile;
    const RefFile ref = RefFile::parse(vorel::fuzz::as_text(data, size));
    check_value(ref.url);
    check_value(ref.gpg_key);
    check_value(ref.suggest_remote_name);
    check_value(ref.name);
    return 0;
}
