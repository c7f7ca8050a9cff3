/*
 * Shows the meeting settings as a guided wizard above the current settings, optional diagnostics
 * and the meeting window choice, and keeps them in step with the controller. The constructor makes
 * the widgets once with build(), and refill() writes the present values into them, so build() has
 * to run first. Controller signals arrive at follow(), which takes a snapshot with read() and
 * refills when it differs from shown_. The user's choices go to the controller and come back to
 * the page through those signals, while the wizard's position is held in the pane itself and
 * refills the page directly.
 */
#include "ui/featurepanes/MeetingSettingsPane.h"

#include "dictation/DictationMenuController.h"
#include "meetings/WorkspaceMeetingAppDetector.h"
#include "onboarding/SetupCenterPresentation.h"
#include "ui/featurepanes/FeaturePaneText.h"
#include "ui/featurepanes/MeetingAppMonitoringTile.h"
#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;
using FeaturePaneText::label;

// Seconds of silence, shown through silencePromptText() as Off, 5m, 10m, 15m and 30m. The number
// itself is stored as each entry's item data, so the wording can change without touching the
// setting.
constexpr std::array<int, 5> silencePromptChoices = {0, 300, 600, 900, 1800};

// The button has no parent yet; the layout it is added to gives it one. The accessible name is set
// explicitly here, so later title changes have to go through setButtonTitle(), which changes both.
QPushButton* button(const QString& title, bool prominent = false)
{
    auto* pressed = new QPushButton(title);
    pressed->setAccessibleName(title);
    pressed->setDefault(prominent);
    return pressed;
}

QLabel* small(const QString& text, const QColor& color = Palette::textSecondary(),
              QFont::Weight weight = QFont::Normal)
{
    // The wrap argument is left at its default, so these texts break over several lines instead of
    // widening the page.
    return label(text, 10, weight, color);
}

// A caption of the pane's own controls with its control on the right.
QWidget* labelled(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The title is the control's label for screen readers, which read a combo box's current
    // entry as its name.
    QLabel* shownTitle = label(title, 12, QFont::Medium, Palette::textPrimary(), false);
    shownTitle->setBuddy(control);
    line->addWidget(shownTitle);
    line->addWidget(control);
    // The stretch takes the spare width, which keeps the control next to its title instead of at
    // the far edge.
    line->addStretch(1);
    return row;
}

// Stacks the items from top to bottom in the order given. The new host becomes their parent, so
// callers may keep plain pointers to them but must not delete them.
QWidget* column(const std::vector<QWidget*>& items, int spacing)
{
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items)
        layout->addWidget(item);
    return host;
}

QWidget* section(const QString& title, QWidget* content, const QMargins& padding, bool emphasized)
{
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // An empty title leaves the heading out altogether, as the wizard card needs, since it carries
    // its own title inside.
    if (!title.isEmpty())
        layout->addWidget(label(title, 15, QFont::Bold, Palette::textPrimary(), false));
    auto* inner = new QVBoxLayout;
    // The padding lies inside the card's outline; the host around it has no margins, so that
    // sections line up at their edges.
    inner->setContentsMargins(padding);
    inner->addWidget(content);
    layout->addWidget(FeaturePaneText::card(inner, emphasized));
    return host;
}

// A round dot of `side` pixels.
QLabel* dot(const QColor& color, int side)
{
    auto* shown = new QLabel;
    shown->setFixedSize(side, side);
    // A radius of half the side makes the square a circle: 10 gives 5. setDotColor() writes the
    // same style again with another colour, so a change of shape has to be made in both places.
    shown->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                             .arg(color.name())
                             .arg(side / 2));
    return shown;
}

} // namespace

MeetingSettingsPane::MeetingSettingsPane(DictationMenuController& controller,
                                         bool developerDiagnosticsEnabled, QWidget* parent)
    : QWidget(parent), controller_(controller),
      developerDiagnosticsEnabled_(developerDiagnosticsEnabled)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With the bar shown at all times, the width left for the page does not jump when another step
    // makes it taller or shorter than the view.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll_);
    // One handler serves these signals because follow() reads everything again and compares. A
    // signal that changes nothing on this page costs a read, but no refill.
    for (const auto signal :
         {&DictationMenuController::permissionStatusChanged,
          &DictationMenuController::meetingDetectionChanged, &DictationMenuController::settingsChanged,
          &DictationMenuController::menuStateChanged, &DictationMenuController::meetingSessionChanged,
          &DictationMenuController::modelStateChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::statusChanged})
        connect(&controller_, signal, this, &MeetingSettingsPane::follow);
    // A permission changed in the desktop's settings shows when the user comes back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshPermissions();
    });
    // refill() uses the widget pointers without checking them, so they must have been made by
    // build() before it runs.
    build();
    refill();
}

MeetingSettingsPane::~MeetingSettingsPane() = default;

void MeetingSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A permission may have been changed while the page was hidden, so it is asked for again on
    // showing.
    refreshPermissions();
}

// Asks the controller to look again and does not touch the widgets. A changed answer becomes
// visible when one of the connected signals reaches follow().
void MeetingSettingsPane::refreshPermissions()
{
    controller_.refreshScreenRecordingPermissionStatus();
    controller_.refreshMeetingNotificationPermissionStatus();
}

// Both the tiles and the "x of y" count take their applications from here, so the two speak of the
// same list.
std::vector<MeetingDetectionAppOption> MeetingSettingsPane::meetingApps()
{
    return WorkspaceMeetingAppDetector::knownMeetingAppOptions();
}

// Gathers what the presentation functions need into one value, read from the controller at the
// moment of the call. Those functions then decide texts and severities from the context alone.
MeetingSetupPresentationContext MeetingSettingsPane::setupContext() const
{
    MeetingSetupPresentationContext context;
    context.screenRecordingPermissionStatus = controller_.screenRecordingPermissionStatus();
    context.meetingNotificationPermissionStatus = controller_.meetingNotificationPermissionStatus();
    context.meetingDetectionEnabled = controller_.meetingDetectionEnabled();
    const auto apps = meetingApps();
    // Each known application adds 1 when its identifier is monitored. A stored identifier outside
    // the known list is not counted: with three known applications, two of them monitored and one
    // foreign identifier stored, the page says "2 of 3".
    int monitored = 0;
    for (const MeetingDetectionAppOption& app : apps)
        monitored += controller_.monitoredMeetingAppIdentifiers().contains(app.applicationIdentifier);
    context.monitoredAppCount = monitored;
    context.availableMeetingAppCount = static_cast<int>(apps.size());
    context.captureScope = controller_.meetingCaptureSettings().captureScope;
    context.includesMicrophone = controller_.meetingCaptureSettings().includesMicrophone;
    context.isSystemAudioTestRecordingActive = controller_.isSystemAudioTestRecordingActive();
    // Covers a recording of whatever kind, so it can be true because of the system audio test
    // itself. Code that wants to know about other recordings has to look at
    // isSystemAudioTestRecordingActive as well.
    context.isAnyRecordingActive =
        controller_.menuState().recordingState == DictationRecordingState::recording;
    // The model a meeting really runs on, as the sidebar names it. A local route that
    // resolves to no model (none downloaded yet) has no name to give: the sentence then
    // points at the Meeting/Note model setting instead of saying it uses "None".
    const TranscriptionModelSelection& meetingModel = controller_.meetingModelSelection();
    if (controller_.modelSelectionDisplayDescription(meetingModel))
        context.meetingTranscriptionRouteSummary = controller_.displayNameOfModelInUse(meetingModel);
    context.isMeetingTranscriptionCloud = meetingModel.isCloud();
    return context;
}

