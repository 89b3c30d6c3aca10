// The Lutris web service's game record on any body: reading never throws; a record that names
// one of its five fields twice is refused; a record that reads is written back as JSON and reads
// as the same game.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "vorel-daemon/providers/lutris/game.h"

namespace lutris = vorel::daemon::providers::lutris;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = vorel::fuzz::as_text(data, size);
    const auto game = lutris::read_lutris_game(body);
    if (!game) {
        VOREL_FUZZ_CHECK(!game.error().empty());
        return 0;
    }
    const lutris::LutrisGame& g = game.value();
    const nlohmann::json record = {{"name", g.name},         {"description", g.description},
                                   {"coverart", g.coverart}, {"banner", g.banner},
                                   {"icon_url", g.icon_url}, {"slug", "other keys are skipped"}};
    // Strings that are not UTF-8 cannot have come out of a JSON text.
    const std::string text = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    const auto again = lutris::read_lutris_game(text);
    VOREL_FUZZ_CHECK(again.ok());
    VOREL_FUZZ_CHECK(again.value() == g);

    // The same record with its name given twice is refused.
    const std::string twice = "{\"name\":\"a\"," + text.substr(1);
    VOREL_FUZZ_CHECK(!lutris::read_lutris_game(twice).ok());
    return 0;
}
