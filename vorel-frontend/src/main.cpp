#include <QGuiApplication>
#include <cstdio>

#include "vorel-frontend/src/window/app_window.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto window = vorel::frontend::AppWindow::create();
    if (!window) {
        std::fprintf(stderr, "Error: %s\n", qPrintable(window.error().message));
        return 1;
    }
    auto ran = window.value()->run();
    if (!ran) {
        std::fprintf(stderr, "Error: %s\n", qPrintable(ran.error().message));
        return 1;
    }
    return 0;
}
