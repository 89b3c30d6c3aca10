#include <gtest/gtest.h>

#include <QGuiApplication>

// Image and window tests need a QGuiApplication; the test environment selects the offscreen
// platform unless the caller asked for another one.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
