// The first-run wizard over the real controller: the steps in order with their texts, the
// navigation row's rules, completion stored in the settings document, and the local-model
// step that steps aside for the Models settings.
#include "ui/home/PermissionSetupWizard.h"

#include "app/DesktopShortcutCommands.h"
#include "ui/kit/ZanCalmDesign.h"
#include "dictation/DictationMenuController.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"
#include "support/EventLoopWait.h"
#include "ui/home/HomeControllerFixture.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Drives the first-run wizard as a live window over a controller and also checks its static rules
// for navigation and badges on hand-made steps. makeWizard builds the controller and opens the
// wizard at a chosen step, and press then moves through it as a user would, by the visible title
// of a button. What happened is read from the shown texts, the current step, the controller's
// progress and the raw JSON in the settings. A counter stands for the callback that asks for the
// model settings. The focus test needs a platform on which windows can become active.
class PermissionSetupWizardTest : public test::HomeControllerFixture {
protected:
    // Opens at the microphone step unless told otherwise, so a test about a later step need not
    // walk through the earlier ones.
    PermissionSetupWizard& makeWizard(SetupCenterStepID first = SetupCenterStepID::microphone)
    {
        makeController();
        // The callback only counts, so no settings window appears and the test can tell how often
        // it was asked for.
        auto* wizard =
            new PermissionSetupWizard(*controller, first, [this] { ++modelSettingsOpened; });
        view.reset(wizard);
        view->resize(1200, 800);
        view->show();
        QApplication::processEvents();
        return *wizard;
    }
    PermissionSetupWizard& wizard() const { return static_cast<PermissionSetupWizard&>(*view); }
    // Clicks a visible, enabled button and lets the wizard settle. A failed check leaves only this
    // helper, not the test that called it, so later lines still run after a missing button.
    void press(const QString& title)
    {
        QAbstractButton* pressed = button(title);
        // On failure the visible texts are printed too, which shows the step the wizard was really
        // on.
        ASSERT_NE(pressed, nullptr)
            << title.toStdString() << " in " << shownTexts().join('\n').toStdString();
        ASSERT_TRUE(pressed->isEnabled()) << title.toStdString();
        pressed->click();
        QApplication::processEvents();
    }
    // Reads the stored bytes directly instead of asking the controller, so it shows what a later
    // start would find. Nothing stored gives nullopt, which is different from an empty object.
    std::optional<QJsonObject> storedProgress() const
    {
        const auto data =
            defaults.dataValue(QStringLiteral("dictation.onboarding.permission.setup.progress"));
        if (!data)
            return std::nullopt;
        return QJsonDocument::fromJson(*data).object();
    }

    int modelSettingsOpened = 0;
};

TEST_F(PermissionSetupWizardTest, WhereTheDesktopBindsNoShortcutEveryStepShowsTheLinesToPaste)
{
    makeWizard();
    // Looks for part of a text, unlike the fixture's whole-text lookups, and returns every visible
    // match, so the comparisons below also catch a line shown twice.
    const auto shownLines = [this](const QString& containing) {
        QStringList found;
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()) && label->text().contains(containing))
                found << label->text();
        return found;
    };
    // A desktop that binds the shortcut itself (or X11) needs none.
    EXPECT_TRUE(shownLines(QStringLiteral("bindsym")).isEmpty());

    controller->setNeedsDesktopShortcutBinding(true);
    QApplication::processEvents();
    const QString program = QCoreApplication::applicationFilePath();
    // The bindings are joined with line breaks because they have to stand in one label, where they
    // can be copied in one go.
    const QString sway =
        DesktopShortcutCommands::swayBindings(controller->hotkey(), program).join(QLatin1Char('\n'));
    EXPECT_EQ(shownLines(QStringLiteral("bindsym")), QStringList{sway});
    // Exactly one label may hold this flag, so the block of bindings above must not contain it.
    EXPECT_EQ(shownLines(QStringLiteral("--dictation-toggle")),
              QStringList{program + QStringLiteral(" --dictation-toggle")});
    // The lines stay while the user goes through the steps.
    press(QStringLiteral("Next"));
    EXPECT_EQ(shownLines(QStringLiteral("bindsym")), QStringList{sway});

    // The hint follows the setting both ways and goes away without the wizard being opened again.
    controller->setNeedsDesktopShortcutBinding(false);
    QApplication::processEvents();
    EXPECT_TRUE(shownLines(QStringLiteral("bindsym")).isEmpty());
}

