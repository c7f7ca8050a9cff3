/*
 * Turns stored JSON into writing-style profiles and application rules, and writes the profiles
 * back. Profiles are read in two passes: the first checks the shape of every member, the second
 * lays the known categories over the defaults. A wrong shape therefore gives up the whole value,
 * while an unknown tone or length costs only that field. Rules are decoded all or nothing, then
 * normalised one by one, and last given today's application ids.
 */
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"

#include "platform/defaults/UserDefaults.h"
#include "refinement/LegacyAppRuleIdentifiers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {

// Absent, null and non-text members all give no value, but an empty text counts as present.
std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A stored profile is an object whose members are all absent or text; anything else makes
// the whole profiles value unreadable.
bool isStoredProfile(const QJsonValue& value)
{
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject object = value.toObject();
    // Only the types are checked here. An unknown tone name passes and is dealt with when the
    // profile is built, and members with other names are ignored.
    for (const char* key : {"tone", "customToneDescription", "length", "customHabits"}) {
        const QJsonValue member = object.value(QLatin1String(key));
        if (!member.isUndefined() && !member.isNull() && !member.isString()) {
            return false;
        }
    }
    return true;
}

} // namespace

WritingStyleProfiles UserDefaultsWritingStyleSettingsStore::loadWritingStyleProfiles() const
{
    const std::optional<QByteArray> data = userDefaults_.dataValue(QLatin1String(profilesKey));
    if (!data) {
        return writingStyleDefaultProfiles();
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return writingStyleDefaultProfiles();
    }
    const QJsonObject stored = json.object();
    // The check covers every key, even one that names no known category: a single entry such as
    // "extra": 5 makes all categories fall back to their defaults.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!isStoredProfile(it.value())) {
            return writingStyleDefaultProfiles();
        }
    }
    WritingStyleProfiles profiles = writingStyleDefaultProfiles();
    for (const WritingStyleCategory category : allWritingStyleCategorys) {
        const QJsonValue member = stored.value(toRawValue(category));
        // The pass above let only objects through, so a member that is not an object here is a
        // category absent from the JSON. It keeps the default set before the loop.
        if (!member.isObject()) {
            continue;
        }
        const QJsonObject profile = member.toObject();
        const WritingStyleCategoryDefaults defaults = writingStyleCategoryDefaults(category);
        // Tone and length fall back separately, each to the default of its own category. A profile
        // with an unknown tone and the length "direct" keeps "direct" and takes only the tone from
        // the defaults.
        const WritingTone tone =
            writingToneFromRawValue(optionalText(profile, "tone").value_or(QString()))
                .value_or(defaults.tone);
        const WritingLength length =
            writingLengthFromRawValue(optionalText(profile, "length").value_or(QString()))
                .value_or(defaults.length);
        // A missing custom tone description stays missing, whereas missing habits become an empty
        // text.
        profiles[category] =
            WritingStyleProfile::make(tone, optionalText(profile, "customToneDescription"), length,
                                      optionalText(profile, "customHabits").value_or(QString()));
    }
    return profiles;
}

void UserDefaultsWritingStyleSettingsStore::saveWritingStyleProfiles(
    const WritingStyleProfiles& given)
{
    // The given map may be partial. Filling it up from the defaults ensures that a category left
    // out is saved with its default profile, not with the one stored earlier, since the save
    // replaces the whole value. The lookup with at() below would throw for a category in neither
    // map.
    WritingStyleProfiles profiles = writingStyleDefaultProfiles();
    for (const auto& [category, profile] : given) {
        profiles[category] = profile;
    }
    QJsonObject stored;
    for (const WritingStyleCategory category : allWritingStyleCategorys) {
        const WritingStyleProfile& profile = profiles.at(category);
        QJsonObject object{{QStringLiteral("tone"), toRawValue(profile.tone)},
                           {QStringLiteral("length"), toRawValue(profile.length)},
                           {QStringLiteral("customHabits"), profile.customHabits}};
        // A missing description is left out of the object, so it reads back as missing and not as
        // an empty text.
        if (profile.customToneDescription) {
            object.insert(QStringLiteral("customToneDescription"), *profile.customToneDescription);
        }
        stored.insert(toRawValue(category), object);
    }
    userDefaults_.setData(QLatin1String(profilesKey),
                          QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

std::vector<AppWritingStyleRule>
UserDefaultsWritingStyleSettingsStore::loadAppWritingStyleRules() const
{
    const std::optional<QByteArray> data = userDefaults_.dataValue(QLatin1String(appRulesKey));
    if (!data) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !json.isArray()) {
        return {};
    }
    std::vector<AppWritingStyleRule> decoded;
    for (const QJsonValue& value : json.array()) {
        auto rule = AppWritingStyleRule::fromJson(value);
        if (!rule) {
            return {};
        }
        decoded.push_back(std::move(*rule));
    }
    // Unlike a decoding failure, a rule that normalises to nothing is dropped alone: if the second
    // of three decoded rules does so, the other two are returned.
    std::vector<AppWritingStyleRule> rules;
    for (const AppWritingStyleRule& rule : decoded) {
        if (auto normalized = rule.normalizedForPersistence()) {
            rules.push_back(std::move(*normalized));
        }
    }
    // Migration works on the normalised identifiers and keeps the order of the rules, which
    // matters because WritingStyleAppResolver takes the first enabled match.
    return withMigratedApplicationIds(std::move(rules));
}

} // namespace rezuror
