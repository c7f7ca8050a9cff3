// The Paste Reliability settings pane over the controller the composition root builds: the
// verification list marks an application through the controller, which stores the matrix,
// and the counts, badge and missing-apps line follow; the auto-paste rows compare what the
// user chose with what the desktop's Accessibility allows.
#include "ui/settings/PasteReliabilitySettingsPane.h"

#include "audio/SystemSettingsOpener.h"
#include "delivery/PasteTestMatrixStatus.h"
#include "ui/settings/SettingsCalmButton.h"
#include "ui/settings/SystemPanesFixture.h"

#include <QJsonDocument>
#include <QPushButton>

namespace rezuror {
namespace {

// These tests drive the pane as a user does and check the text it shows against what the
// controller stores. A click on an app's row goes through the controller into the defaults, and
// the pane's counts, titles and missing list must follow without being shown again. Stored choices
// and the Accessibility state are put in place before the controller is built, and the controller
// is built before the pane is shown over it. The settings opener is replaced by a recording or
// bare one, so no test opens a real settings page.
class PasteReliabilitySettingsPaneTest : public test::SystemPanesFixture {
protected:
    // Puts an in-memory Accessibility in the fixture first and builds the controller second, so
    // the controller starts with the given state instead of seeing it change later.
    void makeControllerWithAccessibility(bool enabled)
    {
        accessibility = std::make_shared<platform::InMemoryAccessibility>();
        accessibility->setEnabled(enabled);
        makeController();
    }
    // The verification button in the row of `app`.
    QPushButton* rowButton(PasteTestTargetApp app) const
    {
        // The row is found by its object name, which is the app's raw value, at whatever depth it
        // sits in the pane. A missing row gives null rather than a crash.
        auto* row = pane->findChild<QWidget*>(toRawValue(app));
        return row ? row->findChild<QPushButton*>() : nullptr;
    }
    QStringList buttonTitles() const
    {
        QStringList titles;
        // Titles come in the order of allPasteTestTargetApps. Each app must have a row with a
        // button, because the result is dereferenced without a check.
        for (PasteTestTargetApp app : allPasteTestTargetApps)
            titles << rowButton(app)->text();
        return titles;
    }
};

TEST_F(PasteReliabilitySettingsPaneTest, MarkingAnAppStoresTheMatrixAndEveryCountFollows)
{
    makeController();
    show<PasteReliabilitySettingsPane>(*controller);
    EXPECT_TRUE(showsText(QStringLiteral("0 of 10 apps verified")));
    EXPECT_TRUE(showsText(QStringLiteral("Incomplete")));
    // The whole line is expected, so the display names and their order are both pinned.
    EXPECT_TRUE(showsText(QStringLiteral(
        "Missing apps: Slack, Visual Studio Code, GNOME Terminal, Konsole, Firefox, Google Chrome, "
        "Thunderbird, Telegram, Obsidian, LibreOffice Writer")))
        << shownTexts().join('\n').toStdString();
    // QStringList(10, text) holds ten equal strings, so this checks the number of apps as well as
    // every title.
    EXPECT_EQ(buttonTitles(),
              QStringList(10, QStringLiteral("Mark verified after I tested this app")));
    EXPECT_EQ(shownTexts().count(QStringLiteral("Not yet user-confirmed for this release.")), 10);

    rowButton(PasteTestTargetApp::slack)->click();
    const auto stored = defaults.dataValue(QStringLiteral("dictation.quality.paste.matrix.status"));
    // An assertion, because the next check dereferences the value.
    ASSERT_TRUE(stored.has_value());
    // Both sides are parsed, so key order and spacing in the stored bytes do not matter. Only the
    // verified app is listed, by its raw value.
    EXPECT_EQ(QJsonDocument::fromJson(*stored),
              QJsonDocument::fromJson(R"({"releaseLabel":"Current","verifiedApps":["slack"]})"));
    EXPECT_TRUE(showsText(QStringLiteral("1 of 10 apps verified")));
    // The button is looked up again after each click, so the test does not rely on the pane
    // keeping the same widget.
    EXPECT_EQ(rowButton(PasteTestTargetApp::slack)->text(), QStringLiteral("Mark unverified"));
    EXPECT_TRUE(showsText(QStringLiteral("User-confirmed manual verification recorded.")));
    // With Slack verified the list has to start with another app. Searching the joined text for
    // the beginning catches Slack in first place whatever follows it.
    EXPECT_FALSE(shownTexts().join('\n').contains(QStringLiteral("Missing apps: Slack")));

    // The same button undoes the mark: the count goes from 1 back to 0 and the first title
    // returns.
    rowButton(PasteTestTargetApp::slack)->click();
    EXPECT_TRUE(showsText(QStringLiteral("0 of 10 apps verified")));
    EXPECT_EQ(rowButton(PasteTestTargetApp::slack)->text(),
              QStringLiteral("Mark verified after I tested this app"));
}

TEST_F(PasteReliabilitySettingsPaneTest, ThisDesktopShowsWhatTheStartUpProbeFound)
{
    makeController();
    show<PasteReliabilitySettingsPane>(*controller);
    EXPECT_TRUE(showsText(QStringLiteral("Still finding out what this desktop offers.")));
    // The summary arrives after the pane is on screen, so the pane has to update itself. The three
    // entries are expected as one text, joined by line breaks.
    controller->setDesktopSummary({QStringLiteral("Session: Wayland (sway)"),
                                   QStringLiteral("Shortcut: set it in your desktop's keyboard settings"),
                                   QStringLiteral("Clipboard: Rezuror can set it without focus")});
    EXPECT_TRUE(showsText(QStringLiteral("Session: Wayland (sway)\n"
                                         "Shortcut: set it in your desktop's keyboard settings\n"
                                         "Clipboard: Rezuror can set it without focus")))
        << shownTexts().join('\n').toStdString();
    EXPECT_FALSE(showsText(QStringLiteral("Still finding out what this desktop offers.")));
}

TEST_F(PasteReliabilitySettingsPaneTest, AllTenVerifiedIsComplete)
{
    makeController();
    // All ten are marked before the pane exists, so this covers what it reads when built, not how
    // it reacts to a click.
    for (PasteTestTargetApp app : allPasteTestTargetApps)
        controller->setPasteTested(true, app);
    show<PasteReliabilitySettingsPane>(*controller);
    EXPECT_TRUE(showsText(QStringLiteral("10 of 10 apps verified")));
    EXPECT_TRUE(showsText(QStringLiteral("Current paste matrix complete.")));
    EXPECT_TRUE(showsText(QStringLiteral("Complete")));
    EXPECT_TRUE(showsText(QStringLiteral("No missing apps for Current.")));
    EXPECT_EQ(buttonTitles(), QStringList(10, QStringLiteral("Mark unverified")));
}

TEST_F(PasteReliabilitySettingsPaneTest, AutoPasteChosenWithoutAccessibilityShowsTheBlockedRow)
{
    // Chosen in an earlier run; the desktop has Accessibility off now.
    defaults.setBool(QStringLiteral("dictation.output.auto.paste.enabled"), true);
    // The choice above is already in the defaults here, so the controller loads it when it is
    // built.
    makeControllerWithAccessibility(false);
    // Missing Accessibility must leave the intended setting on. Without that there would be no
    // difference between intent and effect for the pane to show.
    ASSERT_TRUE(controller->intendedAccessibilityDependentSettings().isAutoPasteEnabled);
    // The pane takes ownership of the opener, so the record is shared and the test can still read
    // it after the click.
    auto opened = std::make_shared<QStringList>();
    show<PasteReliabilitySettingsPane>(*controller,
                                       std::make_unique<test::RecordingSettingsOpener>(opened));

    EXPECT_TRUE(showsText(QStringLiteral("Auto-paste intended on")));
    EXPECT_TRUE(showsText(QStringLiteral("Effective auto-paste blocked")))
        << shownTexts().join('\n').toStdString();
    EXPECT_TRUE(showsText(QStringLiteral("Accessibility not trusted")));
    EXPECT_TRUE(showsText(QStringLiteral("Clipboard fallback is always first")));
    // The accent form of the button while Accessibility is missing; it opens the page.
    auto* open =
        qobject_cast<SettingsCalmButton*>(control(QStringLiteral("Open Accessibility Settings")));
    // Null either when no such button is shown or when it is of another class, as the cast then
    // fails.
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isEmphasized());
    open->click();
    // Equality with a one-entry list also rules out a second request from the single click.
    EXPECT_EQ(*opened, QStringList{QStringLiteral("accessibility")});
}

TEST_F(PasteReliabilitySettingsPaneTest, AutoPasteOffNeedsNoEffectiveRow)
{
    // Nothing is stored for auto-paste here, so the choice is at its default, off.
    makeControllerWithAccessibility(true);
    show<PasteReliabilitySettingsPane>(
        *controller, std::make_unique<test::RecordingSettingsOpener>(std::make_shared<QStringList>()));
    EXPECT_TRUE(showsText(QStringLiteral("Auto-paste intended off")));
    // Only the common beginning is searched for, which excludes the blocked row and an effective
    // row with any other ending.
    EXPECT_FALSE(shownTexts().join('\n').contains(QStringLiteral("Effective auto-paste")));
    EXPECT_TRUE(showsText(QStringLiteral("Accessibility trusted")));
    auto* open =
        qobject_cast<SettingsCalmButton*>(control(QStringLiteral("Open Accessibility Settings")));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isEmphasized());
}