// Takes the snapshot that follow() compares and refill() displays. A value left out of Shown does
// not cause a refill by itself when it changes, so something newly displayed on the page belongs
// in here too.
MeetingSettingsPane::Shown MeetingSettingsPane::read() const
{
    Shown shown;
    shown.context = setupContext();
    shown.step = currentSetupStep_;
    shown.summary = showsSetupCompletionSummary_;
    shown.behavior = controller_.meetingDetectionBehavior();
    shown.silencePromptSeconds = controller_.sessionSilencePromptSeconds();
    shown.monitored = controller_.monitoredMeetingAppIdentifiers().values();
    // Sorted so that the same set of applications compares equal whatever order values() returns
    // it in; otherwise follow() could refill without a real change.
    shown.monitored.sort();
    shown.routeDescription = controller_.modelDescription(controller_.meetingModelSelection());
    shown.diagnostics = controller_.latestMeetingSessionDiagnostics();
    shown.autoOpenWindow = controller_.meetingWindowSettings().autoOpenOnSessionStart;
    return shown;
}

void MeetingSettingsPane::follow()
{
    // shown_ is what the page was last filled from, so this compares the controller's present
    // state with what the user sees.
    if (read() != shown_)
        refill();
}

QString MeetingSettingsPane::cardTitle(MeetingSetupStep step)
{
    // The switch has no default, so a compiler that warns about unhandled enumerators points at a
    // newly added step. The titles serve as the wizard's heading and as the accessible description
    // of the progress buttons.
    switch (step) {
    case MeetingSetupStep::overview:
        return QStringLiteral("Meeting setup overview");
    case MeetingSetupStep::systemAudioPermission:
        return QStringLiteral("System audio");
    case MeetingSetupStep::notificationPermission:
        return QStringLiteral("Meeting notifications");
    case MeetingSetupStep::monitoredApps:
        return QStringLiteral("Apps to monitor");
    case MeetingSetupStep::captureScope:
        return QStringLiteral("System audio scope");
    case MeetingSetupStep::microphoneInclusion:
        return QStringLiteral("Microphone inclusion");
    case MeetingSetupStep::systemAudioTest:
        return QStringLiteral("System audio test");
    }
    return {};
}

QString MeetingSettingsPane::progressLabel(MeetingSetupStep step)
{
    // One-word forms of the steps, since the progress buttons stand side by side in one row. They
    // are the buttons' accessible names too, with cardTitle() as the longer description.
    switch (step) {
    case MeetingSetupStep::overview:
        return QStringLiteral("Overview");
    case MeetingSetupStep::systemAudioPermission:
        return QStringLiteral("Audio");
    case MeetingSetupStep::notificationPermission:
        return QStringLiteral("Alerts");
    case MeetingSetupStep::monitoredApps:
        return QStringLiteral("Apps");
    case MeetingSetupStep::captureScope:
        return QStringLiteral("Scope");
    case MeetingSetupStep::microphoneInclusion:
        return QStringLiteral("Mic");
    case MeetingSetupStep::systemAudioTest:
        return QStringLiteral("Test");
    }
    return {};
}

QColor MeetingSettingsPane::severityColor(MeetingSetupReadinessSeverity severity)
{
    // Used for the wizard's badge and for the system audio status word, so the two agree in colour
    // within that step. The blue after the switch is the same as for neutral.
    switch (severity) {
    case MeetingSetupReadinessSeverity::complete:
        return Palette::accentGreen();
    case MeetingSetupReadinessSeverity::attention:
        return Palette::accentOrange();
    case MeetingSetupReadinessSeverity::blocked:
        return FeaturePaneText::failureRed();
    case MeetingSetupReadinessSeverity::neutral:
        return Palette::accentBlue();
    case MeetingSetupReadinessSeverity::active:
        return Palette::accentPlum();
    }
    return Palette::accentBlue();
}

// Decides whether Next or Done can be pressed. The progress buttons do not ask it: they call
// setCurrentSetupStep() directly, so a later step can be opened while an earlier one is still
// blocked.
bool MeetingSettingsPane::canAdvance(MeetingSetupStep step,
                                     const MeetingSetupPresentationContext& context)
{
    const bool allowed =
        context.screenRecordingPermissionStatus == ScreenRecordingPermissionStatus::authorized;
    switch (step) {
    case MeetingSetupStep::systemAudioPermission:
        return allowed;
    // A refusal is the one state that blocks here; a permission not yet asked for, or not
    // available on this desktop, lets the user go on.
    case MeetingSetupStep::notificationPermission:
        return context.meetingNotificationPermissionStatus !=
               MeetingNotificationPermissionStatus::denied;
    case MeetingSetupStep::systemAudioTest:
        // A recording blocks the step unless it is the test's own. With permission given, a
        // running dictation yields false, while a running test sets both flags and yields true.
        // Whether the test has been run before does not matter.
        return allowed &&
               (!context.isAnyRecordingActive || context.isSystemAudioTestRecordingActive);
    default:
        return true;
    }
}

// Offers a way out of a disabled test step. A permission not yet decided leads back to the
// wizard's own audio step, a refused one to the desktop's settings. With permission granted there
// is no button, as what remains, such as another recording, is not solved by a permission.
std::optional<MeetingSettingsPane::ReasonAction> MeetingSettingsPane::disabledReasonAction(
    MeetingSetupStep step, const MeetingSetupPresentationContext& context)
{
    if (step != MeetingSetupStep::systemAudioTest)
        return std::nullopt;
    switch (context.screenRecordingPermissionStatus) {
    case ScreenRecordingPermissionStatus::notDetermined:
        return ReasonAction{QStringLiteral("Go to System Audio"),
                            MeetingSetupAction::goToSystemAudioPermission};
    case ScreenRecordingPermissionStatus::denied:
        return ReasonAction{QStringLiteral("Open Sound Settings"),
                            MeetingSetupAction::openSystemAudioSettings};
    case ScreenRecordingPermissionStatus::authorized:
        break;
    }
    return std::nullopt;
}

