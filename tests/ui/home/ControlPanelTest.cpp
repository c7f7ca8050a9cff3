// The Home panel over the real controller and its settings document: what a fresh home
// shows, the figures and rows once dictations are stored, the presets' preview and apply
// written to the document, and the setup rows with their actions.
#include "ui/home/ControlPanel.h"

#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "dictation/DictationMenuController.h"
#include "onboarding/OnboardingPresetResolver.h"
#include "support/EventLoopWait.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"
#include "ui/home/HomeControllerFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Runs the Home panel as a live widget over a controller and a settings store, and reads the
// outcome back from visible labels, buttons, recorded callbacks and the stored settings. Data the
// panel should find at its start is stored before makePanel, which builds the controller first and
// the panel on top of it. After that a test acts by clicking or by changing a setting, and then
// lets the event loop run or waits for the text to appear. The two vectors record which settings
// section or tab the panel asked for, in place of a main window.
class ControlPanelTest : public test::HomeControllerFixture {
protected:
    // Builds and shows the panel; the returned reference is valid for as long as view holds it. An
    // empty shortcutProblem means that no complaint about the shortcut is supplied.
    ControlPanel& makePanel(ControlPanel::ShortcutProblem shortcutProblem = {})
    {
        // The base fixture leaves the controller unmade, so a test can store settings first. It
        // has to exist before the next statement, which dereferences it.
        makeController();
        auto* panel = new ControlPanel(
            *controller, defaults, [this](SettingsSection section) { sections.push_back(section); },
            [this](ContentTab tab) { tabs.push_back(tab); }, std::move(shortcutProblem));
        // From here view owns the panel, and the fixture's lookups of texts and buttons work
        // through view.
        view.reset(panel);
        view->resize(900, 1400);
        view->show();
        QApplication::processEvents();
        return *panel;
    }
    // The cast holds only after makePanel, since view is empty before that and no other kind of
    // widget is put into it here.
    ControlPanel& panel() const { return static_cast<ControlPanel&>(*view); }
    // Matches a whole label text, not a part of one, so "1 day" is not found in "1 days".
    bool shows(const QString& text) const { return shownTexts().contains(text); }
    // Finds the preset box by the name a screen reader gets and returns null when there is none.
    // Other combo boxes may exist, so the type alone would not be enough.
    QComboBox* picker() const
    {
        for (QComboBox* box : view->findChildren<QComboBox*>())
            if (box->accessibleName() == QStringLiteral("Use-case preset"))
                return box;
        return nullptr;
    }

    // Writes through a store of its own over the same settings, so the panel meets the entries as
    // saved data and not as objects handed to it.
    void storeClipboardHistory(const QList<ClipboardHistoryEntry>& entries)
    {
        UserDefaultsClipboardHistoryStore(defaults).saveClipboardHistoryEntries(entries);
    }

    // Requests in the order they came, so a test can check both the target and that it was asked
    // for just once.
    std::vector<SettingsSection> sections;
    std::vector<ContentTab> tabs;
};

TEST_F(ControlPanelTest, AFreshHomeInvitesTheFirstDictation)
{
    makePanel();
    EXPECT_TRUE(shows(QStringLiteral("Say something to get started")))
        << shownTexts().join('\n').toStdString();
    // The shortcut is taken from the controller, so the sentence is checked against the hotkey in
    // force and not against a fixed default.
    EXPECT_TRUE(shows(QStringLiteral("Press ") + controller->hotkey().displayString() +
                      QStringLiteral(" anywhere and just talk \u2014 your words, time saved, "
                                     "and streak show up here.")));
    EXPECT_TRUE(shows(QStringLiteral("No saved dictations yet")));
    EXPECT_TRUE(shows(QStringLiteral("--:--")));
    EXPECT_TRUE(shows(ControlPanel::recordingModeLabel(controller->recordingMode())));
    // The figures and the invitation exclude each other: with no dictations the heading of the
    // figures must be absent.
    EXPECT_FALSE(shows(QStringLiteral("words today")));
    EXPECT_EQ(button(QStringLiteral("View all dictations in Clipboard")), nullptr);
    const auto* date = view->findChild<QLabel*>(QStringLiteral("home.dateLine"));
    ASSERT_NE(date, nullptr);
    // Zero takes the plural. Only the ending is compared because the date in front changes from
    // day to day.
    EXPECT_TRUE(date->text().endsWith(QStringLiteral(" \u00B7 0 dictations so far today")))
        << date->text().toStdString();
    const auto* greeting = view->findChild<QLabel*>(QStringLiteral("home.greeting"));
    ASSERT_NE(greeting, nullptr);
    // The name after the comma belongs to the account that runs the test, so the comparison ends
    // before it.
    EXPECT_TRUE(greeting->text().startsWith(
        ControlPanel::timeOfDayGreeting(QDateTime::currentDateTime()) + QStringLiteral(", ")));
}

