/*
 * Turns a raw absolute URL string into normalised text, or nullopt when it cannot be parsed.
 * `normalize_url` trims the input, drops tabs and newlines, and repairs UTF-8. It then reads the
 * scheme and cuts the fragment and query off the end. It picks one of five shapes: file, special
 * with authority, non-special with authority, path-only, or opaque path. Hosts go through
 * `parse_host`, which hands off to `parse_ipv6`, to `parse_ipv4`, or to lower-casing or ACE
 * conversion for domains. Path text goes through `parse_path`, which resolves dot segments. Each
 * component is finally percent-encoded with its own byte set and joined back in order.
 */
#include "libvorel/web_url.h"

#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>
#include <vector>

#include "libvorel/utf8_lossy.h"

// A self-contained reading of the WHATWG URL parser for absolute URLs (no base URL, no state
// override): enough to give catalogue addresses the same normalised text a browser would show.

namespace vorel {
namespace {

using Set = bool (*)(unsigned char);

// Bytes below 0x20 and above 0x7E match, so every byte of a non-ASCII UTF-8 sequence is escaped on
// its own. The sets below only add to it: fragment and query build on this set, special query and
// path build on query, and userinfo builds on path.
bool c0_control_set(unsigned char c) {
    return c < 0x20 || c > 0x7E;
}
bool fragment_set(unsigned char c) {
    return c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool query_set(unsigned char c) {
    return c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool special_query_set(unsigned char c) {
    return query_set(c) || c == '\'';
}
bool path_set(unsigned char c) {
    return query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}
bool userinfo_set(unsigned char c) {
    return path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
           c == '\\' || c == ']' || c == '^' || c == '|';
}

// Appends to `out` rather than replacing it, using upper-case hex: a space becomes "%20", and "é"
// (bytes C3 A9) becomes "%C3%A9".
void percent_encode(std::string_view in, Set set, std::string& out) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (set(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

std::string encoded(std::string_view in, Set set) {
    std::string out;
    out.reserve(in.size());
    percent_encode(in, set, out);
    return out;
}

// Returns -1 for a non-hex character, so callers use the same call both as a test and as the digit
// value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A '%' not followed by two hex digits is copied literally: "%41" gives "A", while "%4g" and a
// trailing "%4" stay as they are. The result can be invalid UTF-8, which is why `parse_host`
// repairs it afterwards.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            const int h = hex_value(in[i + 1]);
            const int l = hex_value(in[i + 2]);
            if (h >= 0 && l >= 0) {
                out += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// -1 for schemes without a default, so no parsed port (always 0 to 65535) can equal it and the
// port is always kept for those schemes.
int default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return -1;
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// --- hosts -----------------------------------------------------------------------------------

std::optional<std::string> parse_ipv6(std::string_view in) {
    // Parses the text between the brackets into eight 16-bit pieces and serialises them in lower
    // case. Worked example "::1": compress becomes 1, piece 1 gets 1, and the compress step moves
    // it to piece 7, which prints as "[::1]".
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    // The piece index where "::" stands, or -1 when there is none; a second "::" fails.
    int compress = -1;
    std::size_t p = 0;
    // Returns -1 past the end, so every loop and test below stops at the end without separate
    // bounds checks.
    auto at = [&](std::size_t i) -> int { return i < in.size() ? in[i] : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return std::nullopt;
        }
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) {
            return std::nullopt;
        }
        if (at(p) == ':') {
            if (compress != -1) {
                return std::nullopt;
            }
            ++p;
            compress = ++piece;
            continue;
        }
        int value = 0;
        int length = 0;
        // At most four hex digits form one piece. A fifth digit leaves p on a hex character that
        // is neither ':' nor the end, so the input fails further down.
        while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + hex_value(static_cast<char>(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0 || piece > 6) {
                return std::nullopt;
            }
            p -= static_cast<std::size_t>(length);
            int numbers_seen = 0;
            while (at(p) != -1) {
                int v4 = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) {
                    return std::nullopt;
                }
                while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
                    const int n = at(p) - '0';
                    // A leading zero followed by more digits fails, so "01" is rejected inside an
                    // IPv4 tail; a lone "0" is accepted.
                    if (v4 == -1) {
                        v4 = n;
                    } else if (v4 == 0) {
                        return std::nullopt;
                    } else {
                        v4 = v4 * 10 + n;
                    }
                    if (v4 > 255) {
                        return std::nullopt;
                    }
                    ++p;
                }
                // Each number shifts into the current piece one byte at a time; after the second
                // and the fourth number the next piece is started.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        // A ':' after a piece must be followed by more input, so a trailing single colon, as in
        // "1::2:", fails.
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) {
                return std::nullopt;
            }
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // The pieces written after "::" are moved to the end of the array, swapping from the last
    // index backwards; the gap they leave stays zero. Without "::", exactly eight pieces are
    // required.
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }

    // Serialise: compress the first longest run of two or more zero pieces.
    int best = -1, best_len = 1;
    // `best_len` starts at 1, so only runs of two or more zeros qualify, and the strict > keeps
    // the first of equal runs. For example, 1:0:0:2:0:0:3:4 prints as "1::2:0:0:3:4".
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j;
    }
    std::string out = "[";
    bool ignore0 = false;
    static constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        // At index 0 both colons are written. Elsewhere the previous piece has already written its
        // trailing ':', so one more completes the "::".
        if (best == i) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // Hex digits are written without leading zeros; the do-while makes a zero piece print as
        // "0".
        std::string piece_text;
        unsigned v = address[i];
        do {
            piece_text.insert(piece_text.begin(), hex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += piece_text;
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

// One IPv4 number ("0x" hex, leading-zero octal or decimal); values are capped so that an
// overlong number stays out of range instead of wrapping.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    // A "0x" prefix selects hex and a leading '0' with more characters selects octal. "0x" alone
    // leaves nothing to read and gives 0, while "08" fails because 8 is not an octal digit.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : s) {
        const int d = hex_value(c);
        if (d < 0 || d >= radix) {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // The 2^40 cap is above every limit `parse_ipv4` checks (at most 2^32), so a capped value
        // is still rejected.
        if (value > (std::uint64_t{1} << 40)) {
            value = std::uint64_t{1} << 40;
        }
    }
    return value;
}

// Always returns at least one part: a trailing dot yields an empty last part, and "a..b" yields an
// empty middle part.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// One trailing empty label is ignored. If the last label is all digits or reads as an IPv4 number
// (e.g. "0x1f"), the host must be parsed as IPv4, so "example.123" ends up failing in
// `parse_ipv4`.
bool ends_in_number(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const auto last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (const char c : last) {
            digits = digits && is_digit(c);
        }
        if (digits) {
            return true;
        }
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) {
            return std::nullopt;
        }
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) {
        return std::nullopt;
    }
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((ipv4 >> shift) & 0xFF);
        if (shift != 0) {
            out += '.';
        }
    }
    return out;
}

// Bytes that reject an opaque host of a non-special scheme.
bool forbidden_host(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Domains additionally reject C0 controls, '%' and DEL, so a '%' left after decoding fails the
// host.
bool forbidden_domain(unsigned char c) {
    return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<std::string> parse_host(std::string_view in, bool special) {
    if (!in.empty() && in.front() == '[') {
        if (in.back() != ']' || in.size() < 2) {
            return std::nullopt;
        }
        return parse_ipv6(in.substr(1, in.size() - 2));
    }
    if (!special) {
        for (const char c : in) {
            if (forbidden_host(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
        }
        return encoded(in, c0_control_set);
    }
    const std::string domain = utf8_lossy(percent_decode(in));
    bool ascii = true;
    for (const char c : domain) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    std::string ascii_domain;
    if (ascii) {
        ascii_domain.reserve(domain.size());
        for (const char c : domain) {
            ascii_domain += lower(c);
        }
    } else {
        // Non-ASCII domains go through Qt's ACE conversion; an empty result is rejected just
        // below.
        ascii_domain = QUrl::toAce(QString::fromStdString(domain)).toStdString();
    }
    if (ascii_domain.empty()) {
        return std::nullopt;
    }
    for (const char c : ascii_domain) {
        if (forbidden_domain(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    if (ends_in_number(ascii_domain)) {
        return parse_ipv4(ascii_domain);
    }
    return ascii_domain;
}

// --- paths -----------------------------------------------------------------------------------

bool is_single_dot(std::string_view s) {
    // Only ".", "%2e" and "%2E" count; mixed forms like ".%2e" are handled by `is_double_dot`.
    return s == "." || s == "%2e" || s == "%2E";
}

// Two-character tokens match only ".."; longer ones are lower-cased first, so "%2E%2e" and ".%2E"
// also count.
bool is_double_dot(std::string_view s) {
    if (s.size() == 2) {
        return s == "..";
    }
    std::string l;
    for (const char c : s) {
        l += lower(c);
    }
    return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// `path` is everything between the authority (or the scheme) and the query; it is empty or starts
// with a separator, except for "file:" URLs without slashes.
std::vector<std::string> parse_path(std::string_view path, bool special) {
    // An empty special path still yields one empty segment, so it is written as "/".
    std::vector<std::string> segments;
    if (path.empty()) {
        if (special) {
            segments.emplace_back();
        }
        return segments;
    }
    auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
    // Only one leading separator is dropped; "//a" gives segments "" and "a" and is written back
    // as "//a".
    if (is_sep(path.front())) {
        path.remove_prefix(1);
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < path.size() && !is_sep(path[end])) {
            ++end;
        }
        const bool last = end >= path.size();
        const auto token = path.substr(start, end - start);
        // ".." removes the previous segment, and at the root it removes nothing. When it comes
        // last, an empty segment keeps the trailing slash: "/a/b/.." becomes "/a/".
        if (is_double_dot(token)) {
            if (!segments.empty()) {
                segments.pop_back();
            }
            if (last) {
                segments.emplace_back();
            }
        } else if (is_single_dot(token)) {
            if (last) {
                segments.emplace_back();
            }
        } else {
            // In special schemes a backslash acts as a separator, so it comes out as '/' rather
            // than being copied.
            segments.push_back(encoded(token, path_set));
        }
        if (last) {
            return segments;
        }
        start = end + 1;
    }
}

bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

std::optional<std::string> normalize_url(std::string_view raw) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
    while (!raw.empty() && is_c0_or_space(raw.front())) {
        raw.remove_prefix(1);
    }
    while (!raw.empty() && is_c0_or_space(raw.back())) {
        raw.remove_suffix(1);
    }
    std::string input;
    input.reserve(raw.size());
    for (const char c : raw) {
        if (c != '\t' && c != '\n' && c != '\r') {
            input += c;
        }
    }
    // After tabs and newlines are removed, invalid bytes become U+FFFD so every later step sees
    // valid UTF-8.
    input = utf8_lossy(input);
    std::string_view in = input;

    // Scheme.
    if (in.empty() || !is_alpha(in.front())) {
        return std::nullopt;
    }
    std::size_t colon = 1;
    while (colon < in.size() && (is_alpha(in[colon]) || is_digit(in[colon]) || in[colon] == '+' ||
                                 in[colon] == '-' || in[colon] == '.')) {
        ++colon;
    }
    if (colon >= in.size() || in[colon] != ':') {
        return std::nullopt;
    }
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        scheme += lower(in[i]);
    }
    std::string_view rest = in.substr(colon + 1);
    const bool special = is_special(scheme);

    // Fragment and query come off the end first: neither can hold the other's start marker
    // except a '?' inside the fragment.
    std::optional<std::string_view> fragment;
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    std::optional<std::string_view> query;
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }

    auto is_sep = [&](char c) { return c == '/' || (special && c == '\\'); };
    // Once set, even to an empty string, the output carries "//"; "file:" URLs always set it.
    std::optional<std::string> host;
    std::string userinfo;
    std::string port;
    std::vector<std::string> segments;
    std::optional<std::string> opaque_path;

    // Credentials run up to the last '@', so in "a@b@host" the text "a@b" is the user and its '@'
    // becomes "%40". User and password split at the first ':'. An empty password drops its colon,
    // so "user:@h" gives "user@h", and empty credentials drop the '@' entirely.
    auto parse_authority = [&](std::string_view authority) -> bool {
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            const auto credentials = authority.substr(0, at);
            authority = authority.substr(at + 1);
            const auto colon_pos = credentials.find(':');
            const std::string user = encoded(credentials.substr(0, colon_pos), userinfo_set);
            const std::string pass = colon_pos == std::string_view::npos
                                         ? std::string()
                                         : encoded(credentials.substr(colon_pos + 1), userinfo_set);
            if (authority.empty()) {
                return false;
            }
            if (!user.empty() || !pass.empty()) {
                userinfo = user + (pass.empty() ? "" : ":" + pass) + "@";
            }
        }
        // The port separator is the first ':' outside brackets.
        std::size_t sep = std::string_view::npos;
        bool in_brackets = false;
        for (std::size_t i = 0; i < authority.size(); ++i) {
            if (authority[i] == '[') {
                in_brackets = true;
            } else if (authority[i] == ']') {
                in_brackets = false;
            } else if (authority[i] == ':' && !in_brackets) {
                sep = i;
                break;
            }
        }
        const auto host_text = authority.substr(0, sep);
        if (sep != std::string_view::npos) {
            if (host_text.empty()) {
                return false;
            }
            const auto port_text = authority.substr(sep + 1);
            std::uint64_t value = 0;
            for (const char c : port_text) {
                if (!is_digit(c)) {
                    return false;
                }
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
                if (value > 65535) {
                    return false;
                }
            }
            if (!port_text.empty() && static_cast<int>(value) != default_port(scheme)) {
                port = std::to_string(value);
            }
        }
        if (host_text.empty()) {
            if (special && scheme != "file") {
                return false;
            }
            if (!userinfo.empty()) {
                return false;
            }
            host = std::string();
            return true;
        }
        host = parse_host(host_text, special);
        return host.has_value();
    };

    if (scheme == "file") {
        if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
            rest.remove_prefix(2);
            std::size_t end = 0;
            while (end < rest.size() && !is_sep(rest[end])) {
                ++end;
            }
            const auto host_text = rest.substr(0, end);
            rest.remove_prefix(end);
            if (host_text.empty()) {
                host = std::string();
            } else {
                host = parse_host(host_text, true);
                if (!host) {
                    return std::nullopt;
                }
                if (*host == "localhost") {
                    host = std::string();
                }
            }
        } else {
            host = std::string();
        }
        segments = parse_path(rest, true);
    } else if (special) {
        while (!rest.empty() && is_sep(rest.front())) {
            rest.remove_prefix(1);
        }
        std::size_t end = 0;
        while (end < rest.size() && !is_sep(rest[end])) {
            ++end;
        }
        if (!parse_authority(rest.substr(0, end))) {
            return std::nullopt;
        }
        segments = parse_path(rest.substr(end), true);
    } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
        rest.remove_prefix(2);
        const auto end = std::min(rest.find('/'), rest.size());
        if (!parse_authority(rest.substr(0, end))) {
            return std::nullopt;
        }
        segments = parse_path(rest.substr(end), false);
    } else if (!rest.empty() && rest.front() == '/') {
        segments = parse_path(rest, false);
    } else {
        opaque_path = encoded(rest, c0_control_set);
    }

    std::string out = scheme + ":";
    if (host) {
        out += "//" + userinfo + *host;
        if (!port.empty()) {
            out += ":" + port;
        }
    }
    if (opaque_path) {
        out += *opaque_path;
    } else {
        // Without a host, a leading empty segment would print "//" and later read back as an
        // authority; the "/." prefix prevents that, so "web+x:/.//p" keeps its form.
        if (!host && segments.size() > 1 && segments.front().empty()) {
            out += "/.";
        }
        for (const auto& segment : segments) {
            out += '/';
            out += segment;
        }
    }
    if (query) {
        out += '?';
        // Special schemes also escape the apostrophe, as "%27", in the query.
        percent_encode(*query, special ? special_query_set : query_set, out);
    }
    if (fragment) {
        out += '#';
        percent_encode(*fragment, fragment_set, out);
    }
    return out;
}

}  // namespace vorel
