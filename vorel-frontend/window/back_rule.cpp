#include "vorel-frontend/window/back_rule.h"

namespace vorel::frontend {

void run_back_rule(const BackRuleWindow& window) {
    const PageId here = window.current_page();
    const auto destination = [&] {
        const PageId page = window.previous_page();
        return page == here ? PageId::Home : page;
    };
    if (window.back_to_home && destination() == PageId::Home)
        window.back_to_home();
    window.set_current_page(destination());
}

}  // namespace vorel::frontend
