/*
 * Creates fresh transactions and maps Provider values to and from their text names.
 * `Transaction::create` fills every field, taking its id from `new_uuid_v4`, which turns system
 * randomness into the hyphenated version-4 UUID text. `provider_from_name` works by trying each
 * enumerator through `provider_name`, so the two mappings cannot drift apart.
 */
#include "libvorel/types.h"

#include <QRandomGenerator>

#include <array>

namespace vorel {

Transaction Transaction::create(TransactionType type, std::string package_id, Provider provider) {
    Transaction transaction;
    transaction.id = new_uuid_v4();
    transaction.transaction_type = type;
    transaction.status = TransactionStatus::pending();
    transaction.progress = 0;
    transaction.package_id = std::move(package_id);
    transaction.provider = provider;
    return transaction;
}

std::string new_uuid_v4() {
    std::array<quint32, 4> words{};
    // Four random 32-bit words from the system generator supply the 16 bytes.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte i comes from word i/4, lowest byte first.
        bytes[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    }
    // The high nibble of byte 6 becomes 4 and the top two bits of byte 8 become 10, so the text
    // always has '4' at index 14 and one of 8, 9, a or b at index 19.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping: 32 hex digits plus 4
        // hyphens make the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0f]);
    }
    return text;
}

std::string_view provider_name(Provider provider) {
    switch (provider) {
        case Provider::Flatpak:
            return "Flatpak";
        case Provider::Distrobox:
            return "Distrobox";
        case Provider::Lutris:
            return "Lutris";
        case Provider::AppImage:
            return "AppImage";
    }
    // Reached only for a value outside the four enumerators; it yields "Flatpak".
    return "Flatpak";
}

std::optional<Provider> provider_from_name(std::string_view name) {
    for (Provider provider :
         {Provider::Flatpak, Provider::Distrobox, Provider::Lutris, Provider::AppImage}) {
        // The match is exact and case-sensitive: "flatpak" gives nullopt.
        if (provider_name(provider) == name) {
            return provider;
        }
    }
    return std::nullopt;
}

}  // namespace vorel
