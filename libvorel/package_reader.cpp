// Reads the package lists the daemon sends. A small strict parser of our own: a repeated known key
// must fail (general-purpose readers keep the last one silently), unknown keys are skipped whatever
// their value, and any fault fails the whole list.
#include <string>
#include <vector>

#include "libvorel/types.h"

namespace vorel {
namespace {

enum Field {
    Id,
    Name,
    Version,
    Description,
    ProviderField,
    Installed,
    IconUrl,
    Remote,
    Screenshots
};
constexpr int kFieldCount = 9;
constexpr int kPositionalRequired = 8;
constexpr std::string_view kFieldNames[kFieldCount] = {"id",          "name",     "version",
                                                       "description", "provider", "installed",
                                                       "icon_url",    "remote",   "screenshots"};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool read_list(std::vector<Package>& out) {
        skip_ws();
        if (!expect('[', "expected '[' at the start of a package list")) {
            return false;
        }
        skip_ws();
        if (peek() == ']') {
            ++pos_;
        } else {
            while (true) {
                skip_ws();
                Package package;
                if (peek() == '{') {
                    if (!read_object(package)) {
                        return false;
                    }
                } else if (peek() == '[') {
                    if (!read_positional(package)) {
                        return false;
                    }
                } else {
                    return fail("expected a package object");
                }
                out.push_back(std::move(package));
                skip_ws();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (!expect(']', "expected ',' or ']' in the package list")) {
                    return false;
                }
                break;
            }
        }
        skip_ws();
        if (pos_ != text_.size()) {
            return fail("trailing characters after the package list");
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    void skip_ws() {
        while (!at_end()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++pos_;
        }
    }

    bool fail(std::string_view message) {
        if (error_.empty()) {
            error_ = std::string(message) + " at byte " + std::to_string(pos_);
        }
        return false;
    }

    bool expect(char c, std::string_view message) {
        if (peek() != c || at_end()) {
            return fail(message);
        }
        ++pos_;
        return true;
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) {
            return fail("invalid literal");
        }
        pos_ += word.size();
        return true;
    }

    bool read_hex4(unsigned& value) {
        if (text_.size() - pos_ < 4) {
            return fail("incomplete \\u escape");
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return fail("invalid \\u escape");
            }
        }
        return true;
    }

    static void append_utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }

    // One UTF-8 encoded character outside the ASCII range, checked for well-formedness
    // (no overlong forms, no surrogates, nothing above U+10FFFF).
    bool copy_utf8(std::string& out) {
        const auto lead = static_cast<unsigned char>(text_[pos_]);
        int length = 0;
        unsigned cp = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            cp = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            cp = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            cp = lead & 0x07;
        } else {
            return fail("invalid UTF-8 in string");
        }
        if (text_.size() - pos_ < static_cast<std::size_t>(length)) {
            return fail("invalid UTF-8 in string");
        }
        for (int i = 1; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(text_[pos_ + static_cast<std::size_t>(i)]);
            if ((byte & 0xc0) != 0x80) {
                return fail("invalid UTF-8 in string");
            }
            cp = (cp << 6) | (byte & 0x3f);
        }
        if ((length == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
            (length == 4 && (cp < 0x10000 || cp > 0x10ffff))) {
            return fail("invalid UTF-8 in string");
        }
        out.append(text_.substr(pos_, static_cast<std::size_t>(length)));
        pos_ += static_cast<std::size_t>(length);
        return true;
    }

    bool read_string(std::string& out) {
        if (!expect('"', "expected a string")) {
            return false;
        }
        while (true) {
            if (at_end()) {
                return fail("unterminated string");
            }
            const char c = text_[pos_];
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (byte < 0x20) {
                return fail("control character in string");
            }
            if (byte >= 0x80) {
                if (!copy_utf8(out)) {
                    return false;
                }
                continue;
            }
            ++pos_;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_end()) {
                return fail("unterminated string");
            }
            const char escape = text_[pos_++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(escape);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    unsigned cp = 0;
                    if (!read_hex4(cp)) {
                        return false;
                    }
                    if (cp >= 0xdc00 && cp <= 0xdfff) {
                        return fail("unpaired surrogate in \\u escape");
                    }
                    if (cp >= 0xd800 && cp <= 0xdbff) {
                        unsigned low = 0;
                        if (text_.substr(pos_, 2) != "\\u") {
                            return fail("unpaired surrogate in \\u escape");
                        }
                        pos_ += 2;
                        if (!read_hex4(low)) {
                            return false;
                        }
                        if (low < 0xdc00 || low > 0xdfff) {
                            return fail("unpaired surrogate in \\u escape");
                        }
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    return fail("invalid escape in string");
            }
        }
    }

    bool skip_digits() {
        const std::size_t start = pos_;
        while (peek() >= '0' && peek() <= '9') {
            ++pos_;
        }
        return pos_ > start;
    }

    bool skip_number() {
        if (peek() == '-') {
            ++pos_;
        }
        if (peek() == '0') {
            ++pos_;
        } else if (!skip_digits()) {
            return fail("invalid number");
        }
        if (peek() == '.') {
            ++pos_;
            if (!skip_digits()) {
                return fail("invalid number");
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') {
                ++pos_;
            }
            if (!skip_digits()) {
                return fail("invalid number");
            }
        }
        return true;
    }

