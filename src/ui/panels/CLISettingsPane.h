#pragma once

#include "refinement/CLIAppRule.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QPlainTextEdit;
class QVBoxLayout;

namespace rezuror {

class CLIAgentDetecting;
class CLIAgentProbeTesting;
class CLIAgentSettingsStoring;
class CLIAppRuleStoring;
class CLIRewriteSettingsSection;
class DictationMenuController;

namespace platform {
class UserDefaults;
}

// The command-line agent pane: the rewrite engine, the master switch of notes rewriting,
// the per-application rules with their application picker and instruction editor, the
// default instruction and the meeting-summary switch and instruction. It keeps no settings
// of its own: every change goes at once to the agent settings and rule stores, and each
// showing loads them afresh.
class CLISettingsPane : public QWidget {
    Q_OBJECT
public:
    // The stores are over `standardDefaults`; the detector and probe tester are the
    // program's unless given.
    CLISettingsPane(DictationMenuController& menuController,
                    platform::UserDefaults& standardDefaults,
                    std::shared_ptr<const CLIAgentDetecting> detector = nullptr,
                    std::shared_ptr<const CLIAgentProbeTesting> tester = nullptr,
                    QWidget* parent = nullptr);
    ~CLISettingsPane() override;

    const std::vector<CLIAppRule>& rules() const { return rules_; }
    CLIRewriteSettingsSection* rewriteSection() const { return rewriteSection_; }

    // The sheets' handlers.
    void addRule(const CLIAppRule& rule);
    void saveEditedRule(const CLIAppRule& rule);

private:
    void loadAll();
    void refresh();
    void refreshRules();
    void presentAppPicker();
    void presentRuleEditor(const CLIAppRule& rule);
    void confirmDelete(const QUuid& id);
    void setRuleEnabled(const QUuid& id, bool enabled);

    DictationMenuController& menuController_;
    std::unique_ptr<CLIAgentSettingsStoring> agentSettingsStore_;
    std::unique_ptr<CLIAppRuleStoring> ruleStore_;
    std::vector<CLIAppRule> rules_;

    CLIRewriteSettingsSection* rewriteSection_ = nullptr;
    QCheckBox* masterToggle_ = nullptr;
    QWidget* masterDependent_ = nullptr;
    QVBoxLayout* ruleRows_ = nullptr;
    QPlainTextEdit* defaultInstruction_ = nullptr;
    QCheckBox* meetingSummary_ = nullptr;
    QWidget* meetingSummaryEditor_ = nullptr;
    QPlainTextEdit* meetingSummaryInstruction_ = nullptr;
};

} // namespace rezuror