TEST_F(ControlPanelTest, AShortcutThatCannotWorkIsSaidUnderTheGreeting)
{
    const QString problem = QStringLiteral("The shortcut Ctrl+Shift+Space is taken.");
    // The panel gets a function, not a text, and shows the sentence when the function returns one.
    makePanel([problem] { return std::optional<QString>(problem); });
    EXPECT_TRUE(shows(problem)) << shownTexts().join('\n').toStdString();
}

TEST_F(ControlPanelTest, StoredDictationsShowTheirFiguresAndTheThreeNewestRows)
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<ClipboardHistoryEntry> entries;
    // Five entries of four words each, newest first and one second apart, so the number in the
    // text is also the rank by age.
    for (int i = 0; i < 5; ++i)
        entries.append({QUuid::createUuid(), QStringLiteral("entry number %1 here").arg(i),
                        DictationProcessingMode::offline, now.addSecs(-i), false});
    storeClipboardHistory(entries);
    makePanel();

    EXPECT_TRUE(shows(QStringLiteral("words today"))) << shownTexts().join('\n').toStdString();
    EXPECT_FALSE(shows(QStringLiteral("Say something to get started")));
    // The privacy choice is off by default: the texts stay hidden, their words still count.
    EXPECT_EQ(shownTexts().count(QStringLiteral("Dictation preview hidden")), 3);
    // Three rows of four words. The total below counts all five entries, 5 x 4 = 20, and 20 words
    // are under the 40 of a full minute, which gives "<1m".
    EXPECT_EQ(shownTexts().count(QStringLiteral("4w")), 3);
    EXPECT_TRUE(shows(QStringLiteral("20")));     // words today
    EXPECT_TRUE(shows(QStringLiteral("<1m")));    // time saved
    EXPECT_TRUE(shows(QStringLiteral("1 day")));  // streak
    EXPECT_FALSE(shows(QStringLiteral("1 days")));

    // Shown once the choice is made, at once.
    defaults.setBool(ControlPanel::showClipboardPreviewsKey, true);
    // The panel learns of the changed setting through the event loop, so the text is waited for
    // and not expected at once.
    ASSERT_TRUE(test::waitUntil([&] { return shows(QStringLiteral("entry number 0 here")); }, 5s));
    EXPECT_TRUE(shows(QStringLiteral("entry number 2 here")));
    // Entry 3 is the fourth newest, one beyond the rows shown, and must stay out even when
    // previews are on.
    EXPECT_FALSE(shows(QStringLiteral("entry number 3 here")));

    QAbstractButton* viewAll = button(QStringLiteral("View all dictations in Clipboard"));
    ASSERT_NE(viewAll, nullptr);
    // The button is found by its accessible name, and its visible text only has to begin with the
    // count, so something may follow it.
    EXPECT_TRUE(viewAll->text().startsWith(QStringLiteral("View all 5")));
    viewAll->click();
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs.front(), ContentTab::clipboard);
}

// A screen reader on this desktop reads a combo box's current entry as its name and learns
// what the box is for from its label: the preset picker's visible title labels it, and its
// own name is the panel's only one of that name.
TEST_F(ControlPanelTest, ThePresetPickerIsLabelledByItsVisibleTitle)
{
    makePanel();
    QComboBox* box = picker();
    ASSERT_NE(box, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(accessible, nullptr);
    QStringList labels;
    // Asks for the objects that label the box, the same relation a screen reader follows.
    for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
        labels << label->text(QAccessible::Name);
        EXPECT_TRUE(label->object()->isWidgetType() &&
                    static_cast<QWidget*>(label->object())->isVisible())
            << "the title is not shown";
    }
    // Comparing the whole list also rules out a second label, which would have the box announced
    // twice.
    EXPECT_EQ(labels, QStringList{QStringLiteral("Preset")});
    int named = 0;
    // Counts the widgets that carry the box's name, the box itself included, so exactly 1 means no
    // other control shares it.
    for (const QWidget* widget : view->findChildren<QWidget*>())
        named += widget->accessibleName() == box->accessibleName() ? 1 : 0;
    EXPECT_EQ(named, 1);
}