TEST_F(PermissionSetupWizardTest, ShowsEachStepWithItsTextsAndStatus)
{
    makeWizard();
    const auto steps = wizard().steps();
    ASSERT_EQ(steps.size(), 7u);
    // Walks the steps in order. At each one the wizard's own current step is the source of the
    // expected texts, so the screen is compared with the data behind it.
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const SetupCenterStepPresentation step = wizard().currentStep();
        EXPECT_EQ(step.id, allSetupCenterStepIDs[index]);
        EXPECT_EQ(wizard().currentIndex(), int(index));
        for (const QString& text :
             {step.title, step.shortDetail, step.rationale, step.privacyNote,
              step.skippedOrBlockedBehavior, step.testOrRecoveryInstruction, step.statusLabel,
              PermissionSetupWizard::requirementWord(step.requirement)})
            EXPECT_TRUE(shownTexts().contains(text)) << text.toStdString();
        for (const QString& heading :
             {QStringLiteral("Why"), QStringLiteral("Privacy"),
              QStringLiteral("If skipped or blocked"), QStringLiteral("Test or recover")})
            EXPECT_TRUE(shownTexts().contains(heading));
        // Several widgets may carry this name, so the one that is visible in the wizard is picked.
        const QWidget* badge = nullptr;
        for (const QWidget* candidate :
             view->findChildren<QWidget*>(QStringLiteral("permissionSetupWizard.status")))
            if (candidate->isVisibleTo(view.get()))
                badge = candidate;
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->accessibleName(), QStringLiteral("Setup status: ") + step.statusLabel);
        // Back is missing only on the first step, where there is nothing to return to.
        EXPECT_EQ(button(QStringLiteral("Back")) != nullptr, index > 0);
        // Required steps have no button titled exactly "Skip". A blocked one offers "Skip for Now"
        // instead, which this lookup does not match.
        EXPECT_EQ(button(QStringLiteral("Skip")) != nullptr,
                  step.requirement != SetupCenterRequirement::required);
        if (step.primaryActionTitle && step.primaryAction) {
            EXPECT_NE(button(*step.primaryActionTitle), nullptr);
        }
        // The last step has no Next, so the loop ends here and the closing checks start from that
        // step.
        if (index + 1 == steps.size())
            break;
        // The fresh home has no model: the local-model step cannot be passed with Next.
        if (step.id == SetupCenterStepID::localModel) {
            ASSERT_NE(button(QStringLiteral("Next")), nullptr);
            EXPECT_FALSE(button(QStringLiteral("Next"))->isEnabled());
            EXPECT_EQ(button(QStringLiteral("Skip")), nullptr);
            EXPECT_NE(button(QStringLiteral("Skip for Now")), nullptr);
            wizard().advanceOrComplete(); // as if the model had arrived
            continue;
        }
        // Other required steps may be blocked by the machine that runs the test. Next would be
        // disabled there and press would fail, so the wizard is moved on directly.
        if (step.requirement == SetupCenterRequirement::required &&
            step.status == SetupCenterStepStatus::blocked) {
            wizard().advanceOrComplete();
            continue;
        }
        press(QStringLiteral("Next"));
    }
    EXPECT_EQ(wizard().currentStepID(), SetupCenterStepID::analytics);
    EXPECT_EQ(button(QStringLiteral("Next")), nullptr);
    EXPECT_NE(button(QStringLiteral("Skip")), nullptr);
    // Reaching the last step is not completion; only the button pressed next may record it.
    EXPECT_FALSE(controller->permissionSetupWizardProgress().isCompleted);
    press(QStringLiteral("Complete Setup"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return controller->permissionSetupWizardProgress().isCompleted; }, 5s));
    const auto stored = storedProgress();
    ASSERT_TRUE(stored.has_value());
    // The whole object is compared, so completion is stored as this one key and nothing else, such
    // as the last step seen.
    EXPECT_EQ(*stored, QJsonObject({{QStringLiteral("isCompleted"), true}}));
}