QString MeetingSettingsPane::scopeExplanation(MeetingCaptureScope scope)
{
    switch (scope) {
    case MeetingCaptureScope::automatic:
        return QStringLiteral("rezuror chooses the most relevant system audio source for the meeting.");
    case MeetingCaptureScope::detectedAppOnly:
        return QStringLiteral("Only audio from the detected meeting app is captured when an app "
                              "can be identified.");
    case MeetingCaptureScope::allApps:
        return QStringLiteral("System audio from all apps is eligible for meeting capture.");
    }
    return {};
}

QString MeetingSettingsPane::silencePromptText(int seconds)
{
    // Zero switches the prompt off and is not a duration. Other values are cut down to whole
    // minutes, with 1 as the least: 600 gives "10m", 90 gives "1m", and 30 would give 0 but is
    // raised to "1m".
    if (seconds == 0)
        return QStringLiteral("Off");
    return QStringLiteral("%1m").arg(std::max(seconds / 60, 1));
}

// The order and number of these rows must not depend on the context. makeCurrentSettingsSection()
// makes one set of widgets per row and refill() finds them again by index; the visible labels are
// written just once, when the rows are made.
std::vector<MeetingSettingsPane::StatusRow> MeetingSettingsPane::currentSettingsRows(
    const MeetingSetupPresentationContext& context)
{
    const auto notifications = context.meetingNotificationPermissionStatus;
    // The last value of a row picks its dot, green for true and orange for false. With six known
    // applications and none monitored the row reads "0 of 6" in orange; with none known it reads
    // "None available". Notifications count as fine even when their alerts are turned off, and the
    // capture scope is green for whichever choice is set.
    return {
        {QStringLiteral("System audio"), MeetingSetupPresentation::systemAudioPermissionWord(context.screenRecordingPermissionStatus),
         context.screenRecordingPermissionStatus == ScreenRecordingPermissionStatus::authorized},
        {QStringLiteral("Notifications"), MeetingSetupPresentation::notificationPermissionWord(notifications),
         notifications == MeetingNotificationPermissionStatus::authorized ||
             notifications == MeetingNotificationPermissionStatus::authorizedAlertsDisabled},
        {QStringLiteral("Apps monitored"),
         context.availableMeetingAppCount != 0
             ? QStringLiteral("%1 of %2").arg(context.monitoredAppCount).arg(context.availableMeetingAppCount)
             : QStringLiteral("None available"),
         context.monitoredAppCount > 0},
        {QStringLiteral("Capture scope"), displayName(context.captureScope), true},
        {QStringLiteral("Microphone"),
         context.includesMicrophone ? QStringLiteral("Included") : QStringLiteral("System audio only"),
         context.includesMicrophone},
    };
}

QStringList MeetingSettingsPane::diagnosticsLines(const MeetingSessionDiagnosticsSnapshot& snapshot)
{
    // The arguments fill %1, %2 and %3 in turn, so 12 segments with 5 from the microphone and 7
    // from the system read "total 12 • mic 5 • system 7".
    QStringList lines = {
        QStringLiteral("Action: ") + snapshot.action,
        QStringLiteral("Source: ") + snapshot.source,
        QStringLiteral("System audio target: ") + snapshot.systemAudioTarget,
        QStringLiteral("Capture scope: ") + displayName(snapshot.captureScope),
        QStringLiteral("Includes microphone: ") +
            (snapshot.includesMicrophone ? QStringLiteral("Yes") : QStringLiteral("No")),
        QStringLiteral("Transcription mode: ") + snapshot.transcriptionModeDescription,
        QStringLiteral("Transcript segments: total %1 \u2022 mic %2 \u2022 system %3")
            .arg(snapshot.totalSegments)
            .arg(snapshot.microphoneSegments)
            .arg(snapshot.systemSegments),
        QStringLiteral("Speakers: %1").arg(snapshot.speakerCount),
    };
    // A warning made up of blanks is left out. The "Warning: " prefix is more than wording:
    // refillDiagnostics() recognises the line by it and colours it orange, so the two strings have
    // to stay the same.
    if (snapshot.warningMessage && !snapshot.warningMessage->trimmed().isEmpty())
        lines << QStringLiteral("Warning: ") + *snapshot.warningMessage;
    return lines;
}

// The progress buttons, Back, Next, the review button and the reason button all move the wizard
// through here. Clearing the summary flag is what lets them leave the summary. The step is not
// controller state, so no signal would follow, and refill() is called directly.
void MeetingSettingsPane::setCurrentSetupStep(MeetingSetupStep step)
{
    currentSetupStep_ = step;
    showsSetupCompletionSummary_ = false;
    refill();
}

// Says whether a button for the action makes sense on this desktop. Settings pages depend on what
// the controller can open; moving within the wizard and asking for the notification permission are
// offered without a condition.
bool MeetingSettingsPane::canApply(MeetingSetupAction action) const
{
    switch (action) {
    case MeetingSetupAction::openSystemAudioSettings:
        return controller_.canPerformSetupCenterAction(
            SetupCenterAction::openScreenRecordingPrivacySettings);
    case MeetingSetupAction::openNotificationSettings:
        return controller_.canPerformSetupCenterAction(SetupCenterAction::openNotificationSettings);
    case MeetingSetupAction::goToSystemAudioPermission:
    case MeetingSetupAction::requestNotificationPermission:
        return true;
    }
    return true;
}

// Does not ask canApply() again. refill() and refillStepContent() keep the buttons for unavailable
// settings pages hidden, and a new caller has to make the same check.
void MeetingSettingsPane::applyMeetingSetupAction(MeetingSetupAction action)
{
    switch (action) {
    case MeetingSetupAction::openSystemAudioSettings:
        // System audio is tracked under the screen recording permission throughout this pane,
        // which is why the sound settings are opened by an action of that name.
        controller_.performSetupCenterAction(SetupCenterAction::openScreenRecordingPrivacySettings);
        return;
    case MeetingSetupAction::goToSystemAudioPermission:
        setCurrentSetupStep(MeetingSetupStep::systemAudioPermission);
        return;
    case MeetingSetupAction::requestNotificationPermission:
        controller_.requestMeetingDetectionNotificationPermission();
        return;
    case MeetingSetupAction::openNotificationSettings:
        controller_.performSetupCenterAction(SetupCenterAction::openNotificationSettings);
        return;
    }
}

