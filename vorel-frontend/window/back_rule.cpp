#include "vorel-frontend/window/back_rule.h"

namespace vorel::frontend::detail {

void run_back_rule(const BackRuleWindow& window) {
    const QString here = window.current_page();
    const auto destination = [&] {
        QString page = window.previous_page();
        return page == here ? QStringLiteral("home") : page;
    };
    if (window.back_to_home && destination() == QLatin1String("home"))
        window.back_to_home();
    window.set_current_page(destination());
}

}  // namespace vorel::frontend::detail
