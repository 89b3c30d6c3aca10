// What a container reports about an install, read on any text: the export log ("exported.log")
// only ever yields names that are safe on the host (or empty), and the container list reader
// finds a container exactly where a line's second column names it.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "vorel-daemon/providers/native/container_list.h"
#include "vorel-daemon/providers/native/export_log.h"
#include "vorel-daemon/support/safe_name.h"

namespace providers = vorel::daemon::providers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string container = in.ConsumeRandomLengthString(16);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const auto log = providers::read_export_log(text, "guessed");
    VOREL_FUZZ_CHECK(log.reported_name == "guessed" || log.reported_name.empty() ||
                     providers::is_safe_name(log.reported_name));
    VOREL_FUZZ_CHECK(log.installing.empty() || providers::is_safe_name(log.installing));
    for (const auto* list : {&log.apps, &log.bins}) {
        for (const std::string& name : *list) {
            VOREL_FUZZ_CHECK(name.empty() || providers::is_safe_name(name));
        }
    }

    (void)providers::list_shows_container(text, container);
    // A list that names the container in a line of its own finds it, whatever came before.
    constexpr std::string_view kBlanks = " \t\n\r\f\v";
    const bool nameable = container.find_first_of("|\n") == std::string::npos &&
                          (container.empty() || (kBlanks.find(container.front()) == kBlanks.npos &&
                                                 kBlanks.find(container.back()) == kBlanks.npos));
    if (nameable) {
        VOREL_FUZZ_CHECK(
            providers::list_shows_container(text + "\nab12 | " + container + " | Up\n", container));
    }
    return 0;
}
