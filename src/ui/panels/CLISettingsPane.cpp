/*
 * Puts together the settings page for rewriting: the engine section, a master switch and, below
 * it, the rules per application, a default instruction and the meeting summary. rules_ is the
 * working copy of the rule list; adding, editing, toggling or deleting a rule changes it and then
 * writes the whole list to ruleStore_. Rules are looked up by id, because the dialogs that edit or
 * delete them open without blocking and answer later. In the constructor the signals are connected
 * before loadAll(), so loading runs through the same handlers as a user's change.
 */
#include "ui/panels/CLISettingsPane.h"

#include "dictation/DictationMenuController.h"
#include "platform/workspace/RunningApplication.h"
#include "refinement/CLIAgentDetector.h"
#include "refinement/CLIAgentProbeTester.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/panels/AppPickerSheet.h"
#include "ui/panels/CLIRewriteSettingsSection.h"
#include "ui/panels/PanelParts.h"
#include "ui/panels/RuleEditSheet.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

namespace {

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(Palette::stroke())));
    return line;
}

// A multi-line editor at least 100 points high on the standard card.
QPlainTextEdit* instructionEditor(const QString& accessibleName)
{
    auto* editor = new QPlainTextEdit;
    editor->setAccessibleName(accessibleName);
    editor->setMinimumHeight(100);
    // Tab moves on to the next control instead of inserting a tab character, so the keyboard can
    // leave the editor.
    editor->setTabChangesFocus(true);
    editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 0.8px solid %2; "
                                         "border-radius: 12px; padding: 6px; }")
                              .arg(rgba(Palette::surface()), rgba(Palette::stroke())));
    return editor;
}

} // namespace

CLISettingsPane::CLISettingsPane(DictationMenuController& menuController,
                                 platform::UserDefaults& standardDefaults,
                                 std::shared_ptr<const CLIAgentDetecting> detector,
                                 std::shared_ptr<const CLIAgentProbeTesting> tester,
                                 QWidget* parent)
    : QWidget(parent), menuController_(menuController),
      agentSettingsStore_(std::make_unique<UserDefaultsCLIAgentSettingsStore>(standardDefaults)),
      ruleStore_(std::make_unique<UserDefaultsCLIAppRuleStore>(standardDefaults))
{
    setObjectName(QStringLiteral("CLISettingsPane"));
    // A caller may pass null for the detector or the tester and gets the real one; the default
    // tester is built with the timeout meant for tests from the settings.
    if (!detector)
        detector = std::make_shared<CLIAgentDetector>();
    if (!tester)
        tester = std::make_shared<CLIAgentProbeTester>(CLIAgentProbeTester::settingsTestTimeout);
    QBoxLayout* column = panels::scrollPage(this, QMargins(0, 0, 0, 0), 16);

    // The section loads from this store in its constructor and keeps a reference for later saves,
    // so the store is created in the initialiser list, before the section.
    rewriteSection_ =
        new CLIRewriteSettingsSection(*agentSettingsStore_, std::move(detector), std::move(tester));
    column->addWidget(rewriteSection_);
    column->addWidget(divider());
    masterToggle_ = new QCheckBox(QStringLiteral("CLI Rewrite"));
    column->addWidget(masterToggle_);

    // Holds everything that depends on the master switch, so one call in refresh() hides or shows
    // it all. The engine section stays outside and remains visible when the switch is off.
    masterDependent_ = new QWidget;
    auto* dependent = new QVBoxLayout(masterDependent_);
    dependent->setContentsMargins(0, 0, 0, 0);
    dependent->setSpacing(16);
    dependent->addWidget(divider());
    auto* rulesSection = new QVBoxLayout;
    rulesSection->setSpacing(12);
    auto* rulesTitle = new QLabel(QStringLiteral("App Rules"));
    rulesTitle->setStyleSheet(
        ZanCalmType::scaled(QStringLiteral("font-size: 12px; font-weight: 600;")));
    rulesSection->addWidget(rulesTitle);
    ruleRows_ = new QVBoxLayout;
    ruleRows_->setSpacing(12);
    rulesSection->addLayout(ruleRows_);
    auto* addRow = new QHBoxLayout;
    addRow->addStretch(1);
    auto* addRule = new QPushButton(QStringLiteral("Add Rule"));
    addRule->setAutoDefault(false);
    addRow->addWidget(addRule);
    rulesSection->addLayout(addRow);
    dependent->addLayout(rulesSection);
    connect(addRule, &QPushButton::clicked, this, &CLISettingsPane::presentAppPicker);

    dependent->addWidget(divider());
    auto* defaultSection = new QVBoxLayout;
    defaultSection->setSpacing(6);
    defaultSection->addWidget(panels::sectionLabel(QStringLiteral("Default Instruction")));
    defaultInstruction_ = instructionEditor(QStringLiteral("Default Instruction"));
    defaultSection->addWidget(defaultInstruction_);
    dependent->addLayout(defaultSection);

    dependent->addWidget(divider());
    auto* meetingSection = new QVBoxLayout;
    meetingSection->setSpacing(6);
    meetingSummary_ = new QCheckBox(QStringLiteral("Meeting Summary"));
    meetingSection->addWidget(meetingSummary_);
    meetingSummaryInstruction_ = instructionEditor(QStringLiteral("Meeting Summary Instruction"));
    // Both members point to the same widget: this one is used for showing and hiding it, the other
    // for its text.
    meetingSummaryEditor_ = meetingSummaryInstruction_;
    meetingSection->addWidget(meetingSummaryInstruction_);
    dependent->addLayout(meetingSection);
    column->addWidget(masterDependent_);

    // The controls start at the pane's initial values; what the stores hold is then loaded
    // into them, and every loaded value that differs is saved back, as any change is.
    masterToggle_->setChecked(true);
    // Set before the signals are connected, so these initial values are not written to the store.
    meetingSummary_->setChecked(true);
    // A check box reports a change and not a call: loading a stored false over the initial true
    // runs this handler, which saves false again, while loading a stored true does nothing.
    connect(masterToggle_, &QCheckBox::toggled, this, [this](bool enabled) {
        ruleStore_->saveMasterToggle(enabled);
        refresh();
    });
    connect(meetingSummary_, &QCheckBox::toggled, this, [this](bool enabled) {
        ruleStore_->saveMeetingSummaryEnabled(enabled);
        refresh();
    });
    // Runs on each change of the text, so there is no separate save step and nothing is pending
    // when the pane closes.
    connect(defaultInstruction_, &QPlainTextEdit::textChanged, this,
            [this] { ruleStore_->saveDefaultInstruction(defaultInstruction_->toPlainText()); });
    connect(meetingSummaryInstruction_, &QPlainTextEdit::textChanged, this, [this] {
        ruleStore_->saveMeetingSummaryInstruction(meetingSummaryInstruction_->toPlainText());
    });
    loadAll();
    // Still needed after loadAll(): if neither check box changed, no handler has called refresh(),
    // and if the master switch did, it ran before rules_ was loaded.
    refresh();
}

