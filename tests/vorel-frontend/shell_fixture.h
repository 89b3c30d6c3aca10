#pragma once

#include <QColor>
#include <QPalette>

#include "vorel-frontend/window/app_window.h"

namespace vorel::frontend::fixture {

enum class FixtureIcon { Home, Search, Settings, App };

// A small drawn icon (opaque strokes on transparency), like the themed icons the program shows.
WindowImage fixture_icon(FixtureIcon kind, int size = 32, QColor color = QColor(0x33, 0x66, 0x99));

// A screenshot as the controller delivers them (at most 624 x 351): a coloured scene with a large
// number, so that a reviewer sees which one is shown.
WindowImage fixture_screenshot(int number, int width = 624, int height = 351);

// A detail page with every part shown: badges, verified mark, texts, website and five
// screenshots.
void fill_detail_fixture(AppWindow& window);

// Typical content: top-bar icons, an update count, a status text, home cards, list rows and
// transactions.
void fill_with_fixture(AppWindow& window);

QPalette light_palette();
QPalette dark_palette();

}  // namespace vorel::frontend::fixture
