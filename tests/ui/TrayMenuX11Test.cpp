// The tray menu drawn by Qt on the test desktop (as under a tray that embeds the icon)
// during a dictation started from the menu: the controller over its real stores, the
// recorder double playing the audio thread's samples.
#include "TrayMenuFixture.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "ui/recording/LiveRecordingFeedbackView.h"
#include "ui/recording/RecordingWindowColors.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

class TrayMenuX11Test : public test::TrayMenuFixture {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        TrayMenuFixture::SetUp();
    }

    void TearDown() override { qmenu.hide(); }

    // Pixels of the accent colour the display shows in the open menu: the lit level bars.
    int accentPixelsOnScreen() const
    {
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(qmenu.winId())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QColor accent = RecordingWindowColors::systemAccent();
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                if (std::abs(pixel.red() - accent.red()) <= 2 &&
                    std::abs(pixel.green() - accent.green()) <= 2 &&
                    std::abs(pixel.blue() - accent.blue()) <= 2)
                    ++count;
            }
        return count;
    }
};

// The menu used to show twelve plain bars without the clock.
TEST_F(TrayMenuX11Test, OpenMenuDrawsTheRecordingClockAndItsLevelBarsAndFollowsTheSamples)
{
    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    ASSERT_TRUE(stores->startRecorder.onSample);
    stores->startRecorder.onSample({1.2, 0.1});
    ASSERT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.level == 0.1; }, 5s));

    qmenu.popup(QPoint(200, 150));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&qmenu));
    EXPECT_FALSE(menu->desktopDrawsTheMenu());
    auto* block = qmenu.findChild<LiveRecordingFeedbackView*>();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->isVisible());
    EXPECT_TRUE(qmenu.rect().contains(block->geometry())) << "the block is cut off";
    EXPECT_EQ(block->clockText(), QStringLiteral("Recording 00:01"));
    // Qt draws the block itself: no text row repeats the level.
    for (QAction* candidate : qmenu.actions())
        EXPECT_FALSE(candidate->text().startsWith(QStringLiteral("Microphone level")))
            << candidate->text().toStdString();
    // At 0.1 two of the twelve bars are lit.
    int quiet = 0;
    ASSERT_TRUE(test::waitUntil([&] { return (quiet = accentPixelsOnScreen()) > 0; }, 5s))
        << "no lit bar on the screen";

    // Louder and later: the same open menu shows the new clock and more lit bars.
    const int rebuilds = menu->rebuildCount();
    stores->startRecorder.onSample({75.9, 0.9});
    ASSERT_TRUE(test::waitUntil(
        [&] { return block->clockText() == QStringLiteral("Recording 01:15"); }, 5s));
    int loud = 0;
    EXPECT_TRUE(test::waitUntil([&] { return (loud = accentPixelsOnScreen()) > 4 * quiet; }, 5s))
        << quiet << " lit pixels at 0.1, " << loud << " at 0.9";
    EXPECT_TRUE(qmenu.isVisible()) << "the open menu closed";
    EXPECT_EQ(qmenu.findChild<LiveRecordingFeedbackView*>(), block);
    EXPECT_EQ(menu->rebuildCount(), rebuilds);
}

} // namespace
} // namespace rezuror
