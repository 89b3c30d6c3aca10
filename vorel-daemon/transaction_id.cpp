#include "vorel-daemon/transaction_id.h"

#include <cctype>

namespace vorel::daemon {

namespace {

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::optional<std::string> hyphenated(std::string_view t) {
    if (t.size() != 36)
        return std::nullopt;
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < t.size(); ++i) {
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place) {
            if (t[i] != '-')
                return std::nullopt;
            out += '-';
        } else {
            if (!is_hex(t[i]))
                return std::nullopt;
            out += lower(t[i]);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> parse_transaction_id(std::string_view text) {
    if (text.size() == 32) {
        std::string out;
        for (std::size_t i = 0; i < 32; ++i) {
            if (!is_hex(text[i]))
                return std::nullopt;
            if (i == 8 || i == 12 || i == 16 || i == 20)
                out += '-';
            out += lower(text[i]);
        }
        return out;
    }
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        return hyphenated(text.substr(1, 36));
    constexpr std::string_view urn = "urn:uuid:";
    if (text.starts_with(urn))
        return hyphenated(text.substr(urn.size()));
    return hyphenated(text);
}

}  // namespace vorel::daemon
