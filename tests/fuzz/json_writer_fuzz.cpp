// The JSON writer on packages made of any bytes: writing never fails, and the reader gives the
// same list back exactly when every text is valid UTF-8 (the writer passes other bytes through,
// which the reader refuses).
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "libvorel/types.h"
#include "libvorel/utf8_lossy.h"

namespace {

constexpr vorel::Provider kProviders[] = {vorel::Provider::Flatpak, vorel::Provider::Distrobox,
                                          vorel::Provider::Lutris, vorel::Provider::AppImage};

std::optional<std::string> maybe_text(FuzzedDataProvider& in) {
    if (!in.ConsumeBool()) {
        return std::nullopt;
    }
    return in.ConsumeRandomLengthString();
}

bool all_valid(const vorel::Package& p) {
    bool valid = vorel::is_valid_utf8(p.id) && vorel::is_valid_utf8(p.name) &&
                 vorel::is_valid_utf8(p.version) && vorel::is_valid_utf8(p.description);
    valid = valid && (!p.icon_url || vorel::is_valid_utf8(*p.icon_url));
    valid = valid && (!p.remote || vorel::is_valid_utf8(*p.remote));
    for (const std::string& s : p.screenshots) {
        valid = valid && vorel::is_valid_utf8(s);
    }
    return valid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<vorel::Package> packages(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    bool valid = true;
    for (vorel::Package& p : packages) {
        p.id = in.ConsumeRandomLengthString();
        p.name = in.ConsumeRandomLengthString();
        p.version = in.ConsumeRandomLengthString();
        p.description = in.ConsumeRandomLengthString();
        p.provider = in.PickValueInArray(kProviders);
        p.installed = in.ConsumeBool();
        p.icon_url = maybe_text(in);
        p.remote = maybe_text(in);
        p.screenshots.resize(in.ConsumeIntegralInRange<std::size_t>(0, 3));
        for (std::string& s : p.screenshots) {
            s = in.ConsumeRandomLengthString();
        }
        valid = valid && all_valid(p);
    }

    const std::string written = vorel::to_json(packages);
    const auto read = vorel::packages_from_json(written);
    VOREL_FUZZ_CHECK(read.ok() == valid);
    if (read) {
        VOREL_FUZZ_CHECK(read.value() == packages);
    }
    // A single package's text is the list's element as it stands.
    if (packages.size() == 1) {
        VOREL_FUZZ_CHECK(written == "[" + vorel::to_json(packages.front()) + "]");
    }
    return 0;
}
