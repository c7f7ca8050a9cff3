#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror {

// A known command-line agent found installed, with how it is run.
struct CLIAgentDetectedAgent {
    QString id;
    QString displayName;
    QString executablePath; // absolute
    QStringList defaultArguments;
    QString promptFlag;               // precedes the prompt when it travels as an argument
    std::optional<QString> modelFlag; // absent: the agent takes no model override

    // The default arguments, then the model flag and the trimmed override when the agent
    // has a flag and the override is not blank.
    QStringList argumentsWithModelOverride(const QString& modelOverride) const
    {
        const QString trimmed = modelOverride.trimmed();
        if (!modelFlag || trimmed.isEmpty()) {
            return defaultArguments;
        }
        return defaultArguments + QStringList{*modelFlag, trimmed};
    }

    friend bool operator==(const CLIAgentDetectedAgent&, const CLIAgentDetectedAgent&) = default;
};

} // namespace rezuror