TEST_F(PermissionSetupWizardTest, BackReturnsAndSkipOnTheLastStepCompletes)
{
    makeWizard(SetupCenterStepID::notifications);
    // Positions start at 0, so notifications is the fifth step.
    EXPECT_EQ(wizard().currentIndex(), 4);
    press(QStringLiteral("Back"));
    EXPECT_EQ(wizard().currentStepID(), SetupCenterStepID::screenRecording);
    // Three skips lead from position 3 to position 6, the last step. A fourth has no step left to
    // go to and finishes the setup instead.
    press(QStringLiteral("Skip"));
    press(QStringLiteral("Skip"));
    press(QStringLiteral("Skip"));
    EXPECT_EQ(wizard().currentStepID(), SetupCenterStepID::analytics);
    press(QStringLiteral("Skip"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return controller->permissionSetupWizardProgress().isCompleted; }, 5s));
}

// A step that changes while another window of the program has the keyboard, as when the
// analytics are turned on in the Settings window, gives the keyboard back to the same control
// of the step made anew once the wizard's window is active again.
TEST_F(PermissionSetupWizardTest, AStepChangedWhileAnotherWindowIsActiveGivesTheSameControlTheFocusBack)
{
    makeWizard(SetupCenterStepID::analytics);
    // The test relies on analytics being off at the start, since the action below flips the
    // setting.
    ASSERT_NE(button(QStringLiteral("Enable Analytics")), nullptr) << shownTexts().join('\n').toStdString();
    view->activateWindow();
    // A window system activates windows in its own time. Focus set before that might not become
    // the application's focus, so the test waits first.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == view.get(); }, 5s));
    QAbstractButton* skip = button(QStringLiteral("Skip"));
    ASSERT_NE(skip, nullptr);
    skip->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), skip);

    // A second top-level window takes the activation away from the wizard, so the step changes
    // while the wizard cannot hold the focus.
    QWidget settingsWindow;
    settingsWindow.resize(300, 200);
    settingsWindow.show();
    settingsWindow.activateWindow();
    ASSERT_TRUE(
        test::waitUntil([&] { return QApplication::activeWindow() == &settingsWindow; }, 5s));
    controller->performSetupCenterAction(SetupCenterAction::toggleAnalytics);
    // The changed title is the sign that the step has been built again with the new setting.
    ASSERT_TRUE(test::waitUntil(
        [&] { return button(QStringLiteral("Disable Analytics")) != nullptr; }, 5s))
        << shownTexts().join('\n').toStdString();

    view->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == view.get(); }, 5s));
    QAbstractButton* shownSkip = button(QStringLiteral("Skip"));
    ASSERT_NE(shownSkip, nullptr);
    // The old pointer is only compared and not followed, as its button may be gone by now. A
    // different address shows that the focus was carried over to a new button and not simply kept.
    EXPECT_NE(shownSkip, skip) << "the step was not made anew";
    // Gives null when the focus is nowhere or on something other than a button, which the failure
    // message then reports.
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    EXPECT_EQ(focused, shownSkip) << "the focus is on "
                                  << (focused ? focused->text().toStdString() : std::string("no button"));
}

TEST_F(PermissionSetupWizardTest, TheModelStepStepsAsideForTheModelSettings)
{
    makeWizard(SetupCenterStepID::localModel);
    // The fresh home has no model, and the step must be blocked for its button to lead to the
    // model settings.
    ASSERT_EQ(wizard().currentStep().status, SetupCenterStepStatus::blocked);
    const int openedBefore = opener.opened;
    press(QStringLiteral("Open Models"));
    // The callback and the opener are separate paths, and one press has to use each of them once.
    EXPECT_EQ(modelSettingsOpened, 1);
    EXPECT_EQ(opener.opened, openedBefore + 1);
    // The wizard hides but remains in existence, so its state can still be asked for here.
    EXPECT_TRUE(wizard().isSteppedAsideForModels());
    EXPECT_FALSE(view->isVisible());
}

