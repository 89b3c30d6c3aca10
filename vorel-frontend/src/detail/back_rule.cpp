#include "vorel-frontend/src/detail/back_rule.h"

namespace vorel::frontend::detail {

void run_back_rule(const BackRuleWindow& window) {
    if (window.previous_page() == QLatin1String("home"))
        window.back_to_home();
    window.set_current_page(window.previous_page());
}

}  // namespace vorel::frontend::detail
