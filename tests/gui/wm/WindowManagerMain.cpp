#include "settings_app/app/AppGlobals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

namespace {
// A window manager that has only just started may miss the first window
// mapped (it stays without a frame): a probe window goes first, shown again
// until framed.
bool windowManagerFrames()
{
    QWidget probe;
    probe.resize(120, 80);
    for (int attempt = 0; attempt < 4; ++attempt) {
        probe.show();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 3000) {
            QTest::qWait(20);
            if (probe.geometry().top() > probe.frameGeometry().top())
                return true;
        }
        probe.hide();
        QTest::qWait(100);
    }
    return false;
}
}  // namespace

int main(int argc, char** argv)
{
    // The real X platform: these tests are about what its window manager does.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!windowManagerFrames()) {
        std::fprintf(stderr, "No window manager frames windows on this display.\n");
        return 1;
    }
    AppGlobals::resetForNewProcess();
    return RUN_ALL_TESTS();
}