void MeetingSettingsPane::performSystemAudioTestAction()
{
    // Read anew instead of taken from shown_, so that the state at the moment of the click
    // decides.
    const MeetingSetupPresentationContext context = setupContext();
    if (controller_.isSystemAudioTestRecordingActive()) {
        // The stop goes out when the active capture is a meeting that is really recording. In
        // another state, with the test flag set but no recording running, the click does nothing,
        // and it does not fall through to starting a second one.
        if (controller_.activeCaptureKind() == ActiveCaptureKind::meeting &&
            controller_.menuState().recordingState == DictationRecordingState::recording)
            (void)controller_.stopDictation(false, false, true);
        return;
    }
    // Repeats the conditions under which refillStepContent() enables the button, since a recording
    // may have begun or a permission gone since the page was last filled.
    if (context.isSystemAudioTestRecordingActive ||
        (context.screenRecordingPermissionStatus == ScreenRecordingPermissionStatus::authorized &&
         !context.isAnyRecordingActive))
        controller_.startSystemAudioTestRecording();
}

// The pane's widgets are made once; every change fills them in place, so that the control
// under the keyboard's or a screen reader's focus stays where it is through a toggle.
void MeetingSettingsPane::build()
{
    QWidget* content = FeaturePaneText::scrolledContent();
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(18);
    layout->addWidget(label(QStringLiteral("Use the guided setup to confirm meeting permissions, app "
                                           "monitoring, capture scope, microphone inclusion, and "
                                           "the system audio test. Current and advanced controls "
                                           "stay available below."),
                            11, QFont::Medium, Palette::textSecondary()));
    layout->addWidget(makeWizardCard());
    layout->addWidget(makeCurrentSettingsSection());
    // The diagnostics widgets exist under this flag alone. refill() tests the same flag before it
    // touches them, so the two conditions have to stay together.
    if (developerDiagnosticsEnabled_)
        layout->addWidget(makeDiagnosticsSection());
    layout->addWidget(makeMeetingWindowSection());
    layout->addStretch(1);
    // The scroll area takes ownership of the content. It is handed over last, when its layout is
    // already in place, as QScrollArea expects of a widget it is to resize.
    scroll_->setWidget(content);
}

namespace {

void setShownText(QLabel* shown, const QString& text)
{
    // An unchanged text is left alone, so a refill caused by some other value does not lay out the
    // label again or have a screen reader told of it.
    if (shown->text() == text)
        return;
    shown->setText(text);
    shown->setAccessibleName(text);
}

void setShownColor(QLabel* shown, const QColor& color)
{
    // The present colour is read from the palette, so refill() can call this for its labels on
    // each pass and leave those that already fit untouched.
    if (shown->palette().color(QPalette::WindowText) != color)
        FeaturePaneText::setColor(shown, color);
}

// The accessible name was set explicitly in button() and would keep the old title if the text
// alone changed, as when Start becomes Stop. Each of the two is compared separately.
void setButtonTitle(QPushButton* pressed, const QString& title)
{
    if (pressed->text() != title)
        pressed->setText(title);
    setChangedAccessibleName(*pressed, title);
}

void setDotColor(QLabel* shown, const QColor& color)
{
    // The width is the fixed side that dot() gave the label, so the radius comes out as before: 10
    // gives 5.
    setChangedStyleSheet(*shown, QStringLiteral("background: %1; border-radius: %2px;")
                                     .arg(color.name())
                                     .arg(shown->width() / 2));
}

void setShownChecked(QAbstractButton* toggle, bool checked)
{
    // Blocking the signals keeps toggled from running the controller's setters while the page is
    // being filled. The repaint does not depend on signals, so the new state still shows.
    if (toggle->isChecked() == checked)
        return;
    // The user's own toggles reach the controller; this only shows what it holds.
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(checked);
}

// Needs no signal blocker, unlike the toggles: the combo boxes are connected to activated, which
// is sent for the user's choices and not for setCurrentIndex(). An index of -1 leaves the box
// without a current entry.
void setShownIndex(QComboBox* box, int index)
{
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
}

} // namespace

