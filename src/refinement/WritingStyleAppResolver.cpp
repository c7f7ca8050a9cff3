/*
 * Decides which writing style applies to an application: its identifier is normalised, mapped to a
 * category, and the profile of that category is taken from the store. The category comes from the
 * first source that knows the identifier: the enabled rules in order, the built-in table, then the
 * check for terminals; otherApps is what remains. Rules and table are compared with the identifier
 * as given, so resolvedCategory needs it in lower case already. Settings are loaded anew for each
 * context, so a change counts from the next call.
 */
#include "refinement/WritingStyleAppResolver.h"

#include "platform/workspace/LinuxApplicationIdentifiers.h"
#include "refinement/WritingStyleSettingsStoring.h"

namespace rezuror {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. New keys must be in lower case: the lookup is case-sensitive, and a key such as
// "Slack" would not be found for "slack".
const QHash<QString, WritingStyleCategory>&
WritingStyleAppResolver::builtInCategoryByApplicationIdentifier()
{
    using C = WritingStyleCategory;
    // Keyed by the desktop id each application goes by (lower case); a terminal is a
    // developer application whether or not it is listed here.
    static const QHash<QString, WritingStyleCategory> table = {
        {QStringLiteral("thunderbird"), C::email},
        {QStringLiteral("org.gnome.evolution"), C::email},
        {QStringLiteral("org.gnome.geary"), C::email},
        {QStringLiteral("org.kde.kmail2"), C::email},
        {QStringLiteral("claws-mail"), C::email},
        {QStringLiteral("mailspring"), C::email},
        {QStringLiteral("eu.betterbird.betterbird"), C::email},
        {QStringLiteral("prospect-mail"), C::email},
        {QStringLiteral("slack"), C::workMessages},
        {QStringLiteral("teams-for-linux"), C::workMessages},
        {QStringLiteral("teams"), C::workMessages},
        {QStringLiteral("google-chat"), C::workMessages},
        {QStringLiteral("discord"), C::workMessages},
        {QStringLiteral("webexteams"), C::workMessages},
        {QStringLiteral("zoom"), C::workMessages},
        {QStringLiteral("element-desktop"), C::workMessages},
        {QStringLiteral("im.riot.riot"), C::workMessages},
        {QStringLiteral("org.telegram.desktop"), C::casualMessages},
        {QStringLiteral("signal-desktop"), C::casualMessages},
        {QStringLiteral("whatsapp-for-linux"), C::casualMessages},
        {QStringLiteral("obsidian"), C::notesAndDocs},
        {QStringLiteral("notion-app"), C::notesAndDocs},
        {QStringLiteral("libreoffice-writer"), C::notesAndDocs},
        {QStringLiteral("org.gnome.gnote"), C::notesAndDocs},
        {QStringLiteral("com.github.xournalpp.xournalpp"), C::notesAndDocs},
        {QStringLiteral("code"), C::developerApps},
        {QStringLiteral("codium"), C::developerApps},
        {QStringLiteral("code-insiders"), C::developerApps},
        {QStringLiteral("cursor"), C::developerApps},
        {QStringLiteral("sublime_text"), C::developerApps},
        {QStringLiteral("dev.zed.zed"), C::developerApps},
        {QStringLiteral("org.kde.kate"), C::developerApps},
        {QStringLiteral("jetbrains-idea"), C::developerApps},
        {QStringLiteral("jetbrains-pycharm"), C::developerApps},
        {QStringLiteral("emacs"), C::developerApps},
    };
    return table;
}

WritingStyleCategory WritingStyleAppResolver::resolvedCategory(
    const std::optional<QString>& normalizedApplicationIdentifier,
    const std::vector<AppWritingStyleRule>& appRules)
{
    // Without an identifier no rule is consulted, so a rule cannot be used to style unidentified
    // applications.
    if (!normalizedApplicationIdentifier) {
        return WritingStyleCategory::otherApps;
    }
    // Order decides between rules for the same application: with "slack" set to email and then to
    // casualMessages, email wins. If the first is disabled, the second applies.
    for (const AppWritingStyleRule& rule : appRules) {
        if (!rule.isEnabled) {
            continue;
        }
        // The rule's side is trimmed and lowered for the comparison, so " Slack " matches "slack".
        // A blank rule is skipped and cannot match even an empty identifier.
        const QString identifier = rule.appIdentifier.trimmed();
        if (!identifier.isEmpty() && identifier.toLower() == *normalizedApplicationIdentifier) {
            return rule.category;
        }
    }
    // Coming after the rules, the table is only a default that a rule can override, for example to
    // move "discord" to casualMessages. Both calls return the same static table, which is what
    // makes comparing the two iterators valid.
    if (const auto found =
            builtInCategoryByApplicationIdentifier().constFind(*normalizedApplicationIdentifier);
        found != builtInCategoryByApplicationIdentifier().constEnd()) {
        return *found;
    }
    // Terminals are asked about last, so a table entry would take precedence over the
    // developerApps category given here.
    return platform::isKnownTerminalEmulator(*normalizedApplicationIdentifier)
               ? WritingStyleCategory::developerApps
               : WritingStyleCategory::otherApps;
}

WritingStyleContext
WritingStyleAppResolver::resolveContext(const std::optional<QString>& appIdentifier,
                                        const WritingStyleSettingsStoring& store)
{
    const WritingStyleProfiles profiles = store.loadWritingStyleProfiles();
    const std::vector<AppWritingStyleRule> rules = store.loadAppWritingStyleRules();
    // The normalised identifier is used for matching and is also the one returned in the context,
    // in place of the text the caller passed.
    const std::optional<QString> identifier =
        AppWritingStyleRule::normalizedIdentifierForMatching(appIdentifier);
    const WritingStyleCategory category = resolvedCategory(identifier, rules);
    // The store is an interface and its map may lack the category, so the lookup falls back to the
    // default profile instead of assuming an entry.
    const auto found = profiles.find(category);
    const WritingStyleProfile profile =
        found != profiles.end() ? found->second : writingStyleDefaultProfile(category);
    // Rebuilding through make gives a stored profile and a default one the same construction
    // before they reach the caller.
    return {identifier, category,
            WritingStyleProfile::make(profile.tone, profile.customToneDescription, profile.length,
                                      profile.customHabits)};
}

} // namespace rezuror