// A desktop with no accessibility settings page to open gets no button for it, whatever
// the trust.
TEST_F(PasteReliabilitySettingsPaneTest, ADesktopWithoutTheAccessibilityPageOffersNoButtonForIt)
{
    // Both states run in one test, so each round has to take down what the last one built.
    for (const bool trusted : {false, true}) {
        // The pane of the last round goes before the controller it shows.
        pane.reset();
        // The controller goes before the services, the order SettingsControllerFixture::TearDown()
        // also keeps.
        controller.reset();
        services.reset();
        makeControllerWithAccessibility(trusted);
        // An environment in which no program is found, so there is nothing to open the page with.
        // The launch function does nothing, so the test cannot start a program.
        SystemSettingsOpener::Environment bare;
        bare.programExists = [](const QString&) { return false; };
        bare.launch = [](const QString&, const QStringList&) {};
        show<PasteReliabilitySettingsPane>(*controller, std::make_unique<SystemSettingsOpener>(bare));
        EXPECT_TRUE(showsText(trusted ? QStringLiteral("Accessibility trusted")
                                      : QStringLiteral("Accessibility not trusted")));
        EXPECT_EQ(control(QStringLiteral("Open Accessibility Settings")), nullptr) << trusted;
    }
}

} // namespace
} // namespace rezuror