// Brings the widgets in line with a fresh snapshot. It hides, shows and rewrites existing widgets
// instead of making new ones, apart from diagnostics lines that are still lacking.
void MeetingSettingsPane::refill()
{
    // Stored before anything is drawn, because refillStepContent() and refillDiagnostics() read
    // shown_ as well, and follow() measures the next change against it.
    shown_ = read();
    const MeetingSetupPresentationContext& context = shown_.context;
    // Worked out in the summary too, where the title, detail and badge take their own texts
    // instead; refillStepContent() still needs it.
    const MeetingSetupStepStatus status = MeetingSetupPresentation::status(currentSetupStep_, context);
    const bool summary = showsSetupCompletionSummary_;

    setShownText(wizardTitle_, summary ? QStringLiteral("Meeting setup summary")
                                       : cardTitle(currentSetupStep_));
    setShownText(wizardDetail_,
                 summary ? MeetingSetupPresentation::completionSummary(context) : status.detail);
    const QColor badgeColor = summary ? Palette::accentGreen() : severityColor(status.severity);
    setShownText(badge_, summary ? QStringLiteral("Revisit-able") : status.label);
    setShownColor(badge_, badgeColor);
    QColor wash = badgeColor;
    // The badge's own colour at 12 per cent makes its background, so text and background change
    // together with the severity.
    wash.setAlphaF(0.12);
    setChangedStyleSheet(*badge_, QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: "
                                                 "12px; padding: 6px 10px;")
                                      .arg(wash.red())
                                      .arg(wash.green())
                                      .arg(wash.blue())
                                      .arg(wash.alphaF()));

    for (const StepButton& step : stepButtons_) {
        // Raw values are taken to rise in wizard order, which the Back button relies on as well.
        // Dots up to and including the current step are blue, so going back turns the later ones
        // grey again.
        const bool reached = toRawValue(step.step) <= toRawValue(currentSetupStep_);
        setDotColor(step.dot, reached ? Palette::accentBlue() : Palette::stroke());
        const bool current = step.step == currentSetupStep_;
        // Starts from the title's own font, so family and size stay as label() set them and just
        // the weight moves.
        QFont font = step.title->font();
        font.setWeight(current ? QFont::DemiBold : QFont::Normal);
        setChangedFont(*step.title, font);
        setShownColor(step.title, current ? Palette::textPrimary() : Palette::textSecondary());
    }

    // The summary keeps the system audio test as its current step. That is why visibility has to
    // look at the flag too: in the summary none of the step contents shows, otherwise exactly the
    // current one does.
    reviewAgain_->setVisible(summary);
    for (const auto& [step, shownContent] : stepContents_)
        shownContent->setVisible(!summary && step == currentSetupStep_);
    // Fills the current step alone. The hidden ones may hold old values, which is no matter, since
    // setCurrentSetupStep() refills before another step is seen.
    refillStepContent(status);

    // The summary has no reason line, even if the last step would give one.
    const std::optional<QString> reason =
        summary ? std::nullopt : MeetingSetupPresentation::disabledReason(currentSetupStep_, context);
    reasonRow_->setVisible(reason.has_value());
    reasonText_->setVisible(reason.has_value());
    if (reason)
        setShownText(reasonText_, *reason);
    // Cleared first, so that an action from an earlier step or permission state cannot stay behind
    // the button.
    reasonAction_.reset();
    // The button needs three things: a reason on show, an action that answers it, and a desktop
    // that can carry the action out. If one is lacking, the text stands without a button.
    if (const auto action = reason ? disabledReasonAction(currentSetupStep_, context) : std::nullopt;
        action && canApply(action->action)) {
        reasonAction_ = action->action;
        setButtonTitle(reasonButton_, action->title);
    }
    reasonButton_->setVisible(reasonAction_.has_value());

    // The summary is left by the review button or a progress button, so Back and Done have no part
    // in it.
    navigationRow_->setVisible(!summary);
    back_->setEnabled(currentSetupStep_ != MeetingSetupStep::overview);
    // On the test step the same button ends the wizard; its click handler makes the same
    // comparison to choose between the summary and the next step.
    const bool last = currentSetupStep_ == MeetingSetupStep::systemAudioTest;
    setButtonTitle(forward_, last ? QStringLiteral("Done") : QStringLiteral("Next"));
    forward_->setEnabled(canAdvance(currentSetupStep_, context));

    const auto rows = currentSettingsRows(context);
    // Pairs values and widgets by index. Both come from currentSettingsRows() and should be
    // equally many; the double bound keeps the loop inside the shorter one.
    for (std::size_t index = 0; index < rows.size() && index < statusRows_.size(); ++index) {
        const StatusRow& shownRow = rows[index];
        // The name joins label and value, as in "Microphone: Included", so that a screen reader
        // gives the setting and its state together.
        setChangedAccessibleName(*statusRows_[index].row,
                                 shownRow.label + QStringLiteral(": ") + shownRow.value);
        setDotColor(statusRows_[index].dot,
                    shownRow.isOK ? Palette::accentGreen() : Palette::accentOrange());
        setShownText(statusRows_[index].value, shownRow.value);
    }

    if (developerDiagnosticsEnabled_)
        refillDiagnostics();
    setShownChecked(autoOpenWindow_, shown_.autoOpenWindow);
}

// Writes the values of the current step from shown_ into its widgets. The status passed in
// supplies the button titles and the colour, so they match the badge above.
void MeetingSettingsPane::refillStepContent(const MeetingSetupStepStatus& status)
{
    const MeetingSetupPresentationContext& context = shown_.context;
    const bool allowed =
        context.screenRecordingPermissionStatus == ScreenRecordingPermissionStatus::authorized;
    switch (currentSetupStep_) {
    case MeetingSetupStep::overview:
        // Without a model there is no route to name: the overview's sentence above says
        // where it is set.
        routeHeading_->setVisible(context.meetingTranscriptionRouteSummary.has_value());
        routeSummary_->setVisible(context.meetingTranscriptionRouteSummary.has_value());
        setShownText(routeSummary_, context.meetingTranscriptionRouteSummary.value_or(QString()));
        // Orange marks a route through a cloud model, green a local one. An unset answer counts as
        // local.
        setShownColor(routeSummary_, context.isMeetingTranscriptionCloud.value_or(false)
                                         ? Palette::accentOrange()
                                         : Palette::accentGreen());
        // Without a description the label is hidden and keeps its old text, which is replaced
        // before it is shown again.
        routeDescription_->setVisible(shown_.routeDescription.has_value());
        if (shown_.routeDescription)
            setShownText(routeDescription_, *shown_.routeDescription);
        return;
    case MeetingSetupStep::systemAudioPermission:
        checkSystemAudio_->setEnabled(!allowed);
        // The sound settings are offered where this desktop has them.
        openSoundSettings_->setVisible(canApply(MeetingSetupAction::openSystemAudioSettings));
        // The presentation's own title for the step comes first; the fixed one stands in when the
        // status names no action.
        setButtonTitle(openSoundSettings_,
                       status.primaryActionTitle.value_or(QStringLiteral("Open Sound Settings")));
        openSoundSettings_->setEnabled(!allowed);
        setShownText(systemAudioWord_, MeetingSetupPresentation::systemAudioPermissionWord(
                                           context.screenRecordingPermissionStatus));
        setShownColor(systemAudioWord_, severityColor(status.severity));
        return;
    case MeetingSetupStep::notificationPermission: {
        const auto permission = context.meetingNotificationPermissionStatus;
        // Asking makes sense while no answer has been given. Once the permission is granted or
        // refused this button goes, and the settings page is the place left to change it.
        requestNotifications_->setVisible(
            permission == MeetingNotificationPermissionStatus::unavailable ||
            permission == MeetingNotificationPermissionStatus::notDetermined);
        // Like the setup's fix buttons: no button for a page this desktop lacks.
        openNotificationSettings_->setVisible(
            canApply(MeetingSetupAction::openNotificationSettings));
        // The settings become the default button when a change there is what the user needs: after
        // a refusal, which also blocks Next, or with alerts turned off, which does not.
        openNotificationSettings_->setDefault(
            permission == MeetingNotificationPermissionStatus::denied ||
            permission == MeetingNotificationPermissionStatus::authorizedAlertsDisabled);
        return;
    }
    case MeetingSetupStep::monitoredApps: {
        // With detection off, the other controls of the step are greyed but still filled, so the
        // user can see what would apply once it is turned on again. The detection box itself stays
        // usable.
        const bool disabled = !context.meetingDetectionEnabled;
        setShownChecked(detection_, context.meetingDetectionEnabled);
        // The entry is found by the raw value stored as its data, so neither the displayed names
        // nor their order matter here.
        setShownIndex(behavior_, behavior_->findData(toRawValue(shown_.behavior)));
        behavior_->setEnabled(!disabled);
        // 600 is found at index 2 and shows "10m". A stored value outside the choices, say 450, is
        // not found; the box then shows no entry, and the controller keeps its value.
        setShownIndex(silence_, silence_->findData(shown_.silencePromptSeconds));
        silence_->setEnabled(!disabled);
        for (MeetingAppMonitoringTile* tile : tiles_) {
            // Tile and controller are matched by application identifier, the same one the tile's
            // toggle reports.
            setShownChecked(tile, shown_.monitored.contains(tile->appOption().applicationIdentifier));
            tile->setEnabled(!disabled);
        }
        return;
    }
    case MeetingSetupStep::captureScope:
        setShownIndex(scope_, scope_->findData(toRawValue(context.captureScope)));
        setShownText(scopeExplanation_, scopeExplanation(context.captureScope));
        return;
    case MeetingSetupStep::microphoneInclusion:
        setShownChecked(includeMicrophone_, context.includesMicrophone);
        setShownText(microphoneExplanation_,
                     context.includesMicrophone
                         ? QStringLiteral("Your microphone is included so your side of the "
                                          "conversation is captured.")
                         : QStringLiteral("Only system audio is captured; your microphone is left "
                                          "out of meeting recordings."));
        return;
    case MeetingSetupStep::systemAudioTest:
        // One button starts and stops the test. The title follows the running state unless the
        // presentation names its own.
        setButtonTitle(systemAudioTest_,
                       status.primaryActionTitle.value_or(
                           context.isSystemAudioTestRecordingActive
                               ? QStringLiteral("Stop System Audio Test Recording")
                               : QStringLiteral("Start System Audio Test Recording")));
        // A running test can be stopped whatever the permission says by now. Starting needs the
        // permission and no recording: with a dictation under way the first part is false and the
        // second fails, so the button is grey.
        systemAudioTest_->setEnabled(context.isSystemAudioTestRecordingActive ||
                                     (allowed && !context.isAnyRecordingActive));
        return;
    }
}

