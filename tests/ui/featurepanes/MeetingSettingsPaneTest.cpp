// The Meeting settings pane over the real controller: the wizard's rules, the tiles' monograms
// and the summary rows as tables, then the wizard walked through its steps with the scope,
// microphone, detection, application and meeting-window controls reaching the settings.
#include "ui/featurepanes/MeetingAppMonitoringTile.h"
#include "ui/featurepanes/MeetingSettingsPane.h"

#include "FeaturePaneFixture.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryHome.h"
#include "ui/kit/ZanCalmDesign.h"
#include <QDir>
#include <QFile>
#include <QPixmap>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

namespace rezuror {
namespace {

using Pane = MeetingSettingsPane;
using Tile = MeetingAppMonitoringTile;

// The names, monograms and tints are compared as whole values, so an application that is added,
// dropped or moved in the list has to be entered here as well.
TEST(MeetingTileTest, MonogramsAndTintsOfTheKnownApplications)
{
    const auto apps = Pane::meetingApps();
    QStringList order;
    for (const auto& app : apps)
        order << app.displayName;
    // The six names are in alphabetical order. Their number comes back in the wizard test below as
    // "0 of 6" and "1 of 6".
    EXPECT_EQ(order, (QStringList{"Discord", "Microsoft Teams", "Microsoft Teams (classic)",
                                  "Slack", "Webex", "Zoom"}));
    QStringList monograms;
    for (const auto& app : apps)
        monograms << Tile::fallbackMonogram(app);
    // The two Teams entries must stay distinguishable without an icon: the current one gets T, the
    // classic one MT.
    EXPECT_EQ(monograms, (QStringList{"D", "T", "MT", "S", "W", "Z"}));
    // A name outside the known list gives the initials of its first two words: "New Meeting App"
    // becomes NM and the third word is dropped.
    EXPECT_EQ(Tile::fallbackMonogram({QStringLiteral("org.example"), QStringLiteral("New Meeting App")}),
              QStringLiteral("NM"));
    // A name with nothing but a space has no initial to take and still gets a letter, so the tile
    // is not left empty.
    EXPECT_EQ(Tile::fallbackMonogram({QStringLiteral("org.example"), QStringLiteral(" ")}),
              QStringLiteral("A"));
    // The bracket is not taken as an initial: "(beta) chat" gives BC.
    EXPECT_EQ(Tile::fallbackMonogram({QStringLiteral("org.example"), QStringLiteral("(beta) chat")}),
              QStringLiteral("BC"));
    EXPECT_EQ(Tile::fallbackTint(QStringLiteral("teams")), QColor(98, 100, 234));
    EXPECT_EQ(Tile::fallbackTint(QStringLiteral("zoom")), QColor(45, 140, 255));
    // An identifier without a tint of its own falls back to the accent blue of the palette.
    EXPECT_EQ(Tile::fallbackTint(QStringLiteral("org.example")), ZanCalmDesign::Palette::accentBlue());
}

// The tile shows the icon of the installed application, whichever packaging installed it.
TEST(MeetingTileTest, TheIconIsTheInstalledEntrysIcon)
{
    test::TemporaryHome home;
    // This directory is not created, so applications installed on the test machine are not found
    // through it and cannot give Discord an icon.
    qputenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/none")).toUtf8());
    const QString applications = home.dataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    // The entry names its icon by absolute path, so the result does not depend on an icon theme.
    const QString iconPath = home.path() + QStringLiteral("/zoom-icon.png");
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::blue);
    ASSERT_TRUE(pixmap.save(iconPath));
    QFile entry(applications + QStringLiteral("/us.zoom.Zoom.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Zoom\nIcon=" + iconPath.toUtf8() + "\n");
    entry.close();

    const std::optional<QIcon> zoom = Tile::meetingAppIcon(QStringLiteral("zoom"));
    const std::optional<QIcon> discord = Tile::meetingAppIcon(QStringLiteral("discord"));
    qunsetenv("XDG_DATA_DIRS");
    ASSERT_TRUE(zoom.has_value());
    // An icon object can exist without a readable image behind it, so a picture is actually drawn
    // from it.
    EXPECT_FALSE(zoom->pixmap(16, 16).isNull());
    EXPECT_FALSE(discord.has_value());
}

// Builds the state the wizard rules are asked about; fields not set here keep the defaults of the
// type. The count of nine applications is a free choice, unlike the six of the real list, and
// shows up as "0 of 9" in the summary test.
MeetingSetupPresentationContext context(ScreenRecordingPermissionStatus screen,
                                        MeetingNotificationPermissionStatus notifications,
                                        bool anyRecording = false, bool test = false)
{
    MeetingSetupPresentationContext made;
    made.screenRecordingPermissionStatus = screen;
    made.meetingNotificationPermissionStatus = notifications;
    made.isAnyRecordingActive = anyRecording;
    made.isSystemAudioTestRecordingActive = test;
    made.availableMeetingAppCount = 9;
    return made;
}

TEST(MeetingWizardRuleTest, NextAndDoneFollowThePermissionsAndRecordings)
{
    using S = ScreenRecordingPermissionStatus;
    using N = MeetingNotificationPermissionStatus;
    using Step = MeetingSetupStep;
    // The overview can be left with both permissions denied, so a new user gets to the steps where
    // they are granted.
    EXPECT_TRUE(Pane::canAdvance(Step::overview, context(S::denied, N::denied)));
    EXPECT_FALSE(Pane::canAdvance(Step::systemAudioPermission, context(S::notDetermined, N::authorized)));
    EXPECT_TRUE(Pane::canAdvance(Step::systemAudioPermission, context(S::authorized, N::authorized)));
    EXPECT_FALSE(Pane::canAdvance(Step::notificationPermission, context(S::authorized, N::denied)));
    // Unavailable notifications let the user go on where denied ones do not: on a desktop that has
    // none there is nothing to grant.
    EXPECT_TRUE(Pane::canAdvance(Step::notificationPermission, context(S::authorized, N::unavailable)));
    // The test step is blocked while something else records. In the next case the recording is the
    // test's own, both flags are true, and the step can be left.
    EXPECT_FALSE(Pane::canAdvance(Step::systemAudioTest, context(S::authorized, N::authorized, true)));
    EXPECT_TRUE(Pane::canAdvance(Step::systemAudioTest, context(S::authorized, N::authorized, true, true)));
    EXPECT_FALSE(Pane::canAdvance(Step::systemAudioTest, context(S::denied, N::authorized)));

    // The action offered depends on the status: a permission not yet asked for leads back to its
    // wizard step, a denied one to the sound settings outside the application.
    EXPECT_EQ(Pane::disabledReasonAction(Step::systemAudioTest, context(S::notDetermined, N::authorized)),
              (Pane::ReasonAction{QStringLiteral("Go to System Audio"),
                                  MeetingSetupAction::goToSystemAudioPermission}));
    EXPECT_EQ(Pane::disabledReasonAction(Step::systemAudioTest, context(S::denied, N::authorized)),
              (Pane::ReasonAction{QStringLiteral("Open Sound Settings"),
                                  MeetingSetupAction::openSystemAudioSettings}));
    EXPECT_EQ(Pane::disabledReasonAction(Step::systemAudioTest, context(S::authorized, N::authorized)),
              std::nullopt);
    // Both permissions are denied here and still no action is offered, because this step does not
    // send the user off to fix them.
    EXPECT_EQ(Pane::disabledReasonAction(Step::monitoredApps, context(S::denied, N::denied)),
              std::nullopt);

    // Seconds are shown as whole minutes, so 600 becomes 10m, and zero stands for no prompt at
    // all.
    QStringList silence;
    for (const int seconds : {0, 300, 600, 900, 1800})
        silence << Pane::silencePromptText(seconds);
    EXPECT_EQ(silence, (QStringList{"Off", "5m", "10m", "15m", "30m"}));
}

TEST(MeetingSummaryRowTest, FiveRowsWithTheirDots)
{
    auto shown = context(ScreenRecordingPermissionStatus::notDetermined,
                         MeetingNotificationPermissionStatus::authorizedAlertsDisabled);
    shown.includesMicrophone = false;
    shown.captureScope = MeetingCaptureScope::detectedAppOnly;
    // The last field of a row is its dot. Notifications with alerts turned off still count as
    // allowed, whereas a permission not yet determined, no watched application and a microphone
    // left out each give false.
    EXPECT_EQ(Pane::currentSettingsRows(shown),
              (std::vector<Pane::StatusRow>{
                  {QStringLiteral("System audio"), QStringLiteral("Not enabled"), false},
                  {QStringLiteral("Notifications"), QStringLiteral("Allowed (alerts off)"), true},
                  {QStringLiteral("Apps monitored"), QStringLiteral("0 of 9"), false},
                  {QStringLiteral("Capture scope"), QStringLiteral("Detected app only"), true},
                  {QStringLiteral("Microphone"), QStringLiteral("System audio only"), false}}));
    // With no application available the row says so in words instead of showing "0 of 0".
    shown.availableMeetingAppCount = 0;
    EXPECT_EQ(Pane::currentSettingsRows(shown)[2].value, QStringLiteral("None available"));
}

TEST(MeetingDiagnosticsLinesTest, WarningOnlyWhenNotBlankAndKeptUntrimmed)
{
    MeetingSessionDiagnosticsSnapshot snapshot;
    snapshot.action = QStringLiteral("stopped");
    snapshot.source = QStringLiteral("manual");
    snapshot.systemAudioTarget = QStringLiteral("All apps");
    snapshot.captureScope = MeetingCaptureScope::allApps;
    snapshot.includesMicrophone = true;
    snapshot.transcriptionModeDescription = QStringLiteral("offline");
    snapshot.totalSegments = 5;
    snapshot.microphoneSegments = 2;
    snapshot.systemSegments = 3;
    snapshot.speakerCount = 2;
    // Spaces and a line break alone count as blank, so the expected lines end with the speakers
    // and no warning follows.
    snapshot.warningMessage = QStringLiteral(" \n ");
    const QStringList expected = {QStringLiteral("Action: stopped"),
                                  QStringLiteral("Source: manual"),
                                  QStringLiteral("System audio target: All apps"),
                                  QStringLiteral("Capture scope: All apps"),
                                  QStringLiteral("Includes microphone: Yes"),
                                  QStringLiteral("Transcription mode: offline"),
                                  QStringLiteral("Transcript segments: total 5 • mic 2 • system 3"),
                                  QStringLiteral("Speakers: 2")};
    EXPECT_EQ(Pane::diagnosticsLines(snapshot), expected);
    snapshot.warningMessage = QStringLiteral("  quiet  ");
    // The text keeps its own two leading spaces after the one of the label, which makes three
    // behind the colon, and its trailing spaces stay too.
    EXPECT_EQ(Pane::diagnosticsLines(snapshot).last(), QStringLiteral("Warning:   quiet  "));
}

class MeetingSettingsPaneTest : public test::FeaturePaneFixture {
protected:
    // The controller has to exist first, since the pane is built on it. The pane stays owned by
    // the fixture's widget member, so the returned reference is good until that member is reset or
    // given another pane. The last settle runs what showing the pane has queued.
    Pane& makePane(bool developer = false)
    {
        makeController();
        widget = std::make_unique<Pane>(*controller, developer);
        widget->resize(760, 1000);
        widget->show();
        settle();
        return static_cast<Pane&>(*widget);
    }
    // Finds a control by its accessible name and gives null when there is none. Unlike control, it
    // does not fall back to the button's text, and it looks at the hidden flag of the control
    // itself, not at whether its parents are shown. Subclasses of the given type match too.
    template <typename T>
    T* named(const QString& name) const
    {
        for (T* found : widget->findChildren<T*>())
            if (found->accessibleName() == name && !found->isHidden())
                return found;
        return nullptr;
    }
    // Picks an entry as a user would. A failed assertion here leaves this helper but not the
    // calling test, which goes on to its own checks.
    void choose(const QString& picker, const QString& entry)
    {
        QComboBox* box = named<QComboBox>(picker);
        ASSERT_NE(box, nullptr) << picker.toStdString();
        const int index = box->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user, so it is emitted by hand.
        emit box->activated(index);
        settle();
    }
    // The cast holds because the tests of this class put nothing but a Pane into the widget.
    Pane& pane() const { return static_cast<Pane&>(*widget); }
    bool showsReason() const
    {
        auto* reason = widget->findChild<QLabel*>(QStringLiteral("meetingSetupReason"));
        // A label that exists but is hidden counts as no reason, and so does a missing one.
        return reason && reason->isVisibleTo(widget.get());
    }
    // The screen reader's way: the switch's own toggle action, which changes it without a
    // click.
    void toggleAsAScreenReader(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        // Asking for value 0 gives an empty string when the control offers no actions, so the test
        // fails here instead of reading past the list.
        ASSERT_EQ(accessible->actionInterface()->actionNames().value(0),
                  QAccessibleActionInterface::toggleAction());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle();
    }
};

TEST_F(MeetingSettingsPaneTest, TheWizardWalksItsStepsAndItsControlsReachTheSettings)
{
    // Detection was on already: switching it on asks for notifications, which a unit-test
    // run answers with a modal alert.
    defaults.setBool(QStringLiteral("dictation.meeting.detection.enabled"), true);
    // An empty list makes the tiles start unwatched, whatever the application would choose by
    // itself; the count below then begins at "0 of 6".
    defaults.set(QStringLiteral("dictation.meeting.detection.app.ids"), QStringList{});
    makePane();
    EXPECT_EQ(pane().currentSetupStep(), MeetingSetupStep::overview);
    EXPECT_TRUE(shows(QStringLiteral("Meeting setup overview")));
    // The overview is the first step, so there is nothing to go back to.
    EXPECT_FALSE(control(QStringLiteral("Back"))->isEnabled());
    EXPECT_TRUE(control(QStringLiteral("Next"))->isEnabled());
    // No model is downloaded here: the overview says where the meeting model is chosen.
    EXPECT_TRUE(shownTexts().join(QLatin1Char(' ')).contains(
        QStringLiteral("follows the configured Meeting/Note Model in Models settings.")));
    EXPECT_FALSE(shows(QStringLiteral("None")));
    EXPECT_FALSE(shows(QStringLiteral("Recent Diagnostics"))) << "developers only";

    // The step's own button jumps straight to it, without going through the steps in between.
    control(QStringLiteral("Scope"))->click();
    settle();
    EXPECT_TRUE(shows(QStringLiteral("System audio scope")));
    choose(QStringLiteral("System Audio Scope"), QStringLiteral("All apps"));
    EXPECT_EQ(controller->meetingCaptureSettings().captureScope, MeetingCaptureScope::allApps);
    // The stored text is checked besides the controller's value: a choice that reached the
    // controller alone would leave the settings document as it was.
    EXPECT_EQ(defaults.object(QStringLiteral("meeting.capture.scope"))->toString(),
              QStringLiteral("allApps"));
    EXPECT_TRUE(shows(QStringLiteral("System audio from all apps is eligible for meeting capture.")));

    control(QStringLiteral("Next"))->click();
    settle();
    EXPECT_EQ(pane().currentSetupStep(), MeetingSetupStep::microphoneInclusion);
    named<QCheckBox>(QStringLiteral("Include Microphone"))->click();
    settle();
    EXPECT_FALSE(controller->meetingCaptureSettings().includesMicrophone);
    EXPECT_TRUE(shows(QStringLiteral("Only system audio is captured; your microphone is left out "
                                     "of meeting recordings.")));
    // This is the text currentSettingsRows gives for a microphone that is left out, so the pane's
    // summary has to follow the switch as well.
    EXPECT_TRUE(shows(QStringLiteral("System audio only")));

    // Two steps back lead from the microphone over the scope to the applications. The button is
    // looked up again for the second click, in case the first one replaced it.
    control(QStringLiteral("Back"))->click();
    control(QStringLiteral("Back"))->click();
    settle();
    EXPECT_EQ(pane().currentSetupStep(), MeetingSetupStep::monitoredApps);
    ASSERT_TRUE(controller->meetingDetectionEnabled());
    EXPECT_FALSE(showsReason());
    ASSERT_NE(named<Tile>(QStringLiteral("Zoom")), nullptr);
    EXPECT_TRUE(named<Tile>(QStringLiteral("Zoom"))->isEnabled());
    EXPECT_TRUE(shows(QStringLiteral("0 of 6")));
    named<Tile>(QStringLiteral("Zoom"))->click();
    settle();
    // The tile is found by its display name "Zoom", but the setting holds the identifier "zoom".
    EXPECT_EQ(controller->monitoredMeetingAppIdentifiers(), QSet<QString>{"zoom"});
    EXPECT_TRUE(named<Tile>(QStringLiteral("Zoom"))->isChecked());
    EXPECT_TRUE(shows(QStringLiteral("1 of 6")));
    EXPECT_EQ(
        defaults.object(QStringLiteral("dictation.meeting.detection.app.ids"))->toStringList(),
        QStringList{"zoom"});
    choose(QStringLiteral("Silence Prompt"), QStringLiteral("10m"));
    // The picker's text and the setting have different units: 10m is kept as 600 seconds.
    EXPECT_EQ(controller->sessionSilencePromptSeconds(), 600);

    // Detection off: the pickers and tiles wait for it, the reason says why, the tiles keep
    // showing what is watched.
    named<QCheckBox>(QStringLiteral("Enable Meeting Detection"))->click();
    settle();
    EXPECT_FALSE(controller->meetingDetectionEnabled());
    EXPECT_FALSE(named<QComboBox>(QStringLiteral("Behavior"))->isEnabled());
    EXPECT_FALSE(named<QComboBox>(QStringLiteral("Silence Prompt"))->isEnabled());
    EXPECT_FALSE(named<Tile>(QStringLiteral("Zoom"))->isEnabled());
    EXPECT_TRUE(named<Tile>(QStringLiteral("Zoom"))->isChecked());
    EXPECT_TRUE(showsReason());

    // Detection is still off at this point, and a click on a disabled button does nothing. The
    // changed setting therefore also shows that this switch does not depend on detection.
    named<QCheckBox>(QStringLiteral("Auto-open Meeting Window"))->click();
    settle();
    EXPECT_FALSE(controller->meetingWindowSettings().autoOpenOnSessionStart);
    EXPECT_EQ(defaults.object(QStringLiteral("meeting.window.auto_open_on_session_start"))->toBool(),
              false);
}

// The overview names the model meetings are transcribed with; with no model to name (none
// downloaded yet) it points at the Meeting/Note model setting instead of naming "None".
TEST_F(MeetingSettingsPaneTest, TheOverviewNamesTheMeetingModelOrWhereItIsChosen)
{
    // The leading space joins this sentence to the one about the route. Both stand in a single
    // label, so the test compares them as one text.
    const QString detection = QStringLiteral(
        " Meeting detection can watch supported apps and prompt or start capture based on your "
        "settings.");
    struct Case {
        const char* name;
        std::optional<TranscriptionModelSelection> meetingModel; // none: as a new user has it
        QString routeSentence;
        QString routeLine; // empty: no route to show
    };
    const Case cases[] = {
        {"no model downloaded", std::nullopt,
         QStringLiteral("Meeting transcription follows the configured Meeting/Note Model in "
                        "Models settings."),
         QString()},
        {"a cloud model",
         TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                            CloudSTTModel::deepgramNova3),
         QStringLiteral("Meeting transcription uses Nova 3 - Deepgram; meeting audio may be sent "
                        "to the selected cloud provider for transcription."),
         QStringLiteral("Nova 3 - Deepgram")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeController();
        if (c.meetingModel) {
            // The key is saved without naming a provider, so the provider has to be chosen before
            // it. The model follows once its provider has a key.
            controller->setCloudSTTProvider(*c.meetingModel->provider());
            controller->saveProviderAPIKey(QStringLiteral("dg-key"));
            controller->setMeetingModelSelection(*c.meetingModel);
            settle();
            // If the controller had not taken the model, the checks below would blame the pane for
            // a text that is right for the settings.
            ASSERT_EQ(controller->meetingModelSelection(), *c.meetingModel);
        }
        widget = std::make_unique<Pane>(*controller, false);
        widget->resize(760, 1000);
        widget->show();
        settle();
        ASSERT_EQ(pane().currentSetupStep(), MeetingSetupStep::overview);
        const QStringList texts = shownTexts();
        EXPECT_TRUE(texts.contains(c.routeSentence + detection)) << texts.join(" | ").toStdString();
        // The heading is checked in both directions: it appears with a route to name and is absent
        // without one.
        EXPECT_EQ(shows(QStringLiteral("Meeting route")), !c.routeLine.isEmpty());
        if (!c.routeLine.isEmpty()) {
            EXPECT_TRUE(shows(c.routeLine)) << texts.join(" | ").toStdString();
        }
        // A label may contain the word in another phrase, such as "None available". Refused are
        // the bare word and a sentence that says "uses None".
        for (const QString& text : texts)
            EXPECT_FALSE(text == QStringLiteral("None") || text.contains(QStringLiteral("uses None")))
                << text.toStdString();
    }
}

TEST_F(MeetingSettingsPaneTest, SwitchesToggledByAScreenReaderReachTheSettings)
{
    defaults.setBool(QStringLiteral("dictation.meeting.detection.enabled"), true);
    defaults.set(QStringLiteral("dictation.meeting.detection.app.ids"), QStringList{});
    makePane();
    // One toggle turns the setting off, so it also shows that opening the window by itself is on
    // before anything is stored.
    toggleAsAScreenReader(named<QCheckBox>(QStringLiteral("Auto-open Meeting Window")));
    EXPECT_FALSE(controller->meetingWindowSettings().autoOpenOnSessionStart);
    EXPECT_EQ(
        defaults.object(QStringLiteral("meeting.window.auto_open_on_session_start"))->toBool(),
        false);

    control(QStringLiteral("Scope"))->click();
    settle();
    control(QStringLiteral("Next"))->click();
    settle();
    ASSERT_EQ(pane().currentSetupStep(), MeetingSetupStep::microphoneInclusion);
    toggleAsAScreenReader(named<QCheckBox>(QStringLiteral("Include Microphone")));
    EXPECT_FALSE(controller->meetingCaptureSettings().includesMicrophone);

    control(QStringLiteral("Back"))->click();
    control(QStringLiteral("Back"))->click();
    settle();
    ASSERT_EQ(pane().currentSetupStep(), MeetingSetupStep::monitoredApps);
    // The tile is a button class of its own, and it too must offer the toggle action that the
    // helper asks for.
    toggleAsAScreenReader(named<Tile>(QStringLiteral("Zoom")));
    EXPECT_EQ(controller->monitoredMeetingAppIdentifiers(), QSet<QString>{"zoom"});
    // Detection goes last because switching it off disables the tiles, and the Zoom tile could not
    // be toggled after that.
    toggleAsAScreenReader(named<QCheckBox>(QStringLiteral("Enable Meeting Detection")));
    EXPECT_FALSE(controller->meetingDetectionEnabled());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.meeting.detection.enabled")), false);
}

// A switch toggled from the keyboard or a screen reader stays the same control, shown and
// holding the focus, while the pane follows the change it made.
TEST_F(MeetingSettingsPaneTest, TheFocusedControlStaysThroughItsToggle)
{
    defaults.setBool(QStringLiteral("dictation.meeting.detection.enabled"), true);
    defaults.set(QStringLiteral("dictation.meeting.detection.app.ids"), QStringList{});
    makePane();
    struct Toggle {
        const char* name;
        const char* step; // the wizard step that shows it; none for the pane's own switches
        // Reads the setting from the controller at the time of the call, so the same function
        // serves before and after the toggle.
        std::function<bool()> setting;
    };
    // Detection comes last here too, since the Zoom tile is disabled once it is off.
    const std::vector<Toggle> toggles = {
        {"Auto-open Meeting Window", nullptr,
         [&] { return controller->meetingWindowSettings().autoOpenOnSessionStart; }},
        {"Zoom", "Apps",
         [&] { return controller->monitoredMeetingAppIdentifiers().contains("zoom"); }},
        {"Include Microphone", "Mic",
         [&] { return controller->meetingCaptureSettings().includesMicrophone; }},
        {"Enable Meeting Detection", "Apps", [&] { return controller->meetingDetectionEnabled(); }},
    };
    for (const Toggle& toggle : toggles) {
        if (toggle.step) {
            control(QString::fromUtf8(toggle.step))->click();
            settle();
        }
        // The pointer turns null when the button is deleted, so a pane that builds its controls
        // anew is noticed without touching a dead object.
        QPointer<QAbstractButton> focused = named<QAbstractButton>(QString::fromUtf8(toggle.name));
        ASSERT_FALSE(focused.isNull()) << toggle.name;
        focused->setFocus(Qt::TabFocusReason);
        // The pane's own record of its focus child is read, which works even when the test's
        // window is not the active one on the desktop.
        ASSERT_EQ(widget->focusWidget(), focused.data()) << toggle.name;
        const bool before = toggle.setting();
        toggleAsAScreenReader(focused);
        // The toggles start from different values, Zoom off and the others on, so the check is for
        // a change and not for a fixed result.
        ASSERT_NE(toggle.setting(), before) << toggle.name;
        // A later turn of the event loop is where a control made anew would have gone.
        settle();
        ASSERT_FALSE(focused.isNull()) << toggle.name << " went away";
        EXPECT_TRUE(focused->isVisibleTo(widget.get())) << toggle.name;
        // The button has to show the new value itself, since it is the same object and no rebuilt
        // one takes over.
        EXPECT_EQ(focused->isChecked(), toggle.setting()) << toggle.name;
        EXPECT_EQ(widget->focusWidget(), focused.data()) << toggle.name;
    }
}

// "Open Notifications Settings" is offered only where the desktop has a notifications page
// to open, the rule of the setup's own fix buttons.
TEST_F(MeetingSettingsPaneTest, NotificationSettingsAreOfferedWhereTheDesktopHasThem)
{
    struct Desktop {
        const char* name;
        QByteArray currentDesktop;
        const char* settingsProgram; // put on the PATH; none when the desktop has none
        bool offered;
    };
    // The second and third row have the same desktop name and differ in the program alone, so it
    // is the program that decides whether the settings are offered.
    const std::vector<Desktop> desktops = {
        {"no desktop settings", "", nullptr, false},
        {"Xfce without its notifications settings", "XFCE", nullptr, false},
        {"Xfce with its notifications settings", "XFCE", "xfce4-notifyd-config", true},
    };
    for (const Desktop& desktop : desktops) {
        QTemporaryDir programs;
        ASSERT_TRUE(programs.isValid());
        if (desktop.settingsProgram) {
            QFile program(programs.filePath(QString::fromUtf8(desktop.settingsProgram)));
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\nexit 0\n");
            program.close();
            // A search for programs passes over a file without the execute permission, so the
            // script would count as absent without this.
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Both variables are in place before the controller and the pane are built, so whatever
        // these look up at their start already sees the row's desktop.
        const test::ScopedVariable currentDesktop("XDG_CURRENT_DESKTOP", desktop.currentDesktop);
        const test::ScopedVariable path("PATH", programs.path().toUtf8() + ":/usr/bin:/bin");
        // The old pane was built on the controller that makePane is about to replace, so it goes
        // first.
        widget.reset();
        makePane();
        control(QStringLiteral("Alerts"))->click();
        settle();
        ASSERT_EQ(pane().currentSetupStep(), MeetingSetupStep::notificationPermission);
        // The lookup gives null for a button that is missing or hidden, so either counts as not
        // offered.
        EXPECT_EQ(control(QStringLiteral("Open Notifications Settings")) != nullptr,
                  desktop.offered)
            << desktop.name;
        // The rule behind the button must agree with what is shown, otherwise a visible button
        // could do nothing.
        EXPECT_EQ(pane().canApply(MeetingSetupAction::openNotificationSettings), desktop.offered)
            << desktop.name;
    }
}

TEST_F(MeetingSettingsPaneTest, DoneShowsTheSummaryAndReviewGoesBackToTheOverview)
{
    // The diagnostics section is for developers, so this test asks for it; the wizard test checks
    // that it is absent otherwise.
    makePane(true);
    EXPECT_TRUE(shows(QStringLiteral("Recent Diagnostics")));
    EXPECT_TRUE(shows(QStringLiteral("No meeting capture diagnostics yet.")));
    control(QStringLiteral("Test"))->click();
    settle();
    EXPECT_EQ(pane().currentSetupStep(), MeetingSetupStep::systemAudioTest);
    // The permission is read in a task of its own: with the sound server's monitor source
    // the system audio is allowed and "Done" can be pressed.
    if (!test::waitUntil([&] {
            // The button is looked up on every try, because the pane may replace it when the
            // permission arrives, and until it is shown there is none to ask.
            QAbstractButton* done = control(QStringLiteral("Done"));
            return done && done->isEnabled();
        }))
        GTEST_SKIP() << "the sound server offers no system audio here";
    // Pressing it on the last step opens the summary; there is no further step to go to.
    control(QStringLiteral("Done"))->click();
    settle();
    EXPECT_TRUE(pane().showsSetupCompletionSummary());
    EXPECT_TRUE(shows(QStringLiteral("Meeting setup summary")));
    EXPECT_TRUE(shows(QStringLiteral("Revisit-able")));
    control(QStringLiteral("Review setup again"))->click();
    settle();
    // Going back has to clear the summary as well as the step: without the first the overview
    // would stay covered, without the second the wizard would reopen at the test.
    EXPECT_FALSE(pane().showsSetupCompletionSummary());
    EXPECT_EQ(pane().currentSetupStep(), MeetingSetupStep::overview);
}

} // namespace
} // namespace rezuror
