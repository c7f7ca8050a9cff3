#include "refinement/WritingStyleAppResolver.h"

#include "refinement/WritingStyleSettingsStoring.h"

namespace rezuror {

const QHash<QString, WritingStyleCategory>&
WritingStyleAppResolver::builtInCategoryByBundleIdentifier()
{
    using C = WritingStyleCategory;
    static const QHash<QString, WritingStyleCategory> table = {
        {QStringLiteral("com.apple.mail"), C::email},
        {QStringLiteral("com.microsoft.outlook"), C::email},
        {QStringLiteral("com.readdle.smartemail"), C::email},
        {QStringLiteral("com.google.gmail"), C::email},
        {QStringLiteral("com.superhuman.mail"), C::email},
        {QStringLiteral("com.tinyspeck.slackmacgap"), C::workMessages},
        {QStringLiteral("com.microsoft.teams"), C::workMessages},
        {QStringLiteral("com.microsoft.teams2"), C::workMessages},
        {QStringLiteral("com.google.chat"), C::workMessages},
        {QStringLiteral("com.hnc.discord"), C::workMessages},
        {QStringLiteral("com.cisco.webexteams"), C::workMessages},
        {QStringLiteral("us.zoom.xos"), C::workMessages},
        {QStringLiteral("com.apple.mobilesms"), C::casualMessages},
        {QStringLiteral("com.apple.messages"), C::casualMessages},
        {QStringLiteral("net.whatsapp.whatsapp"), C::casualMessages},
        {QStringLiteral("ru.keepcoder.telegram"), C::casualMessages},
        {QStringLiteral("org.telegram.desktop"), C::casualMessages},
        {QStringLiteral("com.burbn.instagram"), C::casualMessages},
        {QStringLiteral("com.apple.notes"), C::notesAndDocs},
        {QStringLiteral("notion.id"), C::notesAndDocs},
        {QStringLiteral("com.notion.id"), C::notesAndDocs},
        {QStringLiteral("md.obsidian"), C::notesAndDocs},
        {QStringLiteral("com.microsoft.word"), C::notesAndDocs},
        {QStringLiteral("com.apple.iwork.pages"), C::notesAndDocs},
        {QStringLiteral("com.apple.pages"), C::notesAndDocs},
        {QStringLiteral("com.google.docs"), C::notesAndDocs},
        {QStringLiteral("com.culturedcode.thingsmac"), C::notesAndDocs},
        {QStringLiteral("com.apple.terminal"), C::developerApps},
        {QStringLiteral("com.googlecode.iterm2"), C::developerApps},
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), C::developerApps},
        {QStringLiteral("com.microsoft.vscode"), C::developerApps},
        {QStringLiteral("com.microsoft.vscodeinsiders"), C::developerApps},
        {QStringLiteral("com.apple.dt.xcode"), C::developerApps},
        {QStringLiteral("com.github.wez.wezterm"), C::developerApps},
        {QStringLiteral("dev.warp.warp-stable"), C::developerApps},
    };
    return table;
}

WritingStyleCategory
WritingStyleAppResolver::resolvedCategory(const std::optional<QString>& normalizedBundleIdentifier,
                                          const std::vector<AppWritingStyleRule>& appRules)
{
    if (!normalizedBundleIdentifier) {
        return WritingStyleCategory::otherApps;
    }
    for (const AppWritingStyleRule& rule : appRules) {
        if (!rule.isEnabled) {
            continue;
        }
        const QString identifier = rule.appBundleIdentifier.trimmed();
        if (!identifier.isEmpty() && identifier.toLower() == *normalizedBundleIdentifier) {
            return rule.category;
        }
    }
    return builtInCategoryByBundleIdentifier().value(*normalizedBundleIdentifier,
                                                     WritingStyleCategory::otherApps);
}

WritingStyleContext
WritingStyleAppResolver::resolveContext(const std::optional<QString>& appBundleIdentifier,
                                        const WritingStyleSettingsStoring& store)
{
    const WritingStyleProfiles profiles = store.loadWritingStyleProfiles();
    const std::vector<AppWritingStyleRule> rules = store.loadAppWritingStyleRules();
    const std::optional<QString> identifier =
        AppWritingStyleRule::normalizedIdentifierForMatching(appBundleIdentifier);
    const WritingStyleCategory category = resolvedCategory(identifier, rules);
    const auto found = profiles.find(category);
    const WritingStyleProfile profile =
        found != profiles.end() ? found->second : writingStyleDefaultProfile(category);
    return {identifier, category,
            WritingStyleProfile::make(profile.tone, profile.customToneDescription, profile.length,
                                      profile.customHabits)};
}

} // namespace rezuror
