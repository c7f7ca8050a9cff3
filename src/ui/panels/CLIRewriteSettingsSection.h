#pragma once

#include "refinement/CLIAgentDetectedAgent.h"
#include "refinement/CLIAgentSettings.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class CLIAgentDetecting;
class CLIAgentProbeTesting;
class CLIAgentSettingsStoring;

// Which engine rewrites notes: none, one of the known agent tools, or a custom command; the
// model passed to a known agent, the custom command and its arguments, and a test run of the
// chosen engine. Every change is saved at once. Detection and the test run happen off the
// GUI thread (both may start child processes, a login shell among them) and report back.
class CLIRewriteSettingsSection : public QWidget {
    Q_OBJECT
public:
    struct KnownAgentOption {
        QString id;
        QString displayName;
    };
    static const std::vector<KnownAgentOption>& knownAgentOptions();

    struct Idle {};
    struct Testing {};
    struct Success {
        QString text;
    };
    struct Failure {
        QString text;
    };
    using CLIAgentTestStatus = std::variant<Idle, Testing, Success, Failure>;

    struct EngineRow {
        QString id;
        QString title;
        QString detail;
        bool isAvailable = false;
        friend bool operator==(const EngineRow&, const EngineRow&) = default;
    };
    // "none", the known agents in table order, "custom".
    static std::vector<EngineRow> engineRows(const CLIAgentSettings& settings,
                                             const std::vector<CLIAgentDetectedAgent>& detected);
    static bool isCustomCommandPathConfigured(const CLIAgentSettings& settings);
    static bool canTestSelectedAgent(const CLIAgentSettings& settings,
                                     const std::vector<CLIAgentDetectedAgent>& detected,
                                     const CLIAgentTestStatus& status);
    // An unknown stored engine id reads as "none" (nothing is written).
    static CLIAgentSettings recognised(CLIAgentSettings settings);

    CLIRewriteSettingsSection(CLIAgentSettingsStoring& store,
                              std::shared_ptr<const CLIAgentDetecting> detector,
                              std::shared_ptr<const CLIAgentProbeTesting> tester,
                              QWidget* parent = nullptr);

    const CLIAgentSettings& cliAgentSettings() const { return settings_; }
    const std::vector<CLIAgentDetectedAgent>& detectedCLIAgents() const { return detected_; }
    const CLIAgentTestStatus& cliAgentTestStatus() const { return status_; }

    void selectRewriteEngine(const QString& id);
    void runCLIAgentProbe();

signals:
    // After each detection and each ended test, for whoever waits on them.
    void detectionFinished();
    void testFinished();

private:
    void detectAgents();
    void edit(QString CLIAgentSettings::*field, const QString& text);
    void refresh();

    CLIAgentSettingsStoring& store_;
    std::shared_ptr<const CLIAgentDetecting> detector_;
    std::shared_ptr<const CLIAgentProbeTesting> tester_;
    CLIAgentSettings settings_;
    std::vector<CLIAgentDetectedAgent> detected_;
    CLIAgentTestStatus status_ = Idle{};

    QVBoxLayout* rows_ = nullptr;
    QWidget* modelField_ = nullptr;
    QLineEdit* modelOverride_ = nullptr;
    QWidget* customCard_ = nullptr;
    QLineEdit* customPath_ = nullptr;
    QLineEdit* customArguments_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QProgressBar* testing_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};

} // namespace rezuror
