#pragma once

#include "refinement/CLIAgentDetecting.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace rezuror {

// Finds which of the known agent command-line tools are installed and where: first in fixed
// folders (the user's local bin folder, the Homebrew and /usr/local folders, nvm and fnm node
// versions), then on the search path, and only then through the user's login shell. The
// login-shell lookup reads /dev/null, may take at most `loginShellTimeout` and is stopped
// after that, so a profile that waits for input or hangs only costs that time; detection
// blocks its caller, which must therefore not be the GUI thread.
class CLIAgentDetector final : public CLIAgentDetecting {
public:
    struct KnownAgent {
        QString id;
        QString displayName;
        QStringList commandNames;
        QStringList defaultArguments;
        QString promptFlag;
        QStringList preferredAbsolutePaths;
        std::optional<QString> modelFlag;

        friend bool operator==(const KnownAgent&, const KnownAgent&) = default;
    };

    // The fixed folders for a home folder, in search order. Missing or unreadable version
    // folders contribute nothing.
    static QStringList commonSearchDirectories(const QString& homeDirectory);
    // claude, gemini and codex, with preferred paths in the given folders.
    static std::vector<KnownAgent> defaultKnownAgents(const QStringList& searchDirectories);

    // `environment` supplies PATH and SHELL and is the base of the login shell's own
    // environment. The fixed folders are listed once, here.
    explicit CLIAgentDetector(
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
        std::optional<QString> homeDirectory = std::nullopt);
    CLIAgentDetector(QProcessEnvironment environment, std::vector<KnownAgent> knownAgents);

    std::vector<CLIAgentDetectedAgent> detectAvailableAgents() const override;

    std::optional<QString> resolveExecutablePath(const KnownAgent& agent) const;
    std::optional<QString> resolveViaLoginShell(const QString& commandName) const;

    const std::vector<KnownAgent>& knownAgents() const { return knownAgents_; }

    std::chrono::milliseconds loginShellTimeout{std::chrono::seconds(5)};

private:
    QProcessEnvironment environment_;
    std::vector<KnownAgent> knownAgents_;
};

} // namespace rezuror