// Defined here, where the store classes are complete types, as destroying an owning pointer to
// them requires.
CLISettingsPane::~CLISettingsPane() = default;

void CLISettingsPane::loadAll()
{
    masterToggle_->setChecked(ruleStore_->loadMasterToggle());
    rules_ = ruleStore_->loadRules();
    const QString defaultInstruction = ruleStore_->loadDefaultInstruction();
    // setPlainText() reports a change, which would save the text again, and it clears the undo
    // history; text that is already equal is therefore left alone.
    if (defaultInstruction != defaultInstruction_->toPlainText())
        defaultInstruction_->setPlainText(defaultInstruction);
    meetingSummary_->setChecked(ruleStore_->loadMeetingSummaryEnabled());
    const QString meetingInstruction = ruleStore_->loadMeetingSummaryInstruction();
    if (meetingInstruction != meetingSummaryInstruction_->toPlainText())
        meetingSummaryInstruction_->setPlainText(meetingInstruction);
}

void CLISettingsPane::refresh()
{
    // Switched off, the sections below go away and keep their values.
    masterDependent_->setVisible(masterToggle_->isChecked());
    // Inside a hidden parent this just records the wish: the editor appears once the master switch
    // shows the area again.
    meetingSummaryEditor_->setVisible(meetingSummary_->isChecked());
    refreshRules();
}

