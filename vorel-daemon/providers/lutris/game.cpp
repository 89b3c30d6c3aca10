/*
 * Turns a JSON game record into a LutrisGame, or into the text of the first problem found. One
 * table maps each of the five keys to the member it fills. A parser callback watches the top-level
 * keys for repeats while the text is read, and type checks run once parsing is done. So the order
 * of errors is: bad JSON, then a top-level value that is not an object, then a repeated key, then
 * a wrong field type.
 */
#include "vorel-daemon/providers/lutris/game.h"

#include <array>
#include <nlohmann/json.hpp>
#include <set>

namespace vorel::daemon::providers::lutris {

namespace {

using nlohmann::json;

// Gives the word that error texts use for a value's type. Every type not listed falls to "null".
const char* type_name(const json& value) {
    switch (value.type()) {
        case json::value_t::boolean:
            return "boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer";
        case json::value_t::number_float:
            return "floating point";
        case json::value_t::string:
            return "string";
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "null";
    }
}

}  // namespace

Expected<LutrisGame, std::string> read_lutris_game(std::string_view body) {
    LutrisGame game;
    // Both the repeat check and the copy loop use this one list. Its pointers stay valid because
    // `game` lives until it is returned.
    const std::array<std::pair<const char*, std::string*>, 5> fields{{
        {"name", &game.name},
        {"description", &game.description},
        {"coverart", &game.coverart},
        {"banner", &game.banner},
        {"icon_url", &game.icon_url},
    }};
    auto is_field = [&](const std::string& key) {
        for (const auto& [name, target] : fields)
            if (key == name)
                return true;
        return false;
    };

    // The parser keeps only the last of two equal keys; a record that names a field twice is
    // ambiguous, so the keys of the top-level object are watched as they are read.
    std::set<std::string> seen;
    std::string duplicate;
    json document;
    try {
        document = json::parse(body, [&](int depth, json::parse_event_t event, json& parsed) {
            // Only depth-1 keys belong to the top-level object, so repeated keys inside nested
            // values are ignored. Only the first repeat is reported: in
            // {"name","icon_url","name","icon_url"} it is `name`. Keys outside the five may repeat
            // freely.
            if (depth == 1 && event == json::parse_event_t::key && parsed.is_string()) {
                const std::string& key = parsed.get_ref<const std::string&>();
                if (is_field(key) && !seen.insert(key).second && duplicate.empty())
                    duplicate = key;
            }
            // Returning true keeps every parsed value in the document.
            return true;
        });
    } catch (const json::exception& e) {
        return std::string(e.what());
    }
    if (!document.is_object())
        return std::string("invalid type: ") + type_name(document) + ", expected struct LutrisGame";
    if (!duplicate.empty())
        return "duplicate field `" + duplicate + "`";
    for (const auto& [name, target] : fields) {
        auto it = document.find(name);
        // An absent or null key leaves the member as empty text.
        if (it == document.end() || it->is_null())
            continue;
        if (!it->is_string())
            return std::string("invalid type: ") + type_name(*it) + " for `" + name +
                   "`, expected a string or null";
        *target = it->get<std::string>();
    }
    return game;
}

}  // namespace vorel::daemon::providers::lutris
