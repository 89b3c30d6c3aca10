/*
 * Decodes the bodies of received D-Bus signal messages into the typed argument structs, one
 * `args()` specialisation per signal. Each specialisation first compares the message signature
 * with the signature its struct expects. On a mismatch it returns an InvalidSignature error naming
 * the signal member, the actual signature and the expected one. Only after the signatures match
 * does it read the arguments by position, so each index and conversion lines up with a type the
 * signature promises.
 */
#include "libvorel/transaction_signals.h"

#include <QVariant>

namespace vorel {
namespace {

// Fails unless the body has exactly the expected signature.
bool has_signature(const QDBusMessage& message, const char* expected) {
    return message.signature() == QLatin1String(expected);
}

// The error text carries the member name and both signatures, e.g. signal TransactionProgress with
// body "su", expected "sy".
QDBusError wrong_signature(const QDBusMessage& message, const char* expected) {
    return QDBusError(QDBusError::InvalidSignature,
                      QStringLiteral("signal %1 has body signature \"%2\", expected \"%3\"")
                          .arg(message.member(), message.signature(), QLatin1String(expected)));
}

}  // namespace

template <>
BusResult<TransactionStartedArgs> TransactionStarted::args() const {
    // On a mismatch, the error is returned in place of the arguments, and the argument list is
    // never read.
    if (!has_signature(message, "ss")) {
        return wrong_signature(message, "ss");
    }
    const auto arguments = message.arguments();
    return TransactionStartedArgs{arguments.at(0).toString(), arguments.at(1).toString()};
}

template <>
BusResult<TransactionProgressArgs> TransactionProgress::args() const {
    if (!has_signature(message, "sy")) {
        return wrong_signature(message, "sy");
    }
    const auto arguments = message.arguments();
    // 'y' is the D-Bus byte type, so the second argument is read as an unsigned char.
    return TransactionProgressArgs{arguments.at(0).toString(), arguments.at(1).value<uchar>()};
}

template <>
BusResult<TransactionFinishedArgs> TransactionFinished::args() const {
    if (!has_signature(message, "sbs")) {
        return wrong_signature(message, "sbs");
    }
    const auto arguments = message.arguments();
    return TransactionFinishedArgs{arguments.at(0).toString(), arguments.at(1).toBool(),
                                   arguments.at(2).toString()};
}

template <>
BusResult<UpdatesAvailableArgs> UpdatesAvailable::args() const {
    if (!has_signature(message, "u")) {
        return wrong_signature(message, "u");
    }
    // 'u' is the D-Bus unsigned 32-bit type, matching the uint32_t count field.
    return UpdatesAvailableArgs{message.arguments().at(0).value<uint>()};
}

}  // namespace vorel
