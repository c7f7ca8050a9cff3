#include "ui/featurepanes/MeetingSettingsPane.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "dictation/DictationMenuController.h"
#include "meetings/WorkspaceMeetingAppDetector.h"
#include "onboarding/SetupCenterPresentation.h"
#include "ui/featurepanes/FeaturePaneText.h"
#include "ui/featurepanes/MeetingAppMonitoringTile.h"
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
#include <QScrollBar>
#include <QVBoxLayout>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;
using FeaturePaneText::label;

constexpr std::array<int, 5> silencePromptChoices = {0, 300, 600, 900, 1800};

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
    line->addStretch(1);
    return row;
}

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
    if (!title.isEmpty())
        layout->addWidget(label(title, 15, QFont::Bold, Palette::textPrimary(), false));
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(padding);
    inner->addWidget(content);
    layout->addWidget(FeaturePaneText::card(inner, emphasized));
    return host;
}

// A round dot of `side` pixels.
QWidget* dot(const QColor& color, int side)
{
    auto* shown = new QLabel;
    shown->setFixedSize(side, side);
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
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll_);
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
    rebuild();
}

MeetingSettingsPane::~MeetingSettingsPane() = default;

void MeetingSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshPermissions();
}

void MeetingSettingsPane::refreshPermissions()
{
    controller_.refreshScreenRecordingPermissionStatus();
    controller_.refreshMeetingNotificationPermissionStatus();
}

std::vector<MeetingDetectionAppOption> MeetingSettingsPane::meetingApps()
{
    return WorkspaceMeetingAppDetector::knownMeetingAppOptions();
}

MeetingSetupPresentationContext MeetingSettingsPane::setupContext() const
{
    MeetingSetupPresentationContext context;
    context.screenRecordingPermissionStatus = controller_.screenRecordingPermissionStatus();
    context.meetingNotificationPermissionStatus = controller_.meetingNotificationPermissionStatus();
    context.meetingDetectionEnabled = controller_.meetingDetectionEnabled();
    const auto apps = meetingApps();
    int monitored = 0;
    for (const MeetingDetectionAppOption& app : apps)
        monitored += controller_.monitoredMeetingAppIdentifiers().contains(app.applicationIdentifier);
    context.monitoredAppCount = monitored;
    context.availableMeetingAppCount = static_cast<int>(apps.size());
    context.captureScope = controller_.meetingCaptureSettings().captureScope;
    context.includesMicrophone = controller_.meetingCaptureSettings().includesMicrophone;
    context.isSystemAudioTestRecordingActive = controller_.isSystemAudioTestRecordingActive();
    context.isAnyRecordingActive =
        controller_.menuState().recordingState == DictationRecordingState::recording;
    context.meetingTranscriptionRouteSummary =
        controller_.displayNameFor(controller_.meetingModelSelection());
    context.isMeetingTranscriptionCloud = controller_.meetingModelSelection().isCloud();
    return context;
}

MeetingSettingsPane::Shown MeetingSettingsPane::read() const
{
    Shown shown;
    shown.context = setupContext();
    shown.step = currentSetupStep_;
    shown.summary = showsSetupCompletionSummary_;
    shown.behavior = controller_.meetingDetectionBehavior();
    shown.silencePromptSeconds = controller_.sessionSilencePromptSeconds();
    shown.monitored = controller_.monitoredMeetingAppIdentifiers().values();
    shown.monitored.sort();
    shown.routeDescription = controller_.modelDescription(controller_.meetingModelSelection());
    shown.diagnostics = controller_.latestMeetingSessionDiagnostics();
    shown.autoOpenWindow = controller_.meetingWindowSettings().autoOpenOnSessionStart;
    return shown;
}

void MeetingSettingsPane::follow()
{
    if (read() != shown_)
        rebuild();
}

QString MeetingSettingsPane::cardTitle(MeetingSetupStep step)
{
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

bool MeetingSettingsPane::canAdvance(MeetingSetupStep step,
                                     const MeetingSetupPresentationContext& context)
{
    const bool allowed =
        context.screenRecordingPermissionStatus == ScreenRecordingPermissionStatus::authorized;
    switch (step) {
    case MeetingSetupStep::systemAudioPermission:
        return allowed;
    case MeetingSetupStep::notificationPermission:
        return context.meetingNotificationPermissionStatus !=
               MeetingNotificationPermissionStatus::denied;
    case MeetingSetupStep::systemAudioTest:
        return allowed &&
               (!context.isAnyRecordingActive || context.isSystemAudioTestRecordingActive);
    default:
        return true;
    }
}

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
    if (seconds == 0)
        return QStringLiteral("Off");
    return QStringLiteral("%1m").arg(std::max(seconds / 60, 1));
}

