#pragma once

#include <QDBusMessage>
#include <QString>
#include <cstdint>

#include "libvorel/bus_result.h"

namespace vorel {

// Arguments of TransactionStarted, body "ss".
struct TransactionStartedArgs {
    QString transaction_id;
    QString package_id;
};

// Arguments of TransactionProgress, body "sy".
struct TransactionProgressArgs {
    QString transaction_id;
    std::uint8_t progress = 0;  // percentage, 0 to 100
};

// Arguments of TransactionFinished, body "sbs".
struct TransactionFinishedArgs {
    QString transaction_id;
    bool success = false;
    QString message;  // "Cancelled" after a cancel, the error text on failure
};

// Arguments of UpdatesAvailable, body "u".
struct UpdatesAvailableArgs {
    std::uint32_t count = 0;
};

// One received signal message; its arguments are decoded on demand, and a body of another
// signature makes `args` fail for this message only.
template <class Args>
struct SignalMessage {
    QDBusMessage message;
    BusResult<Args> args() const;
};

using TransactionStarted = SignalMessage<TransactionStartedArgs>;
using TransactionProgress = SignalMessage<TransactionProgressArgs>;
using TransactionFinished = SignalMessage<TransactionFinishedArgs>;
using UpdatesAvailable = SignalMessage<UpdatesAvailableArgs>;

template <>
BusResult<TransactionStartedArgs> TransactionStarted::args() const;
template <>
BusResult<TransactionProgressArgs> TransactionProgress::args() const;
template <>
BusResult<TransactionFinishedArgs> TransactionFinished::args() const;
template <>
BusResult<UpdatesAvailableArgs> UpdatesAvailable::args() const;

}  // namespace vorel
