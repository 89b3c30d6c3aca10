#include "vorel-frontend/pages/detail/detail_busy.h"

#include "vorel-frontend/pages/detail/action_target.h"
#include "vorel-frontend/pages/detail/detail_page.h"
#include "vorel-frontend/pages/settings/settings_page.h"

namespace vorel::frontend::detail {

void update_busy(AppWindow& window, const SharedTransactions& tracked) {
    // The package the page's action button acts on, so that "Working..." shows for a Native or
    // Lutris package as well as for a Flatpak one.
    DetailPage& page = window.page<DetailPage>();
    const QString id =
        action_target(page.detail, window.page<SettingsPage>().preferred_provider).id;
    page.busy =
        !id.isEmpty() && tracked->with([&](TransactionList& list) { return list.has_ongoing(id); });
}

}  // namespace vorel::frontend::detail
