#pragma once

#include <QString>

namespace rezuror {

// Why a probe did not start. `description` is the sentence the settings show.
struct CLIAgentProbeTesterError {
    enum class Kind { noAgentSelected, customCommandPathMissing, selectedAgentUnavailable };

    Kind kind = Kind::noAgentSelected;
    QString id; // selectedAgentUnavailable only

    static CLIAgentProbeTesterError noAgentSelected() { return {Kind::noAgentSelected, {}}; }
    static CLIAgentProbeTesterError customCommandPathMissing()
    {
        return {Kind::customCommandPathMissing, {}};
    }
    static CLIAgentProbeTesterError selectedAgentUnavailable(QString id)
    {
        return {Kind::selectedAgentUnavailable, std::move(id)};
    }

    QString description() const
    {
        switch (kind) {
        case Kind::noAgentSelected:
            return QStringLiteral("Select a CLI rewrite engine before testing.");
        case Kind::customCommandPathMissing:
            return QStringLiteral("Enter a custom command path before testing.");
        case Kind::selectedAgentUnavailable:
            // Adapted from the Mac wording: the agent is missing from this computer.
            return QStringLiteral("Selected CLI agent '") + id +
                   QStringLiteral("' is not available on this computer.");
        }
        return {};
    }

    friend bool operator==(const CLIAgentProbeTesterError&,
                           const CLIAgentProbeTesterError&) = default;
};

} // namespace rezuror
