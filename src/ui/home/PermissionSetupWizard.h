#pragma once

#include "onboarding/SetupCenterPresentation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class DesktopBindingLines;
class DictationMenuController;

// The first-run wizard over the main window: the seven setup steps one at a time, each with
// why it matters, what it means for privacy, how to test or recover it and what happens
// when it is skipped, and the one button that performs its action. It keeps only which step
// is on screen; the steps and their statuses come from the controller on every redraw, and
// completing the last step tells the controller, which stores it.
class PermissionSetupWizard : public QWidget {
    Q_OBJECT

public:
    // `onOpenModelSettings` shows the Models settings: the local-model step steps aside for
    // it (see showModelSettings()).
    PermissionSetupWizard(DictationMenuController& menuController,
                          SetupCenterStepID currentStepID = SetupCenterStepID::microphone,
                          std::function<void()> onOpenModelSettings = {},
                          QWidget* parent = nullptr);
    ~PermissionSetupWizard() override;

    std::vector<SetupCenterStepPresentation> steps() const;
    SetupCenterStepID currentStepID() const { return currentStepID_; }
    int currentIndex() const;
    SetupCenterStepPresentation currentStep() const;
    // The rules of the navigation row over explicit inputs.
    static bool showsBack(int currentIndex);
    static bool showsSkip(const SetupCenterStepPresentation& step);
    // What the user can do about a required step that is blocked; none for other steps.
    static std::optional<QString> wayOnText(const SetupCenterStepPresentation& step);
    static inline const QString offlineModelStepText = QStringLiteral(
        "No internet now? Choose Skip for Now: the rest of the setup works without a model. "
        "Dictation stays off until you download one under Models.");
    static inline const QString blockedRequiredStepText =
        QStringLiteral("You can choose Skip for Now and come back to this step from Home.");
    static bool showsNext(int currentIndex, int stepCount);
    static bool nextEnabled(const SetupCenterStepPresentation& step);
    static QString requirementWord(SetupCenterRequirement requirement);
    static QColor statusTint(SetupCenterStepStatus status);
    static QString statusBadgeAccessibilityLabel(const SetupCenterStepPresentation& step);

    // What "Next" and "Skip" do: the next step, or completion on the last one.
    void advanceOrComplete();
    void goBack();
    // Tells the controller the wizard is completed (on the next turn of the event loop).
    void complete();
    // Whether the wizard stepped aside for the Models settings.
    bool isSteppedAsideForModels() const { return steppedAsideForModels_; }
    // The Models settings it stepped aside for were closed: it is shown again.
    void returnFromModelSettings();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void performAction(SetupCenterAction action);
    void refresh();
    // The first control of the step on screen that takes the keyboard: its action, else the
    // first of the navigation buttons.
    QWidget* firstControl() const;
    void showStep(SetupCenterStepID id, bool animated);
    QWidget* makeProgressIndicator(int currentIndex, const std::vector<QString>& titles);
    QWidget* makeStepContent(const SetupCenterStepPresentation& step);
    QWidget* makeStatusBadge(const SetupCenterStepPresentation& step);
    QWidget* makeBodyText(const QString& heading, const QString& body);
    QPushButton* makeActionButton(const SetupCenterStepPresentation& step);
    QWidget* makeNavigationButtons(const SetupCenterStepPresentation& step, int currentIndex,
                                   int stepCount);

    DictationMenuController& menuController_;
    SetupCenterStepID currentStepID_;
    std::function<void()> onOpenModelSettings_;
    bool refreshScheduled_ = false;
    bool steppedAsideForModels_ = false;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> progress_;
    QPointer<QWidget> card_;
    // The row that centres the card.
    QPointer<QWidget> cardRow_;
    QPointer<QWidget> navigation_;
    DesktopBindingLines* bindingLines_ = nullptr;
    // What is on screen, so that an unchanged state does not replace the controls.
    std::optional<SetupCenterStepPresentation> shownStep_;
    int shownIndex_ = -1;
};

} // namespace rezuror
