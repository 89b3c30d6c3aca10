#pragma once

// The client side of vorel-daemon's bus interface.
#include "libvorel/bus_names.h"
#include "libvorel/bus_result.h"
#include "libvorel/connect.h"
#include "libvorel/daemon_proxy.h"
#include "libvorel/signal_stream.h"
#include "libvorel/transaction_signals.h"
