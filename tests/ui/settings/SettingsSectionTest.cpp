// The settings sections: every constant a section carries, the raw values the views open
// panes with, and the sidebar groups.
#include "ui/settings/SettingsSection.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Pins down the fixed data of the settings sections with one expected row per section. The table
// feeds the parameterised test, which looks up each constant by section, and also serves as the
// expected order for allSettingsSections(). The remaining tests cover what a row can't show:
// strict parsing of raw values, the wording of some summaries, and the grouping with its captions.
// A new section therefore needs a row here at its declared position and an entry in the expected
// groups.
struct SectionCase {
    SettingsSection section;
    // Serves both as the expected raw value and as the name of the generated test, so it must be
    // unique and made of letters and digits only.
    const char* rawValue;
    const char* title;
    // Checked apart from `icon`, because the two need not depict the same thing: writingStyle
    // pairs "text.quote" with the pencil, and storage pairs "externaldrive" with the lock.
    const char* symbolName;
    ZanIconName icon;
    ZanIconTone tone;
    SettingsSectionGroup group;
};

// In declaration order, as the sidebar and `allSettingsSections` list them.
const SectionCase sectionCases[] = {
    {SettingsSection::general, "general", "Dictation", "mic", ZanIconName::mic, ZanIconTone::mic,
     SettingsSectionGroup::capture},
    {SettingsSection::model, "model", "Models", "brain", ZanIconName::brain, ZanIconTone::model,
     SettingsSectionGroup::platform},
    {SettingsSection::translation, "translation", "Translation", "globe", ZanIconName::globe,
     ZanIconTone::translation, SettingsSectionGroup::output},
    {SettingsSection::updates, "updates", "Updates", "arrow.down.circle",
     ZanIconName::arrowDownCircle, ZanIconTone::model, SettingsSectionGroup::platform},
    {SettingsSection::writingStyle, "writingStyle", "Writing Styles", "text.quote",
     ZanIconName::pencil, ZanIconTone::settings, SettingsSectionGroup::output},
    {SettingsSection::system, "system", "Microphone", "waveform", ZanIconName::waveform,
     ZanIconTone::microphone, SettingsSectionGroup::capture},
    {SettingsSection::meeting, "meeting", "Meeting", "video", ZanIconName::video,
     ZanIconTone::meeting, SettingsSectionGroup::capture},
    {SettingsSection::cli, "cli", "Developer / CLI", "terminal", ZanIconName::terminal,
     ZanIconTone::terminal, SettingsSectionGroup::platform},
    {SettingsSection::privacy, "privacy", "Privacy", "hand.raised", ZanIconName::handRaised,
     ZanIconTone::privacy, SettingsSectionGroup::platform},
    {SettingsSection::pasteReliability, "pasteReliability", "Paste Reliability",
     "doc.on.clipboard", ZanIconName::clipboard, ZanIconTone::clipboard,
     SettingsSectionGroup::output},
    {SettingsSection::storage, "storage", "Storage", "externaldrive", ZanIconName::lock,
     ZanIconTone::privacy, SettingsSectionGroup::platform},
    {SettingsSection::account, "account", "Account", "person.crop.circle",
     ZanIconName::personCircle, ZanIconTone::account, SettingsSectionGroup::account},
    {SettingsSection::observability, "observability", "Observability", "chart.xyaxis.line",
     ZanIconName::chartLine, ZanIconTone::observability, SettingsSectionGroup::developer},
};

class SettingsSectionConstantsTest : public testing::TestWithParam<SectionCase> {};

