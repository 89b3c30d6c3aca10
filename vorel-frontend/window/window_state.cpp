/*
 * Implements the detail and settings pages' Back by giving run_back_rule accessors for the current
 * and previous page and a setter for the current page.
 */
#include "vorel-frontend/window/window_state.h"

#include "vorel-frontend/window/back_rule.h"

namespace vorel::frontend {

void WindowState::detailBack() {
    run_back_rule({
        .current_page = [this] { return current_page.value(); },
        .previous_page = [this] { return previous_page.value(); },
        .back_to_home = [this] { emit backToHome(); },
        .set_current_page = [this](PageId page) { current_page = page; },
    });
}

void WindowState::settingsBack() {
    // Same as detailBack but with an empty back_to_home, so this path never emits backToHome
    // itself.
    run_back_rule({
        .current_page = [this] { return current_page.value(); },
        .previous_page = [this] { return previous_page.value(); },
        .back_to_home = {},
        .set_current_page = [this](PageId page) { current_page = page; },
    });
}

}  // namespace vorel::frontend
