// The Distrobox `.info` record. The first input byte picks what is fuzzed:
//  - even: any text is read as a record: a package comes out only with a guessed name and a
//    container, neither holding a control character, and its id is built from them;
//  - odd: a record is written for a package file of any name (its guessed name) and single-line
//    values, and read back value for value; the package id splits back into its parts.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "libvorel/control_text.h"
#include "vorel-daemon/providers/native/family.h"
#include "vorel-daemon/providers/native/record.h"

namespace providers = vorel::daemon::providers;

namespace {

std::string one_line(FuzzedDataProvider& in) {
    std::string value = in.ConsumeRandomLengthString(32);
    std::erase_if(value, [](char c) { return c == '\n' || c == '\r'; });
    return value;
}

void read_any(std::string_view text) {
    const auto package = providers::parse_info(text);
    const auto guessed = providers::record_value(text, "GUESSED_NAME");
    const auto container = providers::record_value(text, "CONTAINER");
    const auto usable = [](const std::optional<std::string>& part) {
        return part && !part->empty() && !vorel::has_control_characters(*part);
    };
    VOREL_FUZZ_CHECK(package.has_value() == (usable(guessed) && usable(container)));
    if (package) {
        VOREL_FUZZ_CHECK(package->provider == vorel::Provider::Distrobox);
        VOREL_FUZZ_CHECK(package->id.starts_with("distrobox:" + *container + ":" + *guessed + ":"));
        VOREL_FUZZ_CHECK(!package->name.empty());
    }
}

void round_trip(FuzzedDataProvider& in) {
    static constexpr std::string_view kSuffixes[] = {".deb", ".rpm", ".pkg.tar.xz", ".pkg.tar.zst"};
    const std::string file_name =
        in.ConsumeRandomLengthString(32) + std::string(in.PickValueInArray(kSuffixes));
    const auto family = providers::family_of_file_name(file_name);
    VOREL_FUZZ_CHECK(family.has_value());
    providers::NativeRecord r;
    r.guessed_name = providers::guessed_name(file_name, family->type);
    // Installing refuses these: they would split the record's line or the id, or cut its path.
    if (r.guessed_name.find(':') != std::string::npos ||
        vorel::has_control_characters(r.guessed_name)) {
        return;
    }
    r.pkg_type = std::string(providers::type_text(family->type));
    r.container = std::string(providers::container_name(family->type));
    r.real_name = one_line(in);
    const std::string text = providers::record_text(r);
    VOREL_FUZZ_CHECK(providers::record_value(text, "GUESSED_NAME") == r.guessed_name);
    VOREL_FUZZ_CHECK(providers::record_value(text, "REAL_NAME") == r.real_name);
    VOREL_FUZZ_CHECK(providers::record_value(text, "PKG_TYPE") == r.pkg_type);
    VOREL_FUZZ_CHECK(providers::record_value(text, "CONTAINER") == r.container);
    read_any(text);
    const auto package = providers::parse_info(text);
    VOREL_FUZZ_CHECK(package.has_value() == !r.guessed_name.empty());
    if (package) {
        VOREL_FUZZ_CHECK(package->id ==
                         "distrobox:" + r.container + ":" + r.guessed_name + ":" + r.pkg_type);
    }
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
