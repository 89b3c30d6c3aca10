#pragma once

#include "vorel-frontend/transactions/transaction_list.h"
#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend::detail {

// Sets the detail page's busy flag: whether a transaction for the package its action button acts
// on (as the preferred provider picks it) is queued or running.
void update_busy(AppWindow& window, const SharedTransactions& tracked);

}  // namespace vorel::frontend::detail
