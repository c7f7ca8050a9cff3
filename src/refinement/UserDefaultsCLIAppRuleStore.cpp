/*
 * Stores the per-application rules as one JSON value, and the switches and instruction texts as
 * separate values that are read and written independently. Loading the rules takes three steps:
 * parse the array, decode each element strictly, then replace old application identifiers. The
 * last step changes only the returned list, so the stored value keeps the old identifiers until
 * that list is passed to saveRules.
 */
#include "refinement/UserDefaultsCLIAppRuleStore.h"

#include "platform/defaults/UserDefaults.h"
#include "refinement/CLIAppRuleDefaults.h"
#include "refinement/LegacyAppRuleIdentifiers.h"
#include "refinement/StrictUuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {

const QString rulesKey = QStringLiteral("cli.appRules");
const QString masterToggleKey = QStringLiteral("cli.masterToggleEnabled");
const QString defaultInstructionKey = QStringLiteral("cli.defaultInstruction");
const QString meetingSummaryEnabledKey = QStringLiteral("cli.meetingSummaryEnabled");
const QString meetingSummaryInstructionKey = QStringLiteral("cli.meetingSummaryInstruction");

// The default applies only when there is no reading; a stored false stays off.
bool switchValue(const platform::UserDefaults& defaults, const QString& key)
{
    return defaults.booleanReading(key).value_or(true);
}

// The five members must be present with exactly these types, because Qt's toString and toBool
// would quietly turn a wrong type into an empty text or false. An "isEnabled" of 1 is therefore
// refused. Members with other names are ignored.
std::optional<CLIAppRule> decodedRule(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue app = object.value(QLatin1String("appBundleIdentifier"));
    const QJsonValue name = object.value(QLatin1String("appDisplayName"));
    const QJsonValue instruction = object.value(QLatin1String("instruction"));
    const QJsonValue enabled = object.value(QLatin1String("isEnabled"));
    if (!id.isString() || !app.isString() || !name.isString() || !instruction.isString() ||
        !enabled.isBool()) {
        return std::nullopt;
    }
    const std::optional<QUuid> uuid = strictJsonUuid(id);
    if (!uuid) {
        return std::nullopt;
    }
    return CLIAppRule{*uuid, app.toString(), name.toString(), instruction.toString(),
                      enabled.toBool()};
}

} // namespace

// A missing value, unreadable JSON, a bad rule and a stored empty array all give an empty list, so
// callers cannot tell these cases apart.
std::vector<CLIAppRule> UserDefaultsCLIAppRuleStore::loadRules() const
{
    const std::optional<QByteArray> data = defaults_.dataValue(rulesKey);
    if (!data) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    std::vector<CLIAppRule> rules;
    for (const QJsonValue& value : document.array()) {
        std::optional<CLIAppRule> rule = decodedRule(value);
        if (!rule) {
            return {};
        }
        rules.push_back(std::move(*rule));
    }
    // The result can be longer than the stored array: if one identifier maps to three ids, its
    // rule comes back as three neighbouring rules that differ only in id and application
    // identifier.
    return withMigratedApplicationIds(std::move(rules));
}

void UserDefaultsCLIAppRuleStore::saveRules(const std::vector<CLIAppRule>& rules)
{
    QJsonArray array;
    for (const CLIAppRule& rule : rules) {
        // Without braces the id has the 36 characters that strictJsonUuid demands. With braces it
        // would have 38, and the next load would refuse the rule and with it the whole list.
        array.append(QJsonObject{
            {QStringLiteral("id"), rule.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("appBundleIdentifier"), rule.appIdentifier},
            {QStringLiteral("appDisplayName"), rule.appDisplayName},
            {QStringLiteral("instruction"), rule.instruction},
            {QStringLiteral("isEnabled"), rule.isEnabled},
        });
    }
    // When setData returns false the key is removed, so the previous rules do not come back at the
    // next load as if they were the ones just saved.
    if (!defaults_.setData(rulesKey, QJsonDocument(array).toJson(QJsonDocument::Compact))) {
        defaults_.removeObject(rulesKey);
    }
}

bool UserDefaultsCLIAppRuleStore::loadMasterToggle() const
{
    return switchValue(defaults_, masterToggleKey);
}

void UserDefaultsCLIAppRuleStore::saveMasterToggle(bool enabled)
{
    defaults_.setBool(masterToggleKey, enabled);
}

// The built-in text stands in only for a missing value. An instruction that was saved as empty is
// read back as empty, and the same holds for the meeting summary instruction.
QString UserDefaultsCLIAppRuleStore::loadDefaultInstruction() const
{
    return defaults_.stringValue(defaultInstructionKey)
        .value_or(CLIAppRuleDefaults::defaultInstruction());
}

void UserDefaultsCLIAppRuleStore::saveDefaultInstruction(const QString& instruction)
{
    defaults_.setString(defaultInstructionKey, instruction);
}

bool UserDefaultsCLIAppRuleStore::loadMeetingSummaryEnabled() const
{
    return switchValue(defaults_, meetingSummaryEnabledKey);
}

void UserDefaultsCLIAppRuleStore::saveMeetingSummaryEnabled(bool enabled)
{
    defaults_.setBool(meetingSummaryEnabledKey, enabled);
}

QString UserDefaultsCLIAppRuleStore::loadMeetingSummaryInstruction() const
{
    return defaults_.stringValue(meetingSummaryInstructionKey)
        .value_or(CLIAppRuleDefaults::meetingSummaryInstruction());
}

void UserDefaultsCLIAppRuleStore::saveMeetingSummaryInstruction(const QString& instruction)
{
    defaults_.setString(meetingSummaryInstructionKey, instruction);
}

} // namespace rezuror
