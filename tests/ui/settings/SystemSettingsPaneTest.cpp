// The Microphone settings pane over the controller the composition root builds, with
// in-memory audio hardware: the picker lists the devices and stores the user's choice
// through the controller, the level test runs on the chosen device and its meter follows the
// level, and the pane falls back to the no-device layout with its two buttons.
#include "ui/settings/SystemSettingsPane.h"

#include "ui/kit/ZanCalmDesign.h"
#include "support/EventLoopWait.h"
#include "ui/settings/SystemPanesFixture.h"

#include "ui/settings/MicrophoneLevelMeter.h"
#include <QComboBox>
#include <QTest>

#include <cmath>
#include <vector>

namespace rezuror {
namespace {

// Drives the pane through its own widgets and checks each step against the controller and the
// stored defaults. A test first adds devices to `audio`, then calls makeController and after that
// showPane, because the pane is built over `*controller`. The small accessors look the picker and
// the meter up in `pane` at each call, so they need showPane to have run. Key presses and button
// clicks go in; shown texts, lit meter segments, the controller's state and the stored preference
// are read back.
class SystemSettingsPaneTest : public test::SystemPanesFixture {
protected:
    platform::AudioDeviceID addMicrophone(const QString& uid, const QString& name)
    {
        return audio->addDevice({uid, name, {1}});
    }
    SystemSettingsPane& showPane()
    {
        return show<SystemSettingsPane>(*controller,
                                        std::make_unique<test::RecordingSettingsOpener>(opened));
    }
    QComboBox* picker() const { return pane->findChild<QComboBox*>(); }
    MicrophoneLevelMeter* meter() const { return pane->findChild<MicrophoneLevelMeter*>(); }
    int litSegments() const
    {
        // The colour reported for index segmentCount() + 1, past the last segment, serves as the
        // unlit reference. A segment counts as lit when its colour differs from it, so a meter
        // whose segments all have the reference colour gives 0.
        int lit = 0;
        for (int i = 0; i < meter()->segmentCount(); ++i)
            lit += meter()->segmentColor(i) != meter()->segmentColor(meter()->segmentCount() + 1);
        return lit;
    }
    QStringList pickerTexts() const
    {
        QStringList texts;
        for (int i = 0; i < picker()->count(); ++i)
            texts << picker()->itemText(i);
        return texts;
    }
    // The user moves the picker one entry down with the keyboard.
    void pickNextWithTheKeyboard()
    {
        // A key press makes QComboBox emit its activated signal besides changing the index, which
        // a plain setCurrentIndex would not do, so this takes the path of a real choice.
        picker()->setFocus();
        QTest::keyClick(picker(), Qt::Key_Down);
    }