std::vector<MeetingSettingsPane::StatusRow> MeetingSettingsPane::currentSettingsRows(
    const MeetingSetupPresentationContext& context)
{
    const auto notifications = context.meetingNotificationPermissionStatus;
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
    if (snapshot.warningMessage && !snapshot.warningMessage->trimmed().isEmpty())
        lines << QStringLiteral("Warning: ") + *snapshot.warningMessage;
    return lines;
}

void MeetingSettingsPane::setCurrentSetupStep(MeetingSetupStep step)
{
    currentSetupStep_ = step;
    showsSetupCompletionSummary_ = false;
    rebuild();
}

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

void MeetingSettingsPane::applyMeetingSetupAction(MeetingSetupAction action)
{
    switch (action) {
    case MeetingSetupAction::openSystemAudioSettings:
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
    const MeetingSetupPresentationContext context = setupContext();
    if (controller_.isSystemAudioTestRecordingActive()) {
        if (controller_.activeCaptureKind() == ActiveCaptureKind::meeting &&
            controller_.menuState().recordingState == DictationRecordingState::recording)
            (void)controller_.stopDictation(false, false, true);
        return;
    }
    if (context.isSystemAudioTestRecordingActive ||
        (context.screenRecordingPermissionStatus == ScreenRecordingPermissionStatus::authorized &&
         !context.isAnyRecordingActive))
        controller_.startSystemAudioTestRecording();
}

void MeetingSettingsPane::rebuild()
{
    shown_ = read();
    built_ = true;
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
    if (developerDiagnosticsEnabled_)
        layout->addWidget(makeDiagnosticsSection());
    layout->addWidget(makeMeetingWindowSection());
    layout->addStretch(1);

    const int scrolled = scroll_->verticalScrollBar()->value();
    // Deleted later: a control of the old content may be the one whose signal got here.
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* MeetingSettingsPane::makeWizardCard()
{
    const MeetingSetupPresentationContext& context = shown_.context;
    const MeetingSetupStepStatus status = MeetingSetupPresentation::status(currentSetupStep_, context);
    auto* card = new QWidget;
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);

    const auto [header, titles] = SettingsCardRow::make(12, 6);
    titles->addWidget(label(showsSetupCompletionSummary_ ? QStringLiteral("Meeting setup summary")
                                                         : cardTitle(currentSetupStep_),
                            16, QFont::Bold, Palette::textPrimary()));
    titles->addWidget(small(showsSetupCompletionSummary_
                                ? MeetingSetupPresentation::completionSummary(context)
                                : status.detail));
    const QColor badgeColor = showsSetupCompletionSummary_ ? Palette::accentGreen()
                                                           : severityColor(status.severity);
    auto* badge = label(showsSetupCompletionSummary_ ? QStringLiteral("Revisit-able") : status.label,
                        10, QFont::DemiBold, badgeColor, false);
    badge->setObjectName(QStringLiteral("meetingSetupBadge"));
    QColor wash = badgeColor;
    wash.setAlphaF(0.12);
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 12px; "
                                        "padding: 6px 10px;")
                             .arg(wash.red())
                             .arg(wash.green())
                             .arg(wash.blue())
                             .arg(wash.alphaF()));
    header->addWidget(badge, 0, Qt::AlignTop);
    rows->addLayout(header);

    auto* progress = new QHBoxLayout;
    progress->setSpacing(8);
    for (const MeetingSetupStep step : allMeetingSetupSteps) {
        auto* stepButton = new QPushButton;
        stepButton->setFlat(true);
        stepButton->setAccessibleName(progressLabel(step));
        stepButton->setAccessibleDescription(cardTitle(step));
        auto* stack = new QVBoxLayout(stepButton);
        stack->setContentsMargins(0, 2, 0, 2);
        stack->setSpacing(4);
        const bool reached = toRawValue(step) <= toRawValue(currentSetupStep_);
        stack->addWidget(dot(reached ? Palette::accentBlue() : Palette::stroke(), 10), 0,
                         Qt::AlignHCenter);
        const bool current = step == currentSetupStep_;
        stack->addWidget(label(progressLabel(step), 10, current ? QFont::DemiBold : QFont::Normal,
                               current ? Palette::textPrimary() : Palette::textSecondary(), false),
                         0, Qt::AlignHCenter);
        stepButton->setMinimumHeight(36);
        connect(stepButton, &QPushButton::clicked, this, [this, step] { setCurrentSetupStep(step); });
        progress->addWidget(stepButton, 1);
    }
    rows->addLayout(progress);

    if (showsSetupCompletionSummary_) {
        auto* again = button(QStringLiteral("Review setup again"));
        connect(again, &QPushButton::clicked, this,
                [this] { setCurrentSetupStep(MeetingSetupStep::overview); });
        rows->addWidget(again, 0, Qt::AlignLeft);
        return section(QString(), card, QMargins(16, 16, 16, 16), true);
    }

    rows->addWidget(makeStepContent(status));
    if (const auto reason = MeetingSetupPresentation::disabledReason(currentSetupStep_, context)) {
        auto* reasonRow = new QHBoxLayout;
        reasonRow->setSpacing(8);
        auto* warning = new ZanIcon(ZanIcon::Name::warningFill, 10,
                                    QStringLiteral("exclamationmark.triangle.fill"), true);
        SettingsPaneParts::setForegroundColor(warning, Palette::accentOrange());
        reasonRow->addWidget(warning, 0, Qt::AlignTop);
        auto* reasonText = small(*reason, Palette::accentOrange(), QFont::Medium);
        reasonText->setObjectName(QStringLiteral("meetingSetupReason"));
        reasonRow->addWidget(reasonText, 1);
        if (const auto action = disabledReasonAction(currentSetupStep_, context);
            action && canApply(action->action)) {
            auto* resolve = button(action->title);
            const MeetingSetupAction chosen = action->action;
            connect(resolve, &QPushButton::clicked, this,
                    [this, chosen] { applyMeetingSetupAction(chosen); });
            reasonRow->addWidget(resolve);
        }
        rows->addLayout(reasonRow);
    }

    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(10);
    auto* back = button(QStringLiteral("Back"));
    back->setEnabled(currentSetupStep_ != MeetingSetupStep::overview);
    connect(back, &QPushButton::clicked, this, [this] {
        if (const auto previous = meetingSetupStepFromRawValue(toRawValue(currentSetupStep_) - 1))
            setCurrentSetupStep(*previous);
    });
    navigation->addWidget(back);
    navigation->addStretch(1);
    const bool last = currentSetupStep_ == MeetingSetupStep::systemAudioTest;
    auto* forward = button(last ? QStringLiteral("Done") : QStringLiteral("Next"), true);
    forward->setEnabled(canAdvance(currentSetupStep_, context));
    connect(forward, &QPushButton::clicked, this, [this, last] {
        if (last) {
            showsSetupCompletionSummary_ = true;
            rebuild();
        } else if (const auto following = next(currentSetupStep_)) {
            setCurrentSetupStep(*following);
        }
    });
    navigation->addWidget(forward);
    rows->addLayout(navigation);
    return section(QString(), card, QMargins(16, 16, 16, 16), true);
}