TEST_P(SettingsSectionConstantsTest, CarriesItsTitleIconToneAndGroup)
{
    const SectionCase& expected = GetParam();
    EXPECT_EQ(toRawValue(expected.section), QLatin1String(expected.rawValue));
    // The id is the raw value itself, so a change to one has to be made to the other.
    EXPECT_EQ(id(expected.section), QLatin1String(expected.rawValue));
    // The parser returns an optional; comparing it with a plain section fails when it is empty, so
    // this covers both "recognised" and "the right one". With the first check it proves the round
    // trip: cli gives "cli", and "cli" gives cli.
    EXPECT_EQ(settingsSectionFromRawValue(QLatin1String(expected.rawValue)), expected.section);
    EXPECT_EQ(title(expected.section), QString::fromUtf8(expected.title));
    EXPECT_EQ(symbolName(expected.section), QLatin1String(expected.symbolName));
    EXPECT_EQ(zanIconName(expected.section), expected.icon);
    EXPECT_EQ(iconTone(expected.section), expected.tone);
    EXPECT_EQ(group(expected.section), expected.group);
    // Only asks that there is some text besides white space; the exact wording of four summaries
    // is checked in SummariesAreTheHeaderSentences.
    EXPECT_FALSE(summary(expected.section).trimmed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EverySection, SettingsSectionConstantsTest,
                         testing::ValuesIn(sectionCases),
                         [](const testing::TestParamInfo<SectionCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names. The raw values meet that, while a title such as "Developer /
                             // CLI" would not.
                             return std::string(info.param.rawValue);
                         });

TEST(SettingsSectionTest, ListsThirteenSectionsInDeclarationOrder)
{
    const auto& all = allSettingsSections();
    // Stops the test on a length mismatch, since the loop indexes both lists with one counter and
    // would otherwise read past the end of a shorter table.
    ASSERT_EQ(all.size(), std::size(sectionCases));
    for (std::size_t index = 0; index < all.size(); ++index)
        EXPECT_EQ(all[index], sectionCases[index].section) << index;
}

TEST(SettingsSectionTest, RawValuesAreExactCaseNames)
{
    EXPECT_EQ(settingsSectionFromRawValue(QStringLiteral("pasteReliability")),
              SettingsSection::pasteReliability);
    // Near misses of real raw values: wrong capital, leading space, trailing space, and
    // "Dictation", which is the title of general and not its raw value. Parsing neither trims nor
    // folds case, and answers nullopt rather than falling back to some section.
    for (const QString& other : {QStringLiteral("PasteReliability"), QStringLiteral(" privacy"),
                                 QString(), QStringLiteral("Dictation"),
                                 QStringLiteral("general ")})
        EXPECT_EQ(settingsSectionFromRawValue(other), std::nullopt) << other.toStdString();
}

TEST(SettingsSectionTest, SummariesAreTheHeaderSentences)
{
    EXPECT_EQ(summary(SettingsSection::general),
              QStringLiteral("Choose how you start dictation, how silence is handled, and "
                             "whether clipboard tools stay ready."));
    EXPECT_EQ(summary(SettingsSection::system),
              QStringLiteral("Choose the microphone rezuror should prefer and run a quick level "
                             "test before you record."));
    EXPECT_EQ(summary(SettingsSection::storage),
              QStringLiteral("Review local footprint, retention state, and scoped clear "
                             "controls without exposing private content."));
    EXPECT_EQ(summary(SettingsSection::observability),
              QStringLiteral("Inspect local diagnostics, debug retention, and latency signals."));
}

TEST(SettingsSectionTest, GroupsEverySectionUnderItsCaptionWhateverTheChannel)
{
    const SettingsSectionGroups grouped = groupedSections();
    // Within a group the sections keep their declaration order: system comes sixth and meeting
    // seventh in the table above, so capture reads general, system, meeting. The groups hold 3 + 3
    // + 5 + 1 + 1 = 13 sections, so each section appears exactly once.
    const SettingsSectionGroups expected{
        {SettingsSectionGroup::capture,
         {SettingsSection::general, SettingsSection::system, SettingsSection::meeting}},
        {SettingsSectionGroup::output,
         {SettingsSection::translation, SettingsSection::writingStyle,
          SettingsSection::pasteReliability}},
        {SettingsSectionGroup::platform,
         {SettingsSection::model, SettingsSection::updates, SettingsSection::cli,
          SettingsSection::privacy, SettingsSection::storage}},
        {SettingsSectionGroup::account, {SettingsSection::account}},
        {SettingsSectionGroup::developer, {SettingsSection::observability}},
    };
    EXPECT_EQ(grouped, expected);

    // Collected in the order the groups are iterated, so the list comparison below checks the
    // order of the captions as well as their wording.
    QStringList captions;
    for (const auto& [sidebarGroup, members] : grouped)
        captions << toRawValue(sidebarGroup);
    // The platform group is captioned "SYSTEM". It doesn't contain SettingsSection::system, the
    // Microphone section, which sits under "CAPTURE".
    EXPECT_EQ(captions, (QStringList{QStringLiteral("CAPTURE"), QStringLiteral("OUTPUT"),
                                     QStringLiteral("SYSTEM"), QStringLiteral("ACCOUNT"),
                                     QStringLiteral("DEVELOPER")}));
}

} // namespace
} // namespace rezuror
