// The daemon's Flatpak reference reader on any bytes: it never crashes; it either refuses the
// reference with the key-file reader's reason, or every value it gives is valid UTF-8, and the
// key's Base64 text has no blanks around it.
#include "fuzz_support.h"
#include "libvorel/utf8_lossy.h"
#include "vorel-daemon/providers/flatpak/ref_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorel::daemon::providers::flatpak::RefFile;
    const auto ref = RefFile::parse(vorel::fuzz::as_text(data, size));
    if (!ref) {
        VOREL_FUZZ_CHECK(
            ref.error().to_string().rfind("Transaction failed: Invalid .flatpakref: ", 0) == 0);
        return 0;
    }
    for (const std::string* value : {&ref.value().url, &ref.value().gpg_key,
                                     &ref.value().suggest_remote_name, &ref.value().name})
        VOREL_FUZZ_CHECK(vorel::is_valid_utf8(*value));
    const std::string& key = ref.value().gpg_key;
    VOREL_FUZZ_CHECK(key.empty() || (key.front() != ' ' && key.back() != ' ' &&
                                     key.front() != '\t' && key.back() != '\t'));
    return 0;
}
