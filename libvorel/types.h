#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libvorel/result.h"

namespace vorel {

enum class Provider { Flatpak, Distrobox, Lutris, AppImage };

enum class TransactionType { Install, Remove, Update };

// Pending, Running, Success, or Failed with its message ("Cancelled" when cancelled).
struct TransactionStatus {
    enum class State { Pending, Running, Success, Failed };
    State state = State::Pending;
    std::string message;  // only meaningful when Failed

    static TransactionStatus pending() { return {State::Pending, {}}; }
    static TransactionStatus running() { return {State::Running, {}}; }
    static TransactionStatus success() { return {State::Success, {}}; }
    static TransactionStatus failed(std::string message) {
        return {State::Failed, std::move(message)};
    }
    bool operator==(const TransactionStatus&) const = default;
};

struct Package {
    std::string id;
    std::string name;
    std::string version;
    std::string description;
    Provider provider = Provider::Flatpak;
    bool installed = false;
    std::optional<std::string> icon_url;
    std::optional<std::string> remote;
    std::vector<std::string> screenshots;
    bool operator==(const Package&) const = default;
};

struct Transaction {
    std::string id;  // version-4 UUID, 36 lower-case characters with hyphens
    TransactionType transaction_type = TransactionType::Install;
    TransactionStatus status;
    std::uint8_t progress = 0;
    std::string package_id;
    Provider provider = Provider::Flatpak;

    // A fresh transaction: new random id, Pending, progress 0.
    static Transaction create(TransactionType type, std::string package_id, Provider provider);
    bool operator==(const Transaction&) const = default;
};

// A random version-4 UUID in its lower-case hyphenated text form.
std::string new_uuid_v4();

// Compact JSON texts exactly as they travel on the bus; writing never fails, also on invalid UTF-8.
std::string to_json(Provider provider);
std::string to_json(TransactionType type);
std::string to_json(const TransactionStatus& status);
std::string to_json(const Package& package);
std::string to_json(const std::vector<Package>& packages);
std::string to_json(const Transaction& transaction);

// Provider names as written in JSON and TOML: "Flatpak", "Distrobox", "Lutris", "AppImage".
std::string_view provider_name(Provider provider);
std::optional<Provider> provider_from_name(std::string_view name);

// Reads a package list; any failure fails the whole list (the error is the reader's message).
Expected<std::vector<Package>, std::string> packages_from_json(std::string_view text);

}  // namespace vorel