void MeetingSettingsPane::refillDiagnostics()
{
    // Without a snapshot the list is empty, so the loops below hide the existing lines and the
    // "none yet" label stands alone.
    const QStringList texts =
        shown_.diagnostics ? diagnosticsLines(*shown_.diagnostics) : QStringList();
    noDiagnostics_->setVisible(!shown_.diagnostics);
    // One line per text; lines no longer needed hide, and a new text gets a line of its own.
    while (diagnosticsLines_.size() < static_cast<std::size_t>(texts.size())) {
        // The label belongs to the widget that holds the column; diagnosticsLines_ merely points
        // to it. Lines are kept for reuse: nine with a warning, then eight without, leaves the
        // ninth hidden until the next warning.
        QLabel* line = small(QString());
        diagnosticsLineColumn_->addWidget(line);
        diagnosticsLines_.push_back(line);
    }
    for (std::size_t index = 0; index < diagnosticsLines_.size(); ++index) {
        QLabel* line = diagnosticsLines_[index];
        const bool used = index < static_cast<std::size_t>(texts.size());
        line->setVisible(used);
        if (!used)
            continue;
        const QString& text = texts[static_cast<qsizetype>(index)];
        setShownText(line, text);
        // The other lines start with labels of their own, such as "Action: ", so a warning text
        // inside their values does not turn them orange.
        setShownColor(line, text.startsWith(QStringLiteral("Warning: ")) ? Palette::accentOrange()
                                                                         : Palette::textSecondary());
    }
}

// Makes the wizard with its widgets in the order they appear: heading and badge, progress row,
// review button, step contents, reason line, navigation. Texts that depend on the state are left
// blank for refill(), which also decides what is visible.
QWidget* MeetingSettingsPane::makeWizardCard()
{
    auto* card = new QWidget;
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);

    const auto [header, titles] = SettingsCardRow::make(12, 6);
    wizardTitle_ = label(QString(), 16, QFont::Bold, Palette::textPrimary());
    titles->addWidget(wizardTitle_);
    wizardDetail_ = small(QString());
    titles->addWidget(wizardDetail_);
    badge_ = label(QString(), 10, QFont::DemiBold, Palette::accentBlue(), false);
    badge_->setObjectName(QStringLiteral("meetingSetupBadge"));
    header->addWidget(badge_, 0, Qt::AlignTop);
    rows->addLayout(header);

    auto* progress = new QHBoxLayout;
    progress->setSpacing(8);
    for (const MeetingSetupStep step : allMeetingSetupSteps) {
        auto* stepButton = new QPushButton;
        stepButton->setFlat(true);
        // The button has no text of its own, as dot and title are labels laid out inside it, so a
        // screen reader needs the name given here.
        stepButton->setAccessibleName(progressLabel(step));
        stepButton->setAccessibleDescription(cardTitle(step));
        auto* stack = new QVBoxLayout(stepButton);
        stack->setContentsMargins(0, 2, 0, 2);
        stack->setSpacing(4);
        auto* stepDot = dot(Palette::stroke(), 10);
        stack->addWidget(stepDot, 0, Qt::AlignHCenter);
        QLabel* title =
            label(progressLabel(step), 10, QFont::Normal, Palette::textSecondary(), false);
        stack->addWidget(title, 0, Qt::AlignHCenter);
        // A push button works out its size from its own text and icon and not from a layout inside
        // it; without this minimum the dot and the title could be squeezed.
        stepButton->setMinimumHeight(36);
        connect(stepButton, &QPushButton::clicked, this, [this, step] { setCurrentSetupStep(step); });
        progress->addWidget(stepButton, 1);
        // refill() recolours the dot and the title. The button is not kept, since it has no state
        // of its own to update.
        stepButtons_.push_back({step, stepDot, title});
    }
    rows->addLayout(progress);

    reviewAgain_ = button(QStringLiteral("Review setup again"));
    connect(reviewAgain_, &QPushButton::clicked, this,
            [this] { setCurrentSetupStep(MeetingSetupStep::overview); });
    rows->addWidget(reviewAgain_, 0, Qt::AlignLeft);

    for (const MeetingSetupStep step : allMeetingSetupSteps) {
        // The contents of the steps are all made now, hidden or not, so the member pointers set by
        // makeStepContent() are there whichever step is opened first.
        QWidget* stepContent = makeStepContent(step);
        stepContents_[step] = stepContent;
        rows->addWidget(stepContent);
    }

    // Icon, text and button sit in one row widget, so hiding it leaves no gap in the card.
    reasonRow_ = new QWidget;
    auto* reasonLine = new QHBoxLayout(reasonRow_);
    reasonLine->setContentsMargins(0, 0, 0, 0);
    reasonLine->setSpacing(8);
    auto* warning = new ZanIcon(ZanIcon::Name::warningFill, 10,
                                QStringLiteral("exclamationmark.triangle.fill"), true);
    SettingsPaneParts::setForegroundColor(warning, Palette::accentOrange());
    reasonLine->addWidget(warning, 0, Qt::AlignTop);
    reasonText_ = small(QString(), Palette::accentOrange(), QFont::Medium);
    reasonText_->setObjectName(QStringLiteral("meetingSetupReason"));
    reasonLine->addWidget(reasonText_, 1);
    reasonButton_ = button(QString());
    connect(reasonButton_, &QPushButton::clicked, this, [this] {
        // One connection serves whatever action the last refill() stored. The action is passed by
        // value, which matters: going to the audio step refills the page and resets reasonAction_
        // while the call is still running.
        if (reasonAction_)
            applyMeetingSetupAction(*reasonAction_);
    });
    reasonLine->addWidget(reasonButton_);
    rows->addWidget(reasonRow_);

    navigationRow_ = new QWidget;
    auto* navigation = new QHBoxLayout(navigationRow_);
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->setSpacing(10);
    back_ = button(QStringLiteral("Back"));
    connect(back_, &QPushButton::clicked, this, [this] {
        // Counts down by raw value. On the first step the button is disabled, and a number without
        // a step gives nothing, so the wizard stays where it is.
        if (const auto previous = meetingSetupStepFromRawValue(toRawValue(currentSetupStep_) - 1))
            setCurrentSetupStep(*previous);
    });
    navigation->addWidget(back_);
    navigation->addStretch(1);
    forward_ = button(QStringLiteral("Next"), true);
    connect(forward_, &QPushButton::clicked, this, [this] {
        if (currentSetupStep_ == MeetingSetupStep::systemAudioTest) {
            // Done leaves currentSetupStep_ on the test and just raises the flag. The step is no
            // controller state, so the page is refilled here instead of waiting for a signal.
            showsSetupCompletionSummary_ = true;
            refill();
        } else if (const auto following = next(currentSetupStep_)) {
            setCurrentSetupStep(*following);
        }
    });
    navigation->addWidget(forward_);
    rows->addWidget(navigationRow_);
    return section(QString(), card, QMargins(16, 16, 16, 16), true);
}