    bool skip_scalar() {
        std::string ignored;
        switch (peek()) {
            case '"':
                return read_string(ignored);
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                    return skip_number();
                }
                return fail("expected a value");
        }
    }

    bool read_key(std::string& key) {
        skip_ws();
        if (!read_string(key)) {
            return false;
        }
        skip_ws();
        return expect(':', "expected ':' after a key");
    }

    // Reads and drops any JSON value. Iterative, so that deep nesting in an ignored member cannot
    // exhaust the stack.
    bool skip_value() {
        std::vector<char> open;
        while (true) {
            skip_ws();
            if (peek() == '{' || peek() == '[') {
                const char bracket = text_[pos_++];
                skip_ws();
                const char close = bracket == '{' ? '}' : ']';
                if (peek() != close) {
                    open.push_back(bracket);
                    if (bracket == '{') {
                        std::string key;
                        if (!read_key(key)) {
                            return false;
                        }
                    }
                    continue;
                }
                ++pos_;
            } else if (!skip_scalar()) {
                return false;
            }
            // A value is complete: close containers or move on to the next member or element.
            while (true) {
                if (open.empty()) {
                    return true;
                }
                skip_ws();
                const char close = open.back() == '{' ? '}' : ']';
                if (peek() == ',') {
                    ++pos_;
                    if (open.back() == '{') {
                        std::string key;
                        if (!read_key(key)) {
                            return false;
                        }
                    }
                    break;
                }
                if (!expect(close, "expected ',' or the end of a container")) {
                    return false;
                }
                open.pop_back();
            }
        }
    }

    bool read_text_field(std::string& out) {
        if (peek() != '"') {
            return fail("expected a string value");
        }
        return read_string(out);
    }

    bool read_optional_text(std::optional<std::string>& out) {
        if (peek() == 'n') {
            out.reset();
            return literal("null");
        }
        std::string text;
        if (!read_text_field(text)) {
            return false;
        }
        out = std::move(text);
        return true;
    }

    bool provider_of(const std::string& name, Provider& out) {
        const auto provider = provider_from_name(name);
        if (!provider) {
            return fail("unknown provider \"" + name + "\"");
        }
        out = *provider;
        return true;
    }

    // "Flatpak", or the object form {"Flatpak":null}.
    bool read_provider(Provider& out) {
        std::string name;
        if (peek() == '"') {
            return read_string(name) && provider_of(name, out);
        }
        if (!expect('{', "expected a provider")) {
            return false;
        }
        if (!read_key(name) || !provider_of(name, out)) {
            return false;
        }
        skip_ws();
        if (!literal("null")) {
            return false;
        }
        skip_ws();
        return expect('}', "expected '}' after the provider");
    }

    bool read_bool(bool& out) {
        if (peek() == 't') {
            out = true;
            return literal("true");
        }
        if (peek() == 'f') {
            out = false;
            return literal("false");
        }
        return fail("expected true or false");
    }

    bool read_screenshots(std::vector<std::string>& out) {
        if (!expect('[', "expected an array of screenshot addresses")) {
            return false;
        }
        skip_ws();
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        while (true) {
            skip_ws();
            std::string url;
            if (!read_text_field(url)) {
                return false;
            }
            out.push_back(std::move(url));
            skip_ws();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            return expect(']', "expected ',' or ']' in the screenshots");
        }
    }

    bool read_field(int field, Package& package) {
        skip_ws();
        switch (field) {
            case Id:
                return read_text_field(package.id);
            case Name:
                return read_text_field(package.name);
            case Version:
                return read_text_field(package.version);
            case Description:
                return read_text_field(package.description);
            case ProviderField:
                return read_provider(package.provider);
            case Installed:
                return read_bool(package.installed);
            case IconUrl:
                return read_optional_text(package.icon_url);
            case Remote:
                return read_optional_text(package.remote);
            case Screenshots:
                return read_screenshots(package.screenshots);
            default:
                return fail("unexpected field");
        }
    }

    bool read_object(Package& package) {
        ++pos_;  // '{'
        bool seen[kFieldCount] = {};
        skip_ws();
        if (peek() == '}') {
            ++pos_;
        } else {
            while (true) {
                std::string key;
                if (!read_key(key)) {
                    return false;
                }
                int field = -1;
                for (int i = 0; i < kFieldCount; ++i) {
                    if (kFieldNames[i] == key) {
                        field = i;
                    }
                }
                if (field < 0) {
                    if (!skip_value()) {
                        return false;
                    }
                } else {
                    if (seen[field]) {
                        return fail("duplicate field \"" + key + "\"");
                    }
                    seen[field] = true;
                    if (!read_field(field, package)) {
                        return false;
                    }
                }
                skip_ws();
                if (peek() == ',') {
                    ++pos_;
                    skip_ws();
                    continue;
                }
                if (!expect('}', "expected ',' or '}' in a package")) {
                    return false;
                }
                break;
            }
        }
        for (int i = Id; i <= Installed; ++i) {
            if (!seen[i]) {
                return fail("missing field \"" + std::string(kFieldNames[i]) + "\"");
            }
        }
        return true;
    }

    // The sequence form: the field values in declaration order, screenshots optional.
    bool read_positional(Package& package) {
        ++pos_;  // '['
        int count = 0;
        skip_ws();
        if (peek() == ']') {
            ++pos_;
        } else {
            while (true) {
                if (count == kFieldCount) {
                    return fail("more than nine values in a package");
                }
                if (!read_field(count, package)) {
                    return false;
                }
                ++count;
                skip_ws();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (!expect(']', "expected ',' or ']' in a package")) {
                    return false;
                }
                break;
            }
        }
        if (count < kPositionalRequired) {
            return fail("too few values in a package");
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

Expected<std::vector<Package>, std::string> packages_from_json(std::string_view text) {
    Reader reader(text);
    std::vector<Package> packages;
    if (!reader.read_list(packages)) {
        return reader.error();
    }
    return packages;
}

}  // namespace vorel
