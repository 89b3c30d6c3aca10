#pragma once

// The detail page's loader: a background task that reports only through closures posted to the
// window.

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

#include "vorel-frontend/bus/daemon_session.h"
#include "vorel-frontend/transactions/transaction_list.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend::packages {

// Everything the detail page shows for one package id; clears `detail-loading`.
QCoro::Task<> load_detail(QString package_id, SharedTransactions tracked, AppWindowWeak window,
                          std::optional<VorelDaemonProxy> proxy);

}  // namespace vorel::frontend::packages
