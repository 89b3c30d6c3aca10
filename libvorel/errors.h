#pragma once

#include <string>
#include <system_error>

#include "libvorel/result.h"

namespace vorel {

// The one error of every provider operation in the daemon. Only its text ever leaves the daemon.
class VorelError {
public:
    enum class Kind { PackageNotFound, TransactionFailed, ProviderError, DBusError, IoError };

    VorelError() = default;  // a ProviderError with an empty text; exists for containers only
    static VorelError package_not_found(std::string payload);
    static VorelError transaction_failed(std::string payload);
    static VorelError provider_error(std::string payload);
    static VorelError dbus_error(std::string payload);
    // An operating-system I/O failure: the system's message for the code.
    static VorelError io_error(std::error_code code);
    // An I/O failure created with its own message.
    static VorelError io_error(std::string message);
    // An operation stopped by a cancel: "Cancelled", of the kind in which its source reports
    // failures (Flatpak's operations fail as transactions, the other sources' as provider errors).
    static VorelError cancelled(Kind kind = Kind::ProviderError);

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }
    // The fixed prefix of the kind followed directly by the payload, e.g. "Package not found: x".
    std::string to_string() const;

private:
    VorelError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_ = Kind::ProviderError;
    std::string payload_;
};

template <class T>
using Result = Expected<T, VorelError>;

}  // namespace vorel
