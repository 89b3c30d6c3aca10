#pragma once

#include <QColor>
#include <QPalette>

#include "vorel-frontend/src/window/app_window.h"

namespace vorel::frontend::fixture {

enum class FixtureIcon { Home, Search, Settings, App };

// A small drawn icon (opaque strokes on transparency), like the themed icons the program shows.
WindowImage fixture_icon(FixtureIcon kind, int size = 32, QColor color = QColor(0x33, 0x66, 0x99));

// Typical content: top-bar icons, an update count, a status text, home cards, list rows and
// transactions.
void fill_with_fixture(AppWindow& window);

QPalette light_palette();
QPalette dark_palette();

}  // namespace vorel::frontend::fixture