QWidget* MeetingSettingsPane::makeStepContent(const MeetingSetupStepStatus& status)
{
    const MeetingSetupPresentationContext& context = shown_.context;
    const bool allowed =
        context.screenRecordingPermissionStatus == ScreenRecordingPermissionStatus::authorized;
    switch (currentSetupStep_) {
    case MeetingSetupStep::overview: {
        std::vector<QWidget*> items = {
            label(QStringLiteral("Meeting route"), 11, QFont::DemiBold, Palette::textPrimary()),
            small(context.meetingTranscriptionRouteSummary.value_or(QString()),
                  context.isMeetingTranscriptionCloud.value_or(false) ? Palette::accentOrange()
                                                                      : Palette::accentGreen(),
                  QFont::Medium)};
        if (shown_.routeDescription)
            items.push_back(small(*shown_.routeDescription));
        return column(items, 8);
    }
    case MeetingSetupStep::systemAudioPermission: {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        // Checking again always does something; the sound settings are offered where this
        // desktop has them.
        auto* check = button(QStringLiteral("Check System Audio"), true);
        check->setEnabled(!allowed);
        connect(check, &QPushButton::clicked, this, [this] {
            controller_.performSetupCenterAction(SetupCenterAction::requestScreenRecordingPermission);
        });
        line->addWidget(check);
        if (canApply(MeetingSetupAction::openSystemAudioSettings)) {
            auto* open = button(status.primaryActionTitle.value_or(QStringLiteral("Open Sound Settings")));
            open->setEnabled(!allowed);
            connect(open, &QPushButton::clicked, this,
                    [this] { applyMeetingSetupAction(MeetingSetupAction::openSystemAudioSettings); });
            line->addWidget(open);
        }
        line->addWidget(label(MeetingSetupPresentation::systemAudioPermissionWord(context.screenRecordingPermissionStatus), 11,
                              QFont::DemiBold, severityColor(status.severity), false));
        line->addStretch(1);
        return row;
    }
    case MeetingSetupStep::notificationPermission: {
        const auto permission = context.meetingNotificationPermissionStatus;
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        if (permission == MeetingNotificationPermissionStatus::unavailable ||
            permission == MeetingNotificationPermissionStatus::notDetermined) {
            auto* request = button(QStringLiteral("Request Notification Permission"));
            connect(request, &QPushButton::clicked, this, [this] {
                applyMeetingSetupAction(MeetingSetupAction::requestNotificationPermission);
            });
            line->addWidget(request);
        }
        auto* open = button(QStringLiteral("Open Notifications Settings"),
                            permission == MeetingNotificationPermissionStatus::denied ||
                                permission ==
                                    MeetingNotificationPermissionStatus::authorizedAlertsDisabled);
        connect(open, &QPushButton::clicked, this,
                [this] { applyMeetingSetupAction(MeetingSetupAction::openNotificationSettings); });
        line->addWidget(open);
        line->addStretch(1);
        return row;
    }
    case MeetingSetupStep::monitoredApps: {
        auto* detection = new QCheckBox(QStringLiteral("Enable Meeting Detection"));
        detection->setAccessibleName(QStringLiteral("Enable Meeting Detection"));
        detection->setChecked(context.meetingDetectionEnabled);
        // Toggled, not clicked: a screen reader's toggle action changes it without a click.
        connect(detection, &QCheckBox::toggled, this,
                [this](bool on) { controller_.setMeetingDetectionEnabled(on); });
        const bool disabled = !context.meetingDetectionEnabled;
        auto* behavior = new QComboBox;
        behavior->setAccessibleName(QStringLiteral("Behavior"));
        for (const MeetingDetectionBehavior choice : allMeetingDetectionBehaviors) {
            behavior->addItem(displayName(choice), toRawValue(choice));
        }
        behavior->setCurrentIndex(behavior->findData(toRawValue(shown_.behavior)));
        behavior->setEnabled(!disabled);
        connect(behavior, &QComboBox::activated, this, [this, behavior](int index) {
            if (const auto chosen =
                    meetingDetectionBehaviorFromRawValue(behavior->itemData(index).toString()))
                controller_.setMeetingDetectionBehavior(*chosen);
        });
        auto* silence = new QComboBox;
        silence->setAccessibleName(QStringLiteral("Silence Prompt"));
        for (const int seconds : silencePromptChoices)
            silence->addItem(silencePromptText(seconds), seconds);
        silence->setCurrentIndex(silence->findData(shown_.silencePromptSeconds));
        silence->setEnabled(!disabled);
        connect(silence, &QComboBox::activated, this, [this, silence](int index) {
            controller_.setSessionSilencePromptSeconds(silence->itemData(index).toInt());
        });
        auto* grid = new QVBoxLayout;
        grid->setContentsMargins(12, 12, 12, 12);
        grid->addWidget(makeAppsGrid());
        return column({detection, labelled(QStringLiteral("Behavior"), behavior),
                       labelled(QStringLiteral("Silence Prompt"), silence),
                       FeaturePaneText::card(grid, false)},
                      10);
    }
    case MeetingSetupStep::captureScope: {
        auto* scope = new QComboBox;
        scope->setAccessibleName(QStringLiteral("System Audio Scope"));
        for (const MeetingCaptureScope choice : allMeetingCaptureScopes)
            scope->addItem(displayName(choice), toRawValue(choice));
        scope->setCurrentIndex(scope->findData(toRawValue(context.captureScope)));
        connect(scope, &QComboBox::activated, this, [this, scope](int index) {
            if (const auto chosen = meetingCaptureScopeFromRawValue(scope->itemData(index).toString()))
                controller_.setMeetingCaptureScope(*chosen);
        });
        return column({labelled(QStringLiteral("System Audio Scope"), scope),
                       small(scopeExplanation(context.captureScope))},
                      8);
    }
    case MeetingSetupStep::microphoneInclusion: {
        auto* include = new QCheckBox(QStringLiteral("Include Microphone"));
        include->setAccessibleName(QStringLiteral("Include Microphone"));
        include->setChecked(context.includesMicrophone);
        // Toggled, not clicked: a screen reader's toggle action changes it without a click.
        connect(include, &QCheckBox::toggled, this,
                [this](bool on) { controller_.setMeetingCaptureIncludesMicrophone(on); });
        return column({include,
                       small(context.includesMicrophone
                                 ? QStringLiteral("Your microphone is included so your side of the "
                                                  "conversation is captured.")
                                 : QStringLiteral("Only system audio is captured; your microphone "
                                                  "is left out of meeting recordings."))},
                      8);
    }
    case MeetingSetupStep::systemAudioTest: {
        const QString title = status.primaryActionTitle.value_or(
            context.isSystemAudioTestRecordingActive
                ? QStringLiteral("Stop System Audio Test Recording")
                : QStringLiteral("Start System Audio Test Recording"));
        auto* test = button(title, true);
        test->setEnabled(context.isSystemAudioTestRecordingActive ||
                         (allowed && !context.isAnyRecordingActive));
        connect(test, &QPushButton::clicked, this, &MeetingSettingsPane::performSystemAudioTestAction);
        return column({test, small(QStringLiteral("The test reuses meeting capture and never starts "
                                                  "until system audio is available."))},
                      8);
    }
    }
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
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const bool disabled = !shown_.context.meetingDetectionEnabled;
    int index = 0;
    for (const MeetingDetectionAppOption& app : meetingApps()) {
        auto* tile = new MeetingAppMonitoringTile(app);
        tile->setChecked(shown_.monitored.contains(app.applicationIdentifier));
        tile->setEnabled(!disabled);
        const QString applicationIdentifier = app.applicationIdentifier;
        // Toggled, not clicked: a screen reader's toggle action changes it without a click.
        connect(tile, &QAbstractButton::toggled, this, [this, applicationIdentifier](bool on) {
            controller_.setMeetingDetectionAppMonitoring(on, applicationIdentifier);
        });
        // Two columns fit the pane's width beside the settings sidebar.
        grid->addWidget(tile, index / 2, index % 2);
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
    const auto statusRows = currentSettingsRows(shown_.context);
    for (std::size_t index = 0; index < statusRows.size(); ++index) {
        if (index > 0)
            layout->addWidget(FeaturePaneText::divider());
        const StatusRow& shownRow = statusRows[index];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("meetingStatusRow"));
        row->setAccessibleName(shownRow.label + QStringLiteral(": ") + shownRow.value);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 9, 0, 9);
        line->setSpacing(10);
        line->addWidget(dot(shownRow.isOK ? Palette::accentGreen() : Palette::accentOrange(), 10));
        line->addWidget(small(shownRow.label, Palette::textSecondary(), QFont::Medium));
        line->addSpacing(12);
        line->addStretch(1);
        auto* value = label(shownRow.value, 10, QFont::DemiBold, Palette::textPrimary(), false);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value);
        layout->addWidget(row);
    }
    auto* host = column({section(QStringLiteral("Current Meeting Settings"), rows,
                                 QMargins(14, 4, 14, 4), false),
                         label(QStringLiteral("Revisit anytime from Settings \u2192 Meeting as your "
                                              "workflow changes."),
                               10, QFont::Normal, Palette::textTertiary())},
                        10);
    return host;
}

