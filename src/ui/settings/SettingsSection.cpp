/*
 * Keeps the fixed facts of the settings sections in one compile-time table and answers the lookups
 * from it. Lookups by section use the enum's numeric value as the row index, which a static check
 * ties to the row order, while the lookup by raw value searches the rows. The list of sections is
 * derived from the same table, and the sidebar grouping combines that list with the group stored
 * in each row. A new section therefore needs an enum case, a row at the same position, and the
 * array size of 13 raised wherever it is written out.
 */
#include "ui/settings/SettingsSection.h"

namespace rezuror {

namespace {

// One row of the table. The texts are pointers to string literals, which lets the whole table be
// constexpr; a QString is made from them at each lookup.
struct SectionFacts {
    SettingsSection section;
    const char* rawValue;
    const char* title;
    const char* summary;
    const char* symbolName;
    ZanIconName icon;
    ZanIconTone tone;
    SettingsSectionGroup group;
};

// Some pairings are deliberate: `system` is titled "Microphone", `updates` and `storage`
// borrow the model and privacy tones, and the pencil and lock assets fall back to other
// symbols.
constexpr std::array<SectionFacts, 13> sectionTable{{
    {SettingsSection::general, "general", "Dictation",
     "Choose how you start dictation, how silence is handled, and whether clipboard tools stay "
     "ready.",
     "mic", ZanIconName::mic, ZanIconTone::mic, SettingsSectionGroup::capture},
    {SettingsSection::model, "model", "Models",
     "Pick the models rezuror uses for dictation and meetings, and manage offline or cloud "
     "setup.",
     "brain", ZanIconName::brain, ZanIconTone::model, SettingsSectionGroup::platform},
    {SettingsSection::translation, "translation", "Translation",
     "Live translation: pick a language pair, shortcut, and window.", "globe",
     ZanIconName::globe, ZanIconTone::translation, SettingsSectionGroup::output},
    {SettingsSection::updates, "updates", "Updates",
     "Review update status, feed metadata, and release permission readiness.",
     "arrow.down.circle", ZanIconName::arrowDownCircle, ZanIconTone::model,
     SettingsSectionGroup::platform},
    {SettingsSection::writingStyle, "writingStyle", "Writing Styles",
     "Tune tone, length, and habits by app category.", "text.quote", ZanIconName::pencil,
     ZanIconTone::settings, SettingsSectionGroup::output},
    {SettingsSection::system, "system", "Microphone",
     "Choose the microphone rezuror should prefer and run a quick level test before you "
     "record.",
     "waveform", ZanIconName::waveform, ZanIconTone::microphone, SettingsSectionGroup::capture},
    {SettingsSection::meeting, "meeting", "Meeting",
     "Configure meeting detection, system audio capture, and when the meeting window appears.",
     "video", ZanIconName::video, ZanIconTone::meeting, SettingsSectionGroup::capture},
    {SettingsSection::cli, "cli", "Developer / CLI",
     "Control how rezuror hands text and summaries to your local CLI tools.", "terminal",
     ZanIconName::terminal, ZanIconTone::terminal, SettingsSectionGroup::platform},
    {SettingsSection::privacy, "privacy", "Privacy",
     "Review context access, auto-paste behavior, and whether anonymous analytics are shared.",
     "hand.raised", ZanIconName::handRaised, ZanIconTone::privacy,
     SettingsSectionGroup::platform},
    {SettingsSection::pasteReliability, "pasteReliability", "Paste Reliability",
     "Review auto-paste health, app verification coverage, and the copied-first manual paste "
     "fallback.",
     "doc.on.clipboard", ZanIconName::clipboard, ZanIconTone::clipboard,
     SettingsSectionGroup::output},
    {SettingsSection::storage, "storage", "Storage",
     "Review local footprint, retention state, and scoped clear controls without exposing "
     "private content.",
     "externaldrive", ZanIconName::lock, ZanIconTone::privacy, SettingsSectionGroup::platform},
    {SettingsSection::account, "account", "Account",
     "See whether you are signed in to rezuror, and sign in or out.", "person.crop.circle",
     ZanIconName::personCircle, ZanIconTone::account, SettingsSectionGroup::account},
    {SettingsSection::observability, "observability", "Observability",
     "Inspect local diagnostics, debug retention, and latency signals.", "chart.xyaxis.line",
     ZanIconName::chartLine, ZanIconTone::observability, SettingsSectionGroup::developer},
}};

// The table is read by the section's position.
constexpr bool tableFollowsDeclarationOrder()
{
    // Compares each row's enum value with its index. For example `system` is the sixth case, value
    // 5, so it has to sit in row 5; swapping it with `meeting` would make the check return false.
    for (std::size_t index = 0; index < sectionTable.size(); ++index)
        if (static_cast<std::size_t>(sectionTable[index].section) != index)
            return false;
    return true;
}
// Stops the build when rows are out of order. It also catches a row removed without lowering the
// size: the unfilled last row is zero-initialized, so its section reads as `general`, value 0, at
// index 12. The check walks rows and not enum cases, so a case appended to the enum needs its row
// added by hand.
static_assert(tableFollowsDeclarationOrder());

// Direct indexing without a range check: the section must be one of the declared cases, since a
// number cast from outside the enum would read beyond the 13 rows. The returned reference points
// into static storage and stays valid.
const SectionFacts& facts(SettingsSection section)
{
    return sectionTable[static_cast<std::size_t>(section)];
}

} // namespace

QString toRawValue(SettingsSection section)
{
    return QLatin1String(facts(section).rawValue);
}

std::optional<SettingsSection> settingsSectionFromRawValue(const QString& rawValue)
{
    // A linear search; the raw values are distinct, so the first match is the only one. "cli"
    // finds its section, "CLI" does not.
    for (const SectionFacts& entry : sectionTable)
        if (rawValue == QLatin1String(entry.rawValue))
            return entry.section;
    return std::nullopt;
}

const std::array<SettingsSection, 13>& allSettingsSections()
{
    // Filled once, on the first call, by the lambda; C++ makes that initialization thread-safe.
    // Later calls return a reference to the same array, which lives until the program ends.
    static const std::array<SettingsSection, 13> sections = [] {
        std::array<SettingsSection, 13> all{};
        for (std::size_t index = 0; index < sectionTable.size(); ++index)
            all[index] = sectionTable[index].section;
        return all;
    }();
    return sections;
}

QString id(SettingsSection section)
{
    // Since the id equals the raw value, settingsSectionFromRawValue() turns it back into the
    // section.
    return toRawValue(section);
}

QString title(SettingsSection section)
{
    // Titles and summaries are decoded as UTF-8, raw values and symbol names as Latin-1.
    // Characters outside ASCII may therefore be used in the first two, but would come out wrong in
    // the others.
    return QString::fromUtf8(facts(section).title);
}

QString summary(SettingsSection section)
{
    return QString::fromUtf8(facts(section).summary);
}

QString symbolName(SettingsSection section)
{
    return QLatin1String(facts(section).symbolName);
}

ZanIconName zanIconName(SettingsSection section)
{
    return facts(section).icon;
}

ZanIconTone iconTone(SettingsSection section)
{
    return facts(section).tone;
}

SettingsSectionGroup group(SettingsSection section)
{
    return facts(section).group;
}

QString toRawValue(SettingsSectionGroup group)
{
    // The captions are written out here and not derived from the case names, so renaming a case
    // leaves the sidebar text alone.
    switch (group) {
    case SettingsSectionGroup::capture:
        return QStringLiteral("CAPTURE");
    case SettingsSectionGroup::output:
        return QStringLiteral("OUTPUT");
    case SettingsSectionGroup::platform:
        return QStringLiteral("SYSTEM");
    case SettingsSectionGroup::account:
        return QStringLiteral("ACCOUNT");
    case SettingsSectionGroup::developer:
        return QStringLiteral("DEVELOPER");
    }
    // Reached only by a value outside the enum; it gives a null string.
    return {};
}

const std::array<SettingsSectionGroup, 5>& allSettingsSectionGroups()
{
    // groupedSections() walks this list, so its order is the order of the result, and a group left
    // out here would take its sections out of the result as well.
    static constexpr std::array<SettingsSectionGroup, 5> groups{
        SettingsSectionGroup::capture, SettingsSectionGroup::output,
        SettingsSectionGroup::platform, SettingsSectionGroup::account,
        SettingsSectionGroup::developer};
    return groups;
}

SettingsSectionGroups groupedSections()
{
    SettingsSectionGroups grouped;
    // Scans the sections once per group, which keeps members in declaration order however the
    // groups are mixed in the table. Capture, for example, collects `general`, `system` and
    // `meeting` from rows 0, 5 and 6, and platform collects `model`, `updates`, `cli`, `privacy`
    // and `storage`.
    for (const SettingsSectionGroup sidebarGroup : allSettingsSectionGroups()) {
        QList<SettingsSection> members;
        for (const SettingsSection section : allSettingsSections())
            if (group(section) == sidebarGroup)
                members << section;
        if (!members.isEmpty())
            grouped.append({sidebarGroup, members});
    }
    return grouped;
}

} // namespace rezuror