void CLISettingsPane::refreshRules()
{
    // The rows are rebuilt from rules_ and hold no state of their own, so a change to the list has
    // to reach rules_ before this call.
    retireLayoutItems(ruleRows_);
    for (const CLIAppRule& rule : rules_) {
        QBoxLayout* content = nullptr;
        QWidget* row = panels::card(content, 10);
        row->setObjectName(QStringLiteral("cliAppRuleRow"));
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        content->addLayout(line);
        auto* enabled = new QCheckBox;
        // Set before the connection below, so drawing a row does not count as the user switching
        // the rule.
        enabled->setChecked(rule.isEnabled);
        enabled->setAccessibleName(rule.appDisplayName + QStringLiteral(" rule enabled"));
        // The handlers keep the id and not a position or a reference, as both can go stale when
        // rules_ grows or shrinks.
        const QUuid id = rule.id;
        connect(enabled, &QCheckBox::toggled, this,
                [this, id](bool on) { setRuleEnabled(id, on); });
        line->addWidget(enabled, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(rule.appDisplayName);
        name->setAccessibleName(rule.appDisplayName);
        name->setStyleSheet(QStringLiteral("font-weight: 500;"));
        texts->addWidget(name);
        // The placeholder is for display; the rule's own instruction stays empty.
        const QString instruction =
            rule.instruction.isEmpty() ? QStringLiteral("No instruction set") : rule.instruction;
        QLabel* detail = panels::secondaryText(instruction);
        detail->setAccessibleName(instruction);
        // Two lines of text and two pixels more: a line spacing of 14 gives 30. The accessible
        // name above still carries the whole instruction.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
        texts->addWidget(detail);
        line->addLayout(texts, 1);
        QToolButton* edit = panels::iconButton(ZanIconName::pencil, 10, QStringLiteral("pencil"),
                                               QStringLiteral("Edit ") + rule.appDisplayName +
                                                   QStringLiteral(" rule"));
        connect(edit, &QToolButton::clicked, this, [this, rule] { presentRuleEditor(rule); });
        line->addWidget(edit, 0, Qt::AlignTop);
        QToolButton* remove = panels::iconButton(ZanIconName::trash, 10, QStringLiteral("trash"),
                                                 QStringLiteral("Delete ") + rule.appDisplayName +
                                                     QStringLiteral(" rule"));
        remove->setStyleSheet(QStringLiteral("color: #d7261e;"));
        connect(remove, &QToolButton::clicked, this, [this, id] { confirmDelete(id); });
        line->addWidget(remove, 0, Qt::AlignTop);
        ruleRows_->addWidget(row);
    }
}

void CLISettingsPane::presentAppPicker()
{
    QSet<QString> existing;
    // The picker leaves these applications out of its list, so that one with a rule is not offered
    // again.
    for (const CLIAppRule& rule : rules_)
        existing.insert(rule.appIdentifier);
    // The picker is a child of the pane, so it cannot outlive the pane that its callback captures.
    auto* picker = new AppPickerSheet(
        existing, [this](const CLIAppRule& rule) { addRule(rule); },
        menuController_.runningApplications(), this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once instead of waiting for an answer. The choice arrives through the callback,
    // and the picker deletes itself after closing.
    picker->open();
}

void CLISettingsPane::addRule(const CLIAppRule& rule)
{
    // The list is stored and redrawn first, since the editor reports back through
    // saveEditedRule(), which accepts a rule only if its id is already in rules_.
    rules_.push_back(rule);
    ruleStore_->saveRules(rules_);
    refreshRules();
    // Stored, enabled and without instruction before its editor opens.
    presentRuleEditor(rule);
}

void CLISettingsPane::presentRuleEditor(const CLIAppRule& rule)
{
    auto* editor = new RuleEditSheet(
        rule, [this](const CLIAppRule& edited) { saveEditedRule(edited); }, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

void CLISettingsPane::saveEditedRule(const CLIAppRule& rule)
{
    const auto found = std::find_if(rules_.begin(), rules_.end(),
                                    [&](const CLIAppRule& each) { return each.id == rule.id; });
    // A rule deleted while its editor was open is not brought back.
    if (found == rules_.end())
        return;
    *found = rule;
    // The edited rule took the place of the old one, so the order of the list is unchanged when it
    // is saved.
    ruleStore_->saveRules(rules_);
    refreshRules();
}

void CLISettingsPane::setRuleEnabled(const QUuid& id, bool enabled)
{
    const auto found = std::find_if(rules_.begin(), rules_.end(),
                                    [&](const CLIAppRule& each) { return each.id == id; });
    // An unknown id is ignored, and a state that is already set causes no write.
    if (found == rules_.end() || found->isEnabled == enabled)
        return;
    found->isEnabled = enabled;
    ruleStore_->saveRules(rules_);
}

void CLISettingsPane::confirmDelete(const QUuid& id)
{
    // This first lookup supplies the name for the question; if the rule has gone, no question is
    // asked.
    const auto found = std::find_if(rules_.begin(), rules_.end(),
                                    [&](const CLIAppRule& each) { return each.id == id; });
    if (found == rules_.end())
        return;
    auto* confirmation = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Rule?"),
                                         QStringLiteral("Remove the rule for ") +
                                             found->appDisplayName + QStringLiteral("?"),
                                         QMessageBox::NoButton, this);
    confirmation->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove =
        confirmation->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    confirmation->addButton(QMessageBox::Cancel);
    // The rule is found again by its id when the answer comes: the list may have changed.
    connect(confirmation, &QMessageBox::buttonClicked, this,
            [this, remove, id](QAbstractButton* pressed) {
                // The buttons are told apart by pointer, so Cancel, or Escape, which presses it,
                // leaves the rule in place.
                if (pressed != remove)
                    return;
                const auto at = std::find_if(rules_.begin(), rules_.end(),
                                             [&](const CLIAppRule& each) { return each.id == id; });
                if (at == rules_.end())
                    return;
                // The iterator comes from the fresh lookup above, with no change to the list in
                // between. Erasing ends its validity, so it is not used again; the shortened list
                // is then saved and drawn.
                rules_.erase(at);
                ruleStore_->saveRules(rules_);
                refreshRules();
            });
    confirmation->open();
}

} // namespace rezuror
