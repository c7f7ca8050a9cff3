#include <QApplication>
#include <gtest/gtest.h>

// Every test executable gets a QApplication so that timers, sockets, D-Bus and widgets
// work. Without a chosen platform the tests draw off screen; X11 tests ask for xcb.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