TEST_F(ControlPanelTest, APreviewedPresetIsAppliedToTheSettingsDocument)
{
    // Starting from toggle makes the later check telling: the pushToHold read at the end can then
    // come only from the applied preset.
    UserDefaultsRecordingModeSettingsStore(defaults).saveRecordingMode(
        DictationRecordingMode::toggle);
    makePanel();
    ASSERT_EQ(panel().selectedOnboardingPresetID(), OnboardingPresetID::shortDictation);
    // Apply is not offered until a preview has been made, so a user sees the changes before they
    // can be written.
    EXPECT_EQ(button(QStringLiteral("Apply preset")), nullptr);

    ASSERT_NE(button(QStringLiteral("Preview")), nullptr);
    button(QStringLiteral("Preview"))->click();
    ASSERT_TRUE(panel().onboardingPresetPreview().has_value());
    // Used only up to the click on Apply, as the panel holds a renewed preview after it.
    const auto& preview = *panel().onboardingPresetPreview();
    EXPECT_TRUE(shows(QStringLiteral("Unchanged by this preset: ") +
                      QString::number(preview.untouchedSettingIDs.size()) +
                      QStringLiteral(" settings")));
    ASSERT_FALSE(preview.visiblePreviewItems.empty());
    EXPECT_TRUE(shows(preview.visiblePreviewItems.front().label));
    for (const OnboardingPresetGate& gate : preview.blockingRequirements)
        EXPECT_TRUE(shows(gate.displayDescription()));

    ASSERT_NE(button(QStringLiteral("Apply preset")), nullptr);
    button(QStringLiteral("Apply preset"))->click();
    ASSERT_TRUE(panel().onboardingPresetApplyResult().has_value());
    // The test rules out one outcome, a stale preview, and leaves the others open; the text shown
    // must match whichever result came back.
    const auto status = panel().onboardingPresetApplyResult()->aggregateStatus;
    EXPECT_NE(status, OnboardingPresetApplyStatus::stalePreview);
    EXPECT_TRUE(shows(ControlPanel::presetResultText(*panel().onboardingPresetApplyResult())));
    // Written through the controller into the document.
    EXPECT_EQ(UserDefaultsRecordingModeSettingsStore(defaults).loadRecordingMode(),
              DictationRecordingMode::pushToHold);
    // The preview now reads the settings as they are after the apply.
    EXPECT_EQ(panel().onboardingPresetPreview()->snapshotVersion,
              OnboardingPresetResolver::snapshotVersion(
                  controller->currentOnboardingPresetSettingsSnapshot()));
}

TEST_F(ControlPanelTest, APreviewMadeBeforeAChangeElsewhereIsStaleAndWritesNothing)
{
    makePanel();
    // The preview remembers the version of the settings it was made from, and that is what the
    // later apply is checked against.
    button(QStringLiteral("Preview"))->click();
    // Another pane changes a setting the preset writes.
    controller->setRecordingMode(DictationRecordingMode::toggle);
    button(QStringLiteral("Apply preset"))->click();
    ASSERT_TRUE(panel().onboardingPresetApplyResult().has_value());
    EXPECT_EQ(panel().onboardingPresetApplyResult()->aggregateStatus,
              OnboardingPresetApplyStatus::stalePreview);
    EXPECT_TRUE(shows(QStringLiteral("Settings changed; review this preset again before applying.")));
    // The same preset writes pushToHold in the test above. Finding toggle here shows that the
    // refused apply left the other pane's choice alone.
    EXPECT_EQ(UserDefaultsRecordingModeSettingsStore(defaults).loadRecordingMode(),
              DictationRecordingMode::toggle);
}

TEST_F(ControlPanelTest, AnotherPresetHidesThePreviewAndTheFirstShowsItAgain)
{
    makePanel();
    button(QStringLiteral("Preview"))->click();
    button(QStringLiteral("Apply preset"))->click();
    // The text is kept now because it is looked for again after the selection has moved on.
    const QString result =
        ControlPanel::presetResultText(*panel().onboardingPresetApplyResult());
    picker()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(panel().selectedOnboardingPresetID(), OnboardingPresetID::meetings);
    // The preview belongs to the first preset, so Apply disappears while another is selected;
    // otherwise it would write a preset other than the one named in the picker.
    EXPECT_EQ(button(QStringLiteral("Apply preset")), nullptr);
    // The result of the last apply stays readable through a change of selection.
    EXPECT_TRUE(shows(result));
    EXPECT_TRUE(shows(OnboardingPreset::preset(OnboardingPresetID::meetings).summary));
    // Going back brings the earlier preview up again without another press on Preview.
    picker()->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_NE(button(QStringLiteral("Apply preset")), nullptr);
    // A new preview starts a new round, so the old result has to go.
    button(QStringLiteral("Preview"))->click();
    EXPECT_FALSE(shows(result));
}

