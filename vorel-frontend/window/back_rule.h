#pragma once

#include <functional>

#include "vorel-frontend/window/page_id.h"

namespace vorel::frontend {

// What a page's Back does: it returns to the page named by previous-page, and when that is the
// home page it first fires back_to_home (when the page has that callback), whose handler runs to
// its end before the page is read again. So a handler that changes previous-page decides where
// Back lands. previous-page can name the very page Back is pressed on (Settings opened from the
// detail page and left again, or pressed on the Settings page): Back then goes home, as if
// previous-page said so, since a Back that stays put leaves the user stuck. previous-page itself
// is never written.
struct BackRuleWindow {
    std::function<PageId()> current_page;
    std::function<PageId()> previous_page;
    std::function<void()> back_to_home;  // empty: the page fires no callback on its way home
    std::function<void(PageId)> set_current_page;
};

void run_back_rule(const BackRuleWindow& window);

}  // namespace vorel::frontend