// Makes the controls of one step and stores them in the members that refillStepContent() fills. It
// is meant to run once per step; a second call would point the members at new widgets and leave
// the old ones on the page without updates.
QWidget* MeetingSettingsPane::makeStepContent(MeetingSetupStep step)
{
    switch (step) {
    case MeetingSetupStep::overview: {
        routeSummary_ = small(QString(), Palette::accentGreen(), QFont::Medium);
        routeDescription_ = small(QString());
        routeHeading_ =
            label(QStringLiteral("Meeting route"), 11, QFont::DemiBold, Palette::textPrimary());
        return column({routeHeading_, routeSummary_, routeDescription_},
                      8);
    }
    case MeetingSetupStep::systemAudioPermission: {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        // Checking again always does something.
        checkSystemAudio_ = button(QStringLiteral("Check System Audio"), true);
        // The answer is not awaited here; the page shows it when a changed permission arrives
        // through the controller's signals.
        connect(checkSystemAudio_, &QPushButton::clicked, this, [this] {
            controller_.performSetupCenterAction(SetupCenterAction::requestScreenRecordingPermission);
        });
        line->addWidget(checkSystemAudio_);
        openSoundSettings_ = button(QStringLiteral("Open Sound Settings"));
        connect(openSoundSettings_, &QPushButton::clicked, this,
                [this] { applyMeetingSetupAction(MeetingSetupAction::openSystemAudioSettings); });
        line->addWidget(openSoundSettings_);
        systemAudioWord_ = label(QString(), 11, QFont::DemiBold, Palette::accentBlue(), false);
        line->addWidget(systemAudioWord_);
        line->addStretch(1);
        return row;
    }
    case MeetingSetupStep::notificationPermission: {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        requestNotifications_ = button(QStringLiteral("Request Notification Permission"));
        connect(requestNotifications_, &QPushButton::clicked, this, [this] {
            applyMeetingSetupAction(MeetingSetupAction::requestNotificationPermission);
        });
        line->addWidget(requestNotifications_);
        openNotificationSettings_ = button(QStringLiteral("Open Notifications Settings"));
        connect(openNotificationSettings_, &QPushButton::clicked, this,
                [this] { applyMeetingSetupAction(MeetingSetupAction::openNotificationSettings); });
        line->addWidget(openNotificationSettings_);
        line->addStretch(1);
        return row;
    }
    case MeetingSetupStep::monitoredApps: {
        detection_ = new QCheckBox(QStringLiteral("Enable Meeting Detection"));
        detection_->setAccessibleName(QStringLiteral("Enable Meeting Detection"));
        // Toggled, not clicked: a screen reader's toggle action changes it without a click.
        connect(detection_, &QCheckBox::toggled, this,
                [this](bool on) { controller_.setMeetingDetectionEnabled(on); });
        behavior_ = new QComboBox;
        behavior_->setAccessibleName(QStringLiteral("Behavior"));
        for (const MeetingDetectionBehavior choice : allMeetingDetectionBehaviors)
            behavior_->addItem(displayName(choice), toRawValue(choice));
        connect(behavior_, &QComboBox::activated, this, [this](int index) {
            // Data that matches no known behaviour gives nothing, and the controller's setting is
            // left as it was.
            if (const auto chosen =
                    meetingDetectionBehaviorFromRawValue(behavior_->itemData(index).toString()))
                controller_.setMeetingDetectionBehavior(*chosen);
        });
        silence_ = new QComboBox;
        silence_->setAccessibleName(QStringLiteral("Silence Prompt"));
        // Each entry carries its seconds as a number, so the choice needs no parsing of the shown
        // text: picking "5m" hands 300 to the controller, and "Off" hands it 0.
        for (const int seconds : silencePromptChoices)
            silence_->addItem(silencePromptText(seconds), seconds);
        connect(silence_, &QComboBox::activated, this, [this](int index) {
            controller_.setSessionSilencePromptSeconds(silence_->itemData(index).toInt());
        });
        auto* grid = new QVBoxLayout;
        grid->setContentsMargins(12, 12, 12, 12);
        grid->addWidget(makeAppsGrid());
        // The detection box comes first because it enables or greys the controls below it.
        return column({detection_, labelled(QStringLiteral("Behavior"), behavior_),
                       labelled(QStringLiteral("Silence Prompt"), silence_),
                       FeaturePaneText::card(grid, false)},
                      10);
    }
    case MeetingSetupStep::captureScope: {
        scope_ = new QComboBox;
        scope_->setAccessibleName(QStringLiteral("System Audio Scope"));
        for (const MeetingCaptureScope choice : allMeetingCaptureScopes)
            scope_->addItem(displayName(choice), toRawValue(choice));
        connect(scope_, &QComboBox::activated, this, [this](int index) {
            // The same round trip as for the behaviour: the raw value stored with the entry is
            // turned back into a scope, and an unknown one is ignored.
            if (const auto chosen =
                    meetingCaptureScopeFromRawValue(scope_->itemData(index).toString()))
                controller_.setMeetingCaptureScope(*chosen);
        });
        scopeExplanation_ = small(QString());
        return column({labelled(QStringLiteral("System Audio Scope"), scope_), scopeExplanation_},
                      8);
    }
    case MeetingSetupStep::microphoneInclusion: {
        includeMicrophone_ = new QCheckBox(QStringLiteral("Include Microphone"));
        includeMicrophone_->setAccessibleName(QStringLiteral("Include Microphone"));
        // Toggled, not clicked: a screen reader's toggle action changes it without a click.
        connect(includeMicrophone_, &QCheckBox::toggled, this,
                [this](bool on) { controller_.setMeetingCaptureIncludesMicrophone(on); });
        microphoneExplanation_ = small(QString());
        return column({includeMicrophone_, microphoneExplanation_}, 8);
    }
    case MeetingSetupStep::systemAudioTest: {
        systemAudioTest_ = button(QStringLiteral("Start System Audio Test Recording"), true);
        connect(systemAudioTest_, &QPushButton::clicked, this,
                &MeetingSettingsPane::performSystemAudioTestAction);
        return column({systemAudioTest_,
                       small(QStringLiteral("The test reuses meeting capture and never starts "
                                            "until system audio is available."))},
                      8);
    }
    }
    // Reached just for a value outside the cases; an empty widget keeps stepContents_ free of null
    // pointers, which refill() does not check for.
    return new QWidget;
}

