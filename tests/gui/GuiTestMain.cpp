#include "settings_app/app/AppGlobals.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
// Every test starts and ends as a new settings application would: the
// fixtures renew the core's state, this the application's own.
class FreshApplicationState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { AppGlobals::resetForNewProcess(); }
    void OnTestEnd(const ::testing::TestInfo&) override { AppGlobals::resetForNewProcess(); }
};
}  // namespace

int main(int argc, char** argv)
{
    // Widgets need the full application object; the offscreen platform keeps tests headless.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshApplicationState);
    return RUN_ALL_TESTS();
}
