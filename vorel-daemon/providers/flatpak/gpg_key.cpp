#include "vorel-daemon/providers/flatpak/gpg_key.h"

#include <algorithm>
#include <cstdint>

namespace vorel::daemon::providers::flatpak {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
    std::size_t padding = 0;
    while (!text.empty() && text.back() == '=' && padding < 2) {
        text.remove_suffix(1);
        ++padding;
    }
    // A lone sextet at the end carries no whole byte; padding only completes a group of four.
    if (text.size() % 4 == 1 || (padding > 0 && (text.size() + padding) % 4 != 0))
        return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = sextet(c);
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>((bits >> count) & 0xff));
        }
    }
    return out;
}

// Whether `data` begins with an OpenPGP public-key packet (RFC 4880, 4.2 and 5.5), in the old
// or the new packet format, or is an armoured public key block.
bool begins_as_public_key(const std::vector<unsigned char>& data) {
    constexpr std::string_view armour = "-----BEGIN PGP PUBLIC KEY BLOCK-----";
    if (data.size() >= armour.size() && std::equal(armour.begin(), armour.end(), data.begin()))
        return true;
    // Shorter than a packet header and the smallest key body.
    if (data.size() < 10)
        return false;
    const unsigned char tag = data.front();
    if ((tag & 0x80) == 0)
        return false;
    constexpr unsigned kPublicKey = 6;
    if (tag & 0x40)
        return (tag & 0x3f) == kPublicKey;
    return ((tag >> 2) & 0x0f) == kPublicKey;
}

}  // namespace

std::optional<std::vector<unsigned char>> decode_gpg_key(std::string_view base64) {
    auto data = decode_base64(base64);
    if (!data || !begins_as_public_key(*data))
        return std::nullopt;
    return data;
}

}  // namespace vorel::daemon::providers::flatpak