QWidget* MeetingSettingsPane::makeAppsGrid()
{
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(label(QStringLiteral("Apps to monitor"), 11, QFont::DemiBold,
                            Palette::textSecondary(), false));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Keeps the tiles together at the top left when the card is larger than they need, instead of
    // spreading them out.
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Counts the tiles to place them row by row: index 3 goes to row 1, column 1.
    int index = 0;
    for (const MeetingDetectionAppOption& app : meetingApps()) {
        // Making a tile searches the desktop's application folders for its icon. The tiles are
        // therefore made once, and refill() merely checks and enables them.
        auto* tile = new MeetingAppMonitoringTile(app);
        // A copy for the lambda, which outlives both the loop variable and the list it refers to.
        const QString applicationIdentifier = app.applicationIdentifier;
        // Toggled, not clicked: a screen reader's toggle action changes it without a click.
        connect(tile, &QAbstractButton::toggled, this, [this, applicationIdentifier](bool on) {
            controller_.setMeetingDetectionAppMonitoring(on, applicationIdentifier);
        });
        // Two columns fit the pane's width beside the settings sidebar.
        grid->addWidget(tile, index / 2, index % 2);
        // The grid's widget owns the tiles; this list is for refillStepContent() to go through
        // them.
        tiles_.push_back(tile);
        ++index;
    }
    layout->addLayout(grid);
    return host;
}

QWidget* MeetingSettingsPane::makeCurrentSettingsSection()
{
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Used here for the number of rows and their labels. The values are left blank and the dots
    // start in orange until refill() puts in the current state.
    const auto statusRows = currentSettingsRows(setupContext());
    for (std::size_t index = 0; index < statusRows.size(); ++index) {
        // A rule goes between two rows and not above the first, so five rows get four. The rules
        // are not entered in statusRows_, which would shift the indexes refill() relies on.
        if (index > 0)
            layout->addWidget(FeaturePaneText::divider());
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("meetingStatusRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 9, 0, 9);
        line->setSpacing(10);
        auto* rowDot = dot(Palette::accentOrange(), 10);
        line->addWidget(rowDot);
        line->addWidget(small(statusRows[index].label, Palette::textSecondary(), QFont::Medium));
        line->addSpacing(12);
        // The stretch pushes the value to the right edge, so the values line up below each other
        // whatever the length of the labels.
        line->addStretch(1);
        auto* value = label(QString(), 10, QFont::DemiBold, Palette::textPrimary(), false);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        layout->addWidget(row);
        // Added in the order of currentSettingsRows(), which makes the position in this list the
        // link between a row and its widgets.
        statusRows_.push_back({row, rowDot, value});
    }
    auto* host = column({section(QStringLiteral("Current Meeting Settings"), rows,
                                 QMargins(14, 4, 14, 4), false),
                         label(QStringLiteral("Revisit anytime from Settings \u2192 Meeting as your "
                                              "workflow changes."),
                               10, QFont::Normal, Palette::textTertiary())},
                        10);
    return host;
}

// Runs when developer diagnostics are enabled and sets the members that refillDiagnostics() works
// with.
QWidget* MeetingSettingsPane::makeDiagnosticsSection()
{
    noDiagnostics_ = small(QStringLiteral("No meeting capture diagnostics yet."));
    auto* lines = new QWidget;
    // Starts out empty; refillDiagnostics() adds labels to it as a snapshot needs them.
    diagnosticsLineColumn_ = new QVBoxLayout(lines);
    diagnosticsLineColumn_->setContentsMargins(0, 0, 0, 0);
    diagnosticsLineColumn_->setSpacing(4);
    auto* copy = button(QStringLiteral("Copy Full Diagnostics"));
    // The controller puts the text together, so what is copied does not depend on the lines shown
    // above.
    connect(copy, &QPushButton::clicked, this, [this] { controller_.copyDiagnosticsToClipboard(); });
    return section(QStringLiteral("Recent Diagnostics"), column({noDiagnostics_, lines, copy}, 12),
                   QMargins(16, 16, 16, 16), false);
}

QWidget* MeetingSettingsPane::makeMeetingWindowSection()
{
    autoOpenWindow_ = new QCheckBox(QStringLiteral("Auto-open Meeting Window"));
    autoOpenWindow_->setAccessibleName(QStringLiteral("Auto-open Meeting Window"));
    // Taken from the box itself, so that size and weight change while the family stays the one in
    // use.
    QFont font = autoOpenWindow_->font();
    font.setPointSizeF(ZanCalmType::points(10));
    font.setWeight(QFont::Medium);
    autoOpenWindow_->setFont(font);
    // Toggled, not clicked: a screen reader's toggle action changes it without a click.
    connect(autoOpenWindow_, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setMeetingWindowAutoOpenOnSessionStart(on); });
    return section(QStringLiteral("Meeting Window"), autoOpenWindow_, QMargins(16, 16, 16, 16),
                   false);
}

} // namespace rezuror
