#pragma once

#include <string>
#include <string_view>

#include "libvorel/result.h"

namespace vorel::daemon::providers::lutris {

// The Lutris web service's record of one game, the five fields the catalogue uses.
struct LutrisGame {
    std::string name;
    std::string description;
    std::string coverart;
    std::string banner;
    std::string icon_url;
    bool operator==(const LutrisGame&) const = default;
};

// Reads a game record: a JSON object whose five keys each hold a string or null (null and an
// absent key read as empty text); other keys are skipped. A body that is not JSON, a value of
// another type under one of the five keys, or one of them given twice makes the record
// unreadable; the error is the reason.
Expected<LutrisGame, std::string> read_lutris_game(std::string_view body);

}  // namespace vorel::daemon::providers::lutris