TEST_F(ControlPanelTest, TheSetupCheckListsWhatNeedsTheUserWithItsActions)
{
    // A fresh home has no model: the local-model step is blocked.
    makePanel();
    // The permission statuses arrive a moment after the start.
    ASSERT_TRUE(
        test::waitUntil([&] { return shows(controller->setupCenterPresentation().summary); }, 10s))
        << shownTexts().join('\n').toStdString();
    const SetupCenterPresentation presentation = controller->setupCenterPresentation();
    const auto listed = ControlPanel::readyCheckSteps(presentation);
    // An empty list would let the loop below pass without checking a single step.
    ASSERT_FALSE(listed.empty());
    EXPECT_FALSE(shows(QStringLiteral("You're all set")));
    for (const SetupCenterStepPresentation& step : listed) {
        EXPECT_TRUE(shows(step.title)) << step.title.toStdString();
        EXPECT_TRUE(shows(step.statusLabel)) << step.statusLabel.toStdString();
        // Row names are a fixed prefix plus the raw value of the step id, the same rule by which
        // localModel is looked up further down.
        const auto* row =
            view->findChild<QWidget*>(QStringLiteral("home.setupRow.") + toRawValue(step.id));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->accessibleName(), step.accessibilityLabel);
        // A button is expected only when the step has both a title and an action; a title alone
        // gives nothing to press.
        if (step.primaryActionTitle && step.primaryAction) {
            EXPECT_NE(button(*step.primaryActionTitle), nullptr)
                << step.primaryActionTitle->toStdString();
        }
    }
    ASSERT_NE(view->findChild<QWidget*>(QStringLiteral("home.setupRow.localModel")), nullptr);
    EXPECT_TRUE(shows(QStringLiteral("Download needed")));

    // "Open Models" brings up the model settings through the controller's opener.
    ASSERT_NE(button(QStringLiteral("Open Models")), nullptr);
    // The opener may have been used before this point, so the difference is compared and not the
    // total.
    const int openedBefore = opener.opened;
    button(QStringLiteral("Open Models"))->click();
    EXPECT_EQ(opener.opened, openedBefore + 1);
    // One press has two effects: the settings are opened once, and the panel asks for the model
    // section exactly once.
    EXPECT_EQ(sections, std::vector<SettingsSection>{SettingsSection::model});

    ASSERT_NE(button(QStringLiteral("Re-run")), nullptr);
    button(QStringLiteral("Re-run"))->click();
    QApplication::processEvents();
    // Running the check again must not leave a microphone test going, and the button has to be
    // there for another run.
    EXPECT_FALSE(controller->isMicrophoneLevelTestActive());
    EXPECT_NE(button(QStringLiteral("Re-run")), nullptr);
}

// A screen reader presses a button by an animated click: it shows down and clicks a tenth of
// a second later. Home makes a section anew when what it shows changes; a change that came
// in that tenth (here the choice to show the dictations' texts) deleted the pressed button
// with its click, and the press did nothing.
TEST_F(ControlPanelTest, AScreenReadersPressStillActsWhenTheSectionIsMadeAgainAtOnce)
{
    // One entry is enough to make the section with its button appear, and its short text later
    // shows that the section was made again.
    storeClipboardHistory({{QUuid::createUuid(), QStringLiteral("one entry"),
                            DictationProcessingMode::offline, QDateTime::currentDateTime(),
                            false}});
    makePanel();
    QAbstractButton* viewAll = button(QStringLiteral("View all dictations in Clipboard"));
    ASSERT_NE(viewAll, nullptr);
    QAccessibleInterface* pressed = QAccessible::queryAccessibleInterface(viewAll);
    ASSERT_NE(pressed, nullptr);
    ASSERT_NE(pressed->actionInterface(), nullptr);
    // This returns while the button is still held down; the click itself follows from a timer.
    // What happens next therefore falls between the press and its click.
    pressed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

    // Changes what the section shows before the click has come. From here on viewAll and its
    // accessible interface are not used, as the button may be deleted along with the old section.
    defaults.setBool(ControlPanel::showClipboardPreviewsKey, true);
    ASSERT_TRUE(test::waitUntil([&] { return shows(QStringLiteral("one entry")); }, 5s))
        << "the section was not made again";
    EXPECT_TRUE(test::waitUntil([&] { return !tabs.empty(); }, 5s)) << "the press did nothing";
    // Exactly one request: the press must be neither lost nor delivered a second time by the new
    // button.
    EXPECT_EQ(tabs, std::vector<ContentTab>{ContentTab::clipboard});
}

} // namespace
} // namespace rezuror
