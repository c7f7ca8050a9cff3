#pragma once

#include "dictation/ActiveCaptureKind.h"
#include "dictation/MeetingSessionDiagnosticsSnapshot.h"
#include "meetings/MeetingCaptureScope.h"
#include "meetings/MeetingDetectionAppOption.h"
#include "meetings/MeetingDetectionBehavior.h"
#include "meetings/MeetingSetupPresentation.h"
#include "meetings/MeetingSetupStep.h"

#include <QColor>
#include <QSet>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;
class MeetingAppMonitoringTile;

// The Meeting settings pane: a guided setup of seven steps (route, system-audio permission,
// notifications, the applications to watch, capture scope, microphone, a test recording)
// with its badge, reasons and summary, then the current settings, the developer diagnostics
// and the meeting window's switch. Which step is open and whether the summary shows are the
// pane's only state; every change goes through the controller, which persists it. Its widgets
// are made once and filled in place at every change, each step's controls hidden while
// another step is open, so that the control under the focus stays.
class MeetingSettingsPane : public QWidget {
    Q_OBJECT
public:
    MeetingSettingsPane(DictationMenuController& controller, bool developerDiagnosticsEnabled,
                        QWidget* parent = nullptr);
    ~MeetingSettingsPane() override;

    MeetingSetupStep currentSetupStep() const { return currentSetupStep_; }
    bool showsSetupCompletionSummary() const { return showsSetupCompletionSummary_; }

    MeetingSetupPresentationContext setupContext() const;

    // The wizard's titles and progress labels.
    static QString cardTitle(MeetingSetupStep step);
    static QString progressLabel(MeetingSetupStep step);
    static QColor severityColor(MeetingSetupReadinessSeverity severity);
    // Whether "Next" (or "Done" on the test step) may be pressed.
    static bool canAdvance(MeetingSetupStep step, const MeetingSetupPresentationContext& context);
    // The reason row's button of a step: its title and action, or none.
    struct ReasonAction {
        QString title;
        MeetingSetupAction action;
        bool operator==(const ReasonAction&) const = default;
    };
    static std::optional<ReasonAction> disabledReasonAction(
        MeetingSetupStep step, const MeetingSetupPresentationContext& context);
    static QString scopeExplanation(MeetingCaptureScope scope);
    static QString silencePromptText(int seconds);
    // The five rows of "Current Meeting Settings": label, value, whether it is fine.
    struct StatusRow {
        QString label;
        QString value;
        bool isOK = false;
        bool operator==(const StatusRow&) const = default;
    };
    static std::vector<StatusRow> currentSettingsRows(const MeetingSetupPresentationContext& context);
    // The lines of the diagnostics card for one snapshot.
    static QStringList diagnosticsLines(const MeetingSessionDiagnosticsSnapshot& snapshot);
    // The known meeting applications in grid order.
    static std::vector<MeetingDetectionAppOption> meetingApps();

    void setCurrentSetupStep(MeetingSetupStep step);
    void applyMeetingSetupAction(MeetingSetupAction action);
    // Whether the action does something on this desktop (a settings page it has).
    bool canApply(MeetingSetupAction action) const;
    void performSystemAudioTestAction();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Everything shown, so that the pane is drawn again only when something it shows changed
    // (and a list that is open stays open meanwhile).
    struct Shown {
        MeetingSetupPresentationContext context;
        MeetingSetupStep step = MeetingSetupStep::overview;
        bool summary = false;
        MeetingDetectionBehavior behavior = MeetingDetectionBehavior::askEveryTime;
        int silencePromptSeconds = 0;
        QStringList monitored;
        std::optional<QString> routeDescription;
        std::optional<MeetingSessionDiagnosticsSnapshot> diagnostics;
        bool autoOpenWindow = true;
        bool operator==(const Shown&) const = default;
    };
    Shown read() const;
    void follow();
    void build();
    void refill();
    void refillStepContent(const MeetingSetupStepStatus& status);
    void refillDiagnostics();
    QWidget* makeWizardCard();
    QWidget* makeStepContent(MeetingSetupStep step);
    QWidget* makeAppsGrid();
    QWidget* makeCurrentSettingsSection();
    QWidget* makeDiagnosticsSection();
    QWidget* makeMeetingWindowSection();
    void refreshPermissions();

    DictationMenuController& controller_;
    bool developerDiagnosticsEnabled_;
    MeetingSetupStep currentSetupStep_ = MeetingSetupStep::overview;
    bool showsSetupCompletionSummary_ = false;
    Shown shown_;
    QScrollArea* scroll_ = nullptr;

    // The widgets made once and filled in place.
    struct StepButton {
        MeetingSetupStep step;
        QLabel* dot;
        QLabel* title;
    };
    struct StatusRowWidgets {
        QWidget* row;
        QLabel* dot;
        QLabel* value;
    };
    QLabel* wizardTitle_ = nullptr;
    QLabel* wizardDetail_ = nullptr;
    QLabel* badge_ = nullptr;
    std::vector<StepButton> stepButtons_;
    QPushButton* reviewAgain_ = nullptr;
    std::map<MeetingSetupStep, QWidget*> stepContents_;
    QLabel* routeHeading_ = nullptr;
    QLabel* routeSummary_ = nullptr;
    QLabel* routeDescription_ = nullptr;
    QPushButton* checkSystemAudio_ = nullptr;
    QPushButton* openSoundSettings_ = nullptr;
    QLabel* systemAudioWord_ = nullptr;
    QPushButton* requestNotifications_ = nullptr;
    QPushButton* openNotificationSettings_ = nullptr;
    QCheckBox* detection_ = nullptr;
    QComboBox* behavior_ = nullptr;
    QComboBox* silence_ = nullptr;
    std::vector<MeetingAppMonitoringTile*> tiles_;
    QComboBox* scope_ = nullptr;
    QLabel* scopeExplanation_ = nullptr;
    QCheckBox* includeMicrophone_ = nullptr;
    QLabel* microphoneExplanation_ = nullptr;
    QPushButton* systemAudioTest_ = nullptr;
    QWidget* reasonRow_ = nullptr;
    QLabel* reasonText_ = nullptr;
    QPushButton* reasonButton_ = nullptr;
    std::optional<MeetingSetupAction> reasonAction_;
    QWidget* navigationRow_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    std::vector<StatusRowWidgets> statusRows_;
    QLabel* noDiagnostics_ = nullptr;
    QVBoxLayout* diagnosticsLineColumn_ = nullptr;
    std::vector<QLabel*> diagnosticsLines_;
    QCheckBox* autoOpenWindow_ = nullptr;
};

} // namespace rezuror
