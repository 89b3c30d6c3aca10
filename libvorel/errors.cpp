#include "libvorel/errors.h"

namespace vorel {

VorelError VorelError::package_not_found(std::string payload) {
    return {Kind::PackageNotFound, std::move(payload)};
}

VorelError VorelError::transaction_failed(std::string payload) {
    return {Kind::TransactionFailed, std::move(payload)};
}

VorelError VorelError::provider_error(std::string payload) {
    return {Kind::ProviderError, std::move(payload)};
}

VorelError VorelError::dbus_error(std::string payload) {
    return {Kind::DBusError, std::move(payload)};
}

VorelError VorelError::io_error(std::error_code code) {
    // The system's description is taken now, so the error can travel between threads as text.
    return {Kind::IoError, code.message()};
}

VorelError VorelError::io_error(std::string message) {
    return {Kind::IoError, std::move(message)};
}

VorelError VorelError::cancelled(Kind kind) {
    return {kind, "Cancelled"};
}

std::string VorelError::to_string() const {
    const char* prefix = "";
    switch (kind_) {
        case Kind::PackageNotFound:
            prefix = "Package not found: ";
            break;
        case Kind::TransactionFailed:
            prefix = "Transaction failed: ";
            break;
        case Kind::ProviderError:
            prefix = "Provider error: ";
            break;
        case Kind::DBusError:
            prefix = "D-Bus error: ";
            break;
        case Kind::IoError:
            prefix = "IO error: ";
            break;
    }
    return prefix + payload_;
}

}  // namespace vorel