// An offline first launch used to be trapped on the model step: no Skip, Next disabled.
TEST_F(PermissionSetupWizardTest, AnOfflineUserSkipsTheModelStepAndIsToldWhatStaysOff)
{
    makeWizard(SetupCenterStepID::localModel);
    ASSERT_EQ(wizard().currentStep().status, SetupCenterStepStatus::blocked);
    // The explanation belongs to the blocked model step and has to disappear with it once the user
    // moves on.
    EXPECT_TRUE(shownTexts().contains(PermissionSetupWizard::offlineModelStepText));
    ASSERT_NE(button(QStringLiteral("Next")), nullptr);
    EXPECT_FALSE(button(QStringLiteral("Next"))->isEnabled());
    // Next stays disabled while the model is missing, so this button is the way forward that needs
    // no download.
    press(QStringLiteral("Skip for Now"));
    EXPECT_EQ(wizard().currentStepID(), SetupCenterStepID::accessibility);
    EXPECT_FALSE(shownTexts().contains(PermissionSetupWizard::offlineModelStepText));
    // Dictation itself still waits for a model.
    EXPECT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());
}

// A requirement and a status, with whether Skip is offered and whether Next can be pressed.
struct NavigationCase {
    const char* name;
    SetupCenterRequirement requirement;
    SetupCenterStepStatus status;
    bool skip;
    bool next;
};
class WizardNavigationRuleTest : public testing::TestWithParam<NavigationCase> {};
TEST_P(WizardNavigationRuleTest, SkipOffOptionalOrBlockedStepsNextOnlyBlockedWhenRequired)
{
    // Only the two fields the rules depend on are set; the rest of the step keeps its defaults.
    SetupCenterStepPresentation step;
    step.requirement = GetParam().requirement;
    step.status = GetParam().status;
    EXPECT_EQ(PermissionSetupWizard::showsSkip(step), GetParam().skip);
    EXPECT_EQ(PermissionSetupWizard::nextEnabled(step), GetParam().next);
}
// Skip is offered unless a step is required and not blocked, and Next is refused only when a step
// is both required and blocked. A required step with a warning is therefore passed with Next and
// has no Skip, while an optional blocked one allows both.
INSTANTIATE_TEST_SUITE_P(
    Steps, WizardNavigationRuleTest,
    // A required step that is blocked (no model while offline) can be skipped for now.
    testing::Values(NavigationCase{"RequiredBlocked", SetupCenterRequirement::required,
                                   SetupCenterStepStatus::blocked, true, false},
                    NavigationCase{"RequiredWarning", SetupCenterRequirement::required,
                                   SetupCenterStepStatus::warning, false, true},
                    NavigationCase{"RequiredActive", SetupCenterRequirement::required,
                                   SetupCenterStepStatus::active, false, true},
                    NavigationCase{"OptionalBlocked", SetupCenterRequirement::optional,
                                   SetupCenterStepStatus::blocked, true, true},
                    NavigationCase{"Disclosure", SetupCenterRequirement::disclosure,
                                   SetupCenterStepStatus::ready, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WizardBadgeTest, RequirementWordsAndTints)
{
    EXPECT_EQ(PermissionSetupWizard::requirementWord(SetupCenterRequirement::required),
              QStringLiteral("Required"));
    EXPECT_EQ(PermissionSetupWizard::requirementWord(SetupCenterRequirement::optional),
              QStringLiteral("Optional"));
    EXPECT_EQ(PermissionSetupWizard::requirementWord(SetupCenterRequirement::disclosure),
              QStringLiteral("Disclosure"));
    // An active step gets the same orange as something that wants attention, and a disabled one
    // fades to the secondary text color.
    EXPECT_EQ(PermissionSetupWizard::statusTint(SetupCenterStepStatus::active),
              ZanCalmDesign::Palette::accentOrange());
    EXPECT_EQ(PermissionSetupWizard::statusTint(SetupCenterStepStatus::disabled),
              ZanCalmDesign::Palette::textSecondary());
    EXPECT_FALSE(PermissionSetupWizard::showsBack(0));
    // The arguments are a position from 0 and the number of steps. With 7 steps position 5 still
    // has one after it, and position 6 is the last, where Next gives way to completing.
    EXPECT_TRUE(PermissionSetupWizard::showsNext(5, 7));
    EXPECT_FALSE(PermissionSetupWizard::showsNext(6, 7));
}

} // namespace
} // namespace rezuror
