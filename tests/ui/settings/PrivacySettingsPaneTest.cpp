// The Privacy settings pane over the controller the composition root builds, with the
// desktop's Accessibility in memory: the switches show the user's choice and store it
// through the controller, the note says when Accessibility is missing, the link row asks
// for the Paste Reliability section, and the analytics line appears only after the switch
// was used here.
#include "ui/settings/PrivacySettingsPane.h"

#include "ui/settings/SettingsSection.h"
#include "ui/settings/SystemPanesFixture.h"

#include <QCheckBox>

namespace rezuror {
namespace {

const QString missingNote = QStringLiteral(
    "Accessibility permission is not currently granted. These features will not work until you "
    "allow rezuror in your desktop's settings › Accessibility.");
const QString plainNote =
    QStringLiteral("These features require Accessibility permission on Linux.");

class PrivacySettingsPaneTest : public test::SystemPanesFixture {
protected:
    PrivacySettingsPane& showPane(bool accessibilityEnabled)
    {
        accessibility = std::make_shared<platform::InMemoryAccessibility>();
        accessibility->setEnabled(accessibilityEnabled);
        makeController();
        return show<PrivacySettingsPane>(
            *controller, [this](SettingsSection section) { opened.push_back(section); });
    }
    QAbstractButton* toggle(const char* title) const { return control(QString::fromUtf8(title)); }

    std::vector<SettingsSection> opened;
};

TEST_F(PrivacySettingsPaneTest, TheSwitchesShowTheChoiceAndTheNoteWhetherAccessibilityIsMissing)
{
    // Chosen in an earlier run; Accessibility is off on the desktop now.
    defaults.setBool(QStringLiteral("dictation.output.auto.paste.enabled"), true);
    showPane(false);
    EXPECT_TRUE(toggle("Auto paste after transcription")->isChecked());
    EXPECT_FALSE(toggle("Capture app context")->isChecked());
    const QLabel* note = label(missingNote);
    ASSERT_NE(note, nullptr) << shownTexts().join('\n').toStdString();

    // Off always takes effect at once, and with both off the note is the plain one.
    toggle("Auto paste after transcription")->click();
    EXPECT_FALSE(controller->intendedAccessibilityDependentSettings().isAutoPasteEnabled);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.output.auto.paste.enabled")), false);
    EXPECT_FALSE(toggle("Auto paste after transcription")->isChecked());
    EXPECT_NE(label(plainNote), nullptr) << shownTexts().join('\n').toStdString();
}

TEST_F(PrivacySettingsPaneTest, SwitchingContextOnAsksForAccessibilityAndStoresTheChoice)
{
    showPane(false);
    ASSERT_FALSE(toggle("Capture app context")->isChecked());
    toggle("Capture app context")->click();
    // The desktop grants the request (its accessibility bus switches on).
    EXPECT_TRUE(accessibility->isEnabled(std::chrono::seconds(1)));
    EXPECT_TRUE(controller->intendedAccessibilityDependentSettings().isContextEnabled);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.context.enabled")), true);
    EXPECT_TRUE(toggle("Capture app context")->isChecked());
}

TEST_F(PrivacySettingsPaneTest, TheAnalyticsLineAppearsOnlyOnceTheSwitchIsUsedAndFollowsIt)
{
    showPane(true);
    const QString enabledText =
        QStringLiteral("Analytics enabled — thank you for helping improve rezuror.");
    const QString disabledText = QStringLiteral("Analytics disabled — no data will be collected.");
    EXPECT_FALSE(toggle("Share anonymous usage data")->isChecked());
    EXPECT_FALSE(showsText(enabledText));
    EXPECT_FALSE(showsText(disabledText));

    toggle("Share anonymous usage data")->click();
    EXPECT_TRUE(controller->isAnalyticsEnabled());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("analytics.consent.enabled")), true);
    EXPECT_TRUE(showsText(enabledText));

    toggle("Share anonymous usage data")->click();
    EXPECT_FALSE(controller->isAnalyticsEnabled());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("analytics.consent.enabled")), false);
    EXPECT_TRUE(showsText(disabledText));
    EXPECT_FALSE(showsText(enabledText));
    EXPECT_NE(label(plainNote), nullptr);
}

TEST_F(PrivacySettingsPaneTest, TheLinkRowOpensThePasteReliabilitySection)
{
    showPane(true);
    QAbstractButton* link = control(QStringLiteral("Paste Reliability"));
    ASSERT_NE(link, nullptr);
    link->click();
    EXPECT_EQ(opened, std::vector{SettingsSection::pasteReliability});
}

} // namespace
} // namespace rezuror
