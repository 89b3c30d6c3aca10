#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests of asynchronous code need a Qt event loop; QCoro::waitFor() spins this application's loop.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
