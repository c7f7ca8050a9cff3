// The tray menu during a dictation started from the menu itself: the controller over its
// real stores, the recorder double playing the audio thread's level samples.
#include "dictation/ControllerHarness.h"

#include "support/EventLoopWait.h"
#include "ui/MenuBarControllerBinding.h"
#include "ui/MenuBarMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

class TrayMenuPacingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        controller = std::make_unique<DictationMenuController>(stores->dependencies(registrar));
        stores->controller = controller.get();
        menu = std::make_unique<MenuBarMenu>(
            qmenu, [this](MenuBarCommand command) { binding->perform(command); });
        binding = std::make_unique<MenuBarControllerBinding>(*controller, *menu);
    }

    QAction* action(const QString& title) const
    {
        for (QAction* candidate : qmenu.actions())
            if (candidate->text() == title)
                return candidate;
        return nullptr;
    }

    test::TemporaryHome home;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    CarbonGlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
    QMenu qmenu;
    std::unique_ptr<MenuBarControllerBinding> binding;
    std::unique_ptr<MenuBarMenu> menu;
};

// Every level sample used to rebuild the whole menu, the open one included.
TEST_F(TrayMenuPacingTest, LevelSamplesMoveTheBarsInPlaceAtMostTenTimesASecond)
{
    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    ASSERT_TRUE(stores->startRecorder.onSample);
    stores->startRecorder.onSample({0.01, 0.05});
    ASSERT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.isVisible; }));
    QAction* stop = action(QStringLiteral("Stop Dictation"));
    ASSERT_NE(stop, nullptr);
    const int rebuildsWhileRecording = menu->rebuildCount();

    std::vector<double> shownLevels;
    QElapsedTimer clock;
    clock.start();
    for (int sample = 1; sample <= 50; ++sample) {
        const double level = 0.1 + (sample % 9) / 10.0;
        stores->startRecorder.onSample({0.01 + sample * 0.005, level});
        test::waitUntil([] { return false; }, 4ms);
        const double shown = menu->state().liveFeedback.level;
        if (shownLevels.empty() || shownLevels.back() != shown)
            shownLevels.push_back(shown);
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(static_cast<qint64>(shownLevels.size()), elapsed / 100 + 2)
        << shownLevels.size() << " levels shown in " << elapsed << " ms";
    EXPECT_EQ(menu->rebuildCount(), rebuildsWhileRecording);
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), stop) << "the Stop entry was made anew";
    // The last level reaches the menu once the pace allows.
    const double last = controller->liveFeedback().level;
    EXPECT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.level == last; }, 2s));

    // Stopping changes the rows, and shows at once.
    stop->trigger();
    EXPECT_EQ(menu->state().recordingState, MenuBarRecordingState::idle);
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), nullptr);
}

} // namespace
} // namespace rezuror
