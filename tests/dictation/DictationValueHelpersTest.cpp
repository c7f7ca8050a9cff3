/*
 * Checks the controller's static value helpers with plain inputs and outputs; no controller is
 * built and no settings are stored. The tests are independent of one another, apart from the title
 * test, which changes the process-wide default locale and sets it again before it ends. Model
 * sizes are covered twice: first the parsing of a description into megabytes, then the choice of
 * the largest model, which orders by such sizes. The last test ties the table of session suffixes
 * to the applications that detection knows.
 */
#include "dictation/DictationMenuController.h"
#include "meetings/WorkspaceMeetingAppDetector.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Controller = DictationMenuController;

// Absent, empty and blank keys all come out as nullopt, so callers have one case to check.
// Trimming touches the ends only: the space inside "a b" stays.
TEST(DictationValueHelpersTest, ProviderKeyIsTrimmedAndBlankCountsAsAbsent)
{
    struct Case {
        std::optional<QString> key;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral(" \n\t \r\n"), std::nullopt},
        {QStringLiteral("  sk-abc\n"), QStringLiteral("sk-abc")},
        {QStringLiteral("a b"), QStringLiteral("a b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Controller::normalizedProviderAPIKey(c.key), c.expected)
            << c.key.value_or(QStringLiteral("<none>")).toStdString();
}

// Only the target is replaced, here Japanese by English, and the source stays Korean. A disabled
// mode comes back unchanged, its Japanese target included.
TEST(DictationValueHelpersTest, EnabledTranslationAlwaysTargetsEnglish)
{
    const LiveTranslationMode enabled{true, LiveTranslationLanguage::korean,
                                      LiveTranslationLanguage::japanese};
    EXPECT_EQ(Controller::normalizedLiveTranslationMode(enabled),
              (LiveTranslationMode{true, LiveTranslationLanguage::korean,
                                   LiveTranslationLanguage::english}));
    const LiveTranslationMode disabled{false, LiveTranslationLanguage::korean,
                                       LiveTranslationLanguage::japanese};
    EXPECT_EQ(Controller::normalizedLiveTranslationMode(disabled), disabled);
}

TEST(DictationValueHelpersTest, TranslationSessionTitleNamesLanguagesThenDate)
{
    // The title's date follows the default locale. US English gives the month name and the 12-hour
    // clock, turning 14:05 into 2:05 PM.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime startedAt(QDate(2026, 3, 4), QTime(14, 5), Qt::LocalTime);
    EXPECT_EQ(Controller::defaultTranslationSessionTitle(startedAt, LiveTranslationMode{}),
              QStringLiteral("Off • Mar 4, 2026, 2:05 PM"));
    const LiveTranslationMode korean{true, LiveTranslationLanguage::korean,
                                     LiveTranslationLanguage::english};
    EXPECT_EQ(Controller::defaultTranslationSessionTitle(startedAt, korean),
              displayName(LiveTranslationLanguage::korean) + QStringLiteral(" → ") +
                  displayName(LiveTranslationLanguage::english) +
                  QStringLiteral(" • Mar 4, 2026, 2:05 PM"));
    // The default locale is shared by the whole process; without this the US format would carry
    // over into later tests.
    QLocale::setDefault(QLocale::c());
}

TEST(DictationValueHelpersTest, ModelSizesAreReadInMegabytes)
{
    struct Case {
        const char* description;
        double megabytes;
    };
    // Units step by 1024: 1.6 GB is 1638.4 and 512 KB is 0.5. Tildes, thousands commas, letter
    // case and a missing space do not matter, and text without a number gives 0.
    const Case cases[] = {
        {"~1.6 GB", 1638.4}, {"~75 MB", 75}, {"1,500 MB", 1500}, {"512 KB", 0.5},
        {"large", 0},        {"", 0},        {"~ ~ 3 gb", 3072}, {"142MB", 142},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Controller::modelSizeInMegabytes(QString::fromUtf8(c.description)),
                         c.megabytes)
            << c.description;
}

TEST(DictationValueHelpersTest, LargestModelWinsAndTiesKeepTheEarlierEntry)
{
    auto option = [](const char* id, const char* size) {
        DictationModelOption o;
        o.id = QString::fromUtf8(id);
        o.sizeDescription = QString::fromUtf8(size);
        return o;
    };
    EXPECT_EQ(Controller::largestAvailableModelID({}), std::nullopt);
    // The winner stands in the middle, so simply taking the first or the last entry would fail.
    EXPECT_EQ(
        Controller::largestAvailableModelID(
            {option("tiny", "~75 MB"), option("large", "~1.6 GB"), option("medium", "~1.5 GB")}),
        QStringLiteral("large"));
    // Both are 1024 MB, and only a strictly larger size may replace the earlier entry.
    EXPECT_EQ(Controller::largestAvailableModelID({option("a", "~1 GB"), option("b", "1,024 MB")}),
              QStringLiteral("a"));
    // No digits orders as 0 and never beats a real size.
    EXPECT_EQ(
        Controller::largestAvailableModelID({option("unknown", "big"), option("small", "1 KB")}),
        QStringLiteral("small"));
}

TEST(DictationValueHelpersTest, KnownMeetingApplicationsHaveFixedSourceSuffixes)
{
    const auto& table = Controller::knownAutoSessionSourceSuffixByApplicationIdentifier();
    // Adding an application changes this count, so the table cannot grow unnoticed.
    EXPECT_EQ(table.size(), 6u);
    EXPECT_EQ(table.at(QStringLiteral("zoom")), QStringLiteral("zoom"));
    EXPECT_EQ(table.at(QStringLiteral("teams-for-linux")), QStringLiteral("teams"));
    EXPECT_EQ(table.at(QStringLiteral("teams")), QStringLiteral("teams"));
    EXPECT_EQ(table.at(QStringLiteral("webex")), QStringLiteral("webex"));
    EXPECT_EQ(table.at(QStringLiteral("slack")), QStringLiteral("slack"));
    EXPECT_FALSE(table.contains(QStringLiteral("google-chrome")));
    // Every meeting application detection knows has its suffix.
    for (const auto& [desktopId, name] : WorkspaceMeetingAppDetector::knownMeetingApps())
        EXPECT_TRUE(table.contains(desktopId)) << desktopId.toStdString();
}

} // namespace
} // namespace rezuror
