/*
 * Loads the agent settings from the user defaults into one value and writes them back, repairing
 * the same two fields on both paths: a blank agent selection becomes "none" and a time-out below
 * one second becomes 30. Each field falls back by itself, so one unusable value leaves the others
 * as stored. Command and arguments are each looked up under two keys, and a save fills the newer
 * one, which hides the older from then on.
 */
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

namespace {

const QString selectedIDKey = QStringLiteral("dictation.cli.agent.selected.id");
const QString timeoutKey = QStringLiteral("dictation.cli.agent.timeout.seconds");
const QString customCommandKey = QStringLiteral("dictation.cli.agent.custom.command");
const QString legacyCustomCommandKey = QStringLiteral("dictation.cli.agent.custom.path");
const QString customArgumentsKey = QStringLiteral("dictation.cli.agent.custom.args");
const QString legacyCustomArgumentsKey = QStringLiteral("dictation.cli.agent.custom.arguments");
const QString modelOverrideKey = QStringLiteral("dictation.cli.agent.model.override");
const QString transportKey = QStringLiteral("dictation.cli.agent.transport.preference");

constexpr qint64 defaultTimeoutSeconds = 30;

// Presence decides here, not content: an empty text found under the main key is returned as it is,
// so a command the user cleared does not come back from the legacy key.
QString textWithLegacy(const platform::UserDefaults& defaults, const QString& key,
                       const QString& legacyKey)
{
    if (const auto stored = defaults.stringValue(key)) {
        return *stored;
    }
    return defaults.stringValue(legacyKey).value_or(QString());
}

} // namespace

CLIAgentSettings UserDefaultsCLIAgentSettingsStore::loadCLIAgentSettings() const
{
    CLIAgentSettings settings;
    const QString selected = userDefaults_.stringValue(selectedIDKey).value_or(QString()).trimmed();
    settings.selectedAgentID = selected.isEmpty() ? QStringLiteral("none") : selected;
    // Only a number counts; a time-out stored as text reads as the default.
    std::optional<qint64> timeout = userDefaults_.integerValue(timeoutKey);
    // A time-out stored as a real number loses its fraction: 45.9 becomes 45, and 0.5 becomes 0,
    // which the range check below turns into 30.
    if (!timeout) {
        if (const auto real = userDefaults_.doubleValue(timeoutKey)) {
            timeout = static_cast<qint64>(*real);
        }
    }
    settings.timeoutSeconds = timeout && *timeout >= 1 ? *timeout : defaultTimeoutSeconds;
    settings.customCommandPath =
        textWithLegacy(userDefaults_, customCommandKey, legacyCustomCommandKey);
    settings.customArguments =
        textWithLegacy(userDefaults_, customArgumentsKey, legacyCustomArgumentsKey);
    settings.modelOverride = userDefaults_.stringValue(modelOverrideKey).value_or(QString());
    // An unknown transport name reads as automatic and does not fail the load.
    settings.preferredTransport = agentTransportPreferenceFromRawValue(
                                      userDefaults_.stringValue(transportKey).value_or(QString()))
                                      .value_or(AgentTransportPreference::automatic);
    return settings;
}

void UserDefaultsCLIAgentSettingsStore::saveCLIAgentSettings(const CLIAgentSettings& settings)
{
    const QString selected = settings.selectedAgentID.trimmed();
    userDefaults_.setString(selectedIDKey, selected.isEmpty() ? QStringLiteral("none") : selected);
    userDefaults_.setInteger(timeoutKey, settings.timeoutSeconds >= 1 ? settings.timeoutSeconds
                                                                      : defaultTimeoutSeconds);
    // Both texts are written even when empty, which keeps the legacy values from being read again.
    userDefaults_.setString(customCommandKey, settings.customCommandPath);
    userDefaults_.setString(customArgumentsKey, settings.customArguments);
    // Only saving trims the override; loading returns the stored text unchanged.
    userDefaults_.setString(modelOverrideKey, settings.modelOverride.trimmed());
    userDefaults_.setString(transportKey, toRawValue(settings.preferredTransport));
}

} // namespace rezuror
