#pragma once

#include <QString>
#include <functional>

namespace vorel::frontend::detail {

// What the detail page's Back does: it returns to the page named by previous-page, and when that
// is the home page it first fires back_to_home, whose handler runs to its end before the page is
// read again. So a handler that changes previous-page decides where Back lands. previous-page
// itself is never written.
struct BackRuleWindow {
    std::function<QString()> previous_page;
    std::function<void()> back_to_home;
    std::function<void(QString)> set_current_page;
};

void run_back_rule(const BackRuleWindow& window);

}  // namespace vorel::frontend::detail
