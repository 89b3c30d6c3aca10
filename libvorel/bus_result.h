#pragma once

#include <QDBusError>

#include "libvorel/result.h"

namespace vorel {

// The outcome of a call or subscription on the daemon's bus interface: the value, or the bus
// library's error (its name and text).
template <class T>
using BusResult = Expected<T, QDBusError>;

}  // namespace vorel