    // Shared with the RecordingSettingsOpener that showPane gives away in a unique_ptr, so a test
    // can still read what was opened after the opener has left its hands.
    std::shared_ptr<QStringList> opened = std::make_shared<QStringList>();
};

TEST_F(SystemSettingsPaneTest, ThePickerListsTheDevicesAndStoresTheUsersChoice)
{
    audio->setDefaultInputDevice(addMicrophone(QStringLiteral("desk"), QStringLiteral("Desk Mic")));
    addMicrophone(QStringLiteral("headset"), QStringLiteral("Headset"));
    makeController();
    showPane();

    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(pickerTexts(), (QStringList{QStringLiteral("Desk Mic (System Default)"),
                                          QStringLiteral("Headset")}));
    EXPECT_EQ(picker()->currentText(), QStringLiteral("Desk Mic (System Default)"));
    EXPECT_TRUE(showsText(QStringLiteral("Preferred microphone: Desk Mic")));
    EXPECT_TRUE(showsText(QStringLiteral("Currently active device: Desk Mic")));
    EXPECT_FALSE(showsText(QStringLiteral("No microphone input device detected.")));

    // Desk Mic is entry 0 and current, so one step down lands on entry 1, Headset. The picker
    // shows the name, while the controller and the defaults hold the uid "headset".
    pickNextWithTheKeyboard();
    EXPECT_EQ(controller->preferredMicrophoneInputID(), QStringLiteral("headset"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("dictation.microphone.preferred.input.id")),
              QStringLiteral("headset"));
    EXPECT_EQ(picker()->currentText(), QStringLiteral("Headset"));
    EXPECT_TRUE(showsText(QStringLiteral("Preferred microphone: Headset")));
}

TEST_F(SystemSettingsPaneTest, AnUnpluggedPreferenceShowsTheActiveDeviceAndTheFallbackWarning)
{
    // Stored before makeController, and no device with this uid is added, so the preference
    // already names an absent device when the controller starts.
    defaults.setString(QStringLiteral("dictation.microphone.preferred.input.id"),
                       QStringLiteral("gone"));
    audio->setDefaultInputDevice(addMicrophone(QStringLiteral("desk"), QStringLiteral("Desk Mic")));
    makeController();
    showPane();

    EXPECT_EQ(picker()->currentText(), QStringLiteral("Desk Mic (System Default)"));
    EXPECT_TRUE(showsText(QStringLiteral("Preferred microphone: Desk Mic")));
    // The label itself is kept, not just the fact that its text shows, because its style sheet is
    // checked next. HexArgb spells the colour with its alpha, as #aarrggbb.
    const QLabel* warning =
        label(QStringLiteral("Preferred microphone unavailable. Fell back to Desk Mic."));
    ASSERT_NE(warning, nullptr) << shownTexts().join('\n').toStdString();
    EXPECT_TRUE(warning->styleSheet().contains(
        ZanCalmDesign::Palette::accentOrange().name(QColor::HexArgb)));
}

TEST_F(SystemSettingsPaneTest, TheLevelTestRunsOnTheChosenDeviceAndTheMeterFollowsItsLevel)
{
    audio->setDefaultInputDevice(addMicrophone(QStringLiteral("desk"), QStringLiteral("Desk Mic")));
    // The id is kept because deliver() addresses the samples by device, and here they must go to
    // the chosen headset and not to the default Desk Mic.
    const platform::AudioDeviceID headset =
        addMicrophone(QStringLiteral("headset"), QStringLiteral("Headset"));
    makeController();
    showPane();
    pickNextWithTheKeyboard();

    QAbstractButton* start = control(QStringLiteral("Start Level Test"));
    ASSERT_NE(start, nullptr);
    start->click();
    ASSERT_TRUE(controller->isMicrophoneLevelTestActive());
    EXPECT_NE(control(QStringLiteral("Stop Level Test")), nullptr);
    EXPECT_EQ(litSegments(), 0);

    // A tone on the chosen device lights the meter as far as the controller's level goes.
    const std::vector<float> tone(4800, 0.5f);
    // Each poll delivers the block once more, so the wait does not hang on a single delivery
    // having reached the meter before the next look.
    EXPECT_TRUE(test::waitUntil([&] {
        audio->deliver(headset, tone);
        return litSegments() > 0;
    }));
    // No count is written down here: the pane's own mapping turns the controller's level into a
    // number of segments, and the meter must light just as many.
    EXPECT_EQ(litSegments(),
              SystemSettingsPane::litSegmentCount(controller->microphoneLevelTestLevel(), true));
    EXPECT_EQ(meter()->accessibleName(), QStringLiteral("Input level %1 of 12").arg(litSegments()));
    EXPECT_TRUE(showsText(QStringLiteral("Listening on Headset") + QChar(0x2026)))
        << shownTexts().join('\n').toStdString();

    control(QStringLiteral("Stop Level Test"))->click();
    EXPECT_FALSE(controller->isMicrophoneLevelTestActive());
    EXPECT_EQ(litSegments(), 0);
    EXPECT_TRUE(showsText(QStringLiteral("Ready to test microphone input.")));
    EXPECT_NE(control(QStringLiteral("Start Level Test")), nullptr);
}

TEST_F(SystemSettingsPaneTest, WithoutADeviceThePaneOffersRefreshAndTheSoundSettings)
{
    // A preference left over from an earlier device must not keep the picker on screen once there
    // is no device at all.
    defaults.setString(QStringLiteral("dictation.microphone.preferred.input.id"),
                       QStringLiteral("stale"));
    makeController(false);
    showPane();

    // The picker is hidden and not deleted in the no-device layout, so picker() still finds it and
    // isVisibleTo tells the two layouts apart.
    EXPECT_FALSE(picker()->isVisibleTo(pane.get()));
    EXPECT_EQ(control(QStringLiteral("Start Level Test")), nullptr);
    EXPECT_TRUE(showsText(QStringLiteral("No microphone input device detected.")));
    ASSERT_NE(control(QStringLiteral("Open Sound Input")), nullptr);
    control(QStringLiteral("Open Sound Input"))->click();
    // Comparing the whole list also shows that one click made one request.
    EXPECT_EQ(*opened, QStringList{QStringLiteral("sound input")});

    // A device plugged in later shows once the user refreshes.
    audio->setDefaultInputDevice(addMicrophone(QStringLiteral("usb"), QStringLiteral("USB Mic")));
    ASSERT_NE(control(QStringLiteral("Refresh Inputs")), nullptr);
    control(QStringLiteral("Refresh Inputs"))->click();
    EXPECT_TRUE(picker()->isVisibleTo(pane.get()));
    EXPECT_EQ(pickerTexts(), QStringList{QStringLiteral("USB Mic (System Default)")});
    EXPECT_EQ(picker()->currentText(), QStringLiteral("USB Mic (System Default)"));
}

} // namespace
} // namespace rezuror