QWidget* MeetingSettingsPane::makeDiagnosticsSection()
{
    std::vector<QWidget*> items;
    if (!shown_.diagnostics) {
        items.push_back(small(QStringLiteral("No meeting capture diagnostics yet.")));
    } else {
        std::vector<QWidget*> lines;
        const QStringList texts = diagnosticsLines(*shown_.diagnostics);
        for (const QString& text : texts)
            lines.push_back(small(text, text.startsWith(QStringLiteral("Warning: "))
                                            ? Palette::accentOrange()
                                            : Palette::textSecondary()));
        items.push_back(column(lines, 4));
    }
    auto* copy = button(QStringLiteral("Copy Full Diagnostics"));
    connect(copy, &QPushButton::clicked, this, [this] { controller_.copyDiagnosticsToClipboard(); });
    items.push_back(copy);
    return section(QStringLiteral("Recent Diagnostics"), column(items, 12), QMargins(16, 16, 16, 16),
                   false);
}

QWidget* MeetingSettingsPane::makeMeetingWindowSection()
{
    auto* toggle = new QCheckBox(QStringLiteral("Auto-open Meeting Window"));
    toggle->setAccessibleName(QStringLiteral("Auto-open Meeting Window"));
    QFont font = toggle->font();
    font.setPointSizeF(10);
    font.setWeight(QFont::Medium);
    toggle->setFont(font);
    toggle->setChecked(shown_.autoOpenWindow);
    // Toggled, not clicked: a screen reader's toggle action changes it without a click.
    connect(toggle, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setMeetingWindowAutoOpenOnSessionStart(on); });
    return section(QStringLiteral("Meeting Window"), toggle, QMargins(16, 16, 16, 16), false);
}

} // namespace rezuror
