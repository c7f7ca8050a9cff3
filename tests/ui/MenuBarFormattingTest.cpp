/*
 * Pins the exact text that the menu bar helpers produce for durations, percentages, download
 * progress, memory figures and translation titles. The table-driven suites pair a case struct with
 * a fixture: the instantiation feeds each row through GetParam() into one test body, which calls
 * the helper and compares the result as a std::string. Plain tests cover NaN, missing memory
 * readings and the mode a translation start uses. Helpers that may have nothing to show return an
 * optional, so absence is checked apart from wording.
 */
#include "ui/MenuBarFormatting.h"
#include "ui/MenuBarDictationAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace rezuror {
namespace {

using namespace MenuBarFormatting;

struct DurationCase {
    double seconds;
    // A plain literal is enough here because the other operand is a std::string, so EXPECT_EQ
    // compares contents, not pointers.
    const char* expected;
};

class FormatDurationTest : public testing::TestWithParam<DurationCase> {};

TEST_P(FormatDurationTest, RoundsHalfAwayAndNeverCarriesIntoHours)
{
    EXPECT_EQ(formatDuration(GetParam().seconds).toStdString(), GetParam().expected);
}

// Rounding to whole seconds comes before the split into minutes: 59.5 becomes 60 and prints "1m
// 0s", never "60s". Minutes keep growing past an hour, so 3725 is 62 * 60 + 5. Negative and
// infinite input both give "0s".
INSTANTIATE_TEST_SUITE_P(
    Durations, FormatDurationTest,
    testing::Values(DurationCase{0, "0s"}, DurationCase{59.4, "59s"}, DurationCase{59.5, "1m 0s"},
                    DurationCase{75, "1m 15s"}, DurationCase{3725, "62m 5s"},
                    DurationCase{-3, "0s"}, DurationCase{0.5, "1s"},
                    DurationCase{std::numeric_limits<double>::infinity(), "0s"}));

struct PercentCase {
    double fraction;
    const char* expected;
};

class PercentTextTest : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentTextTest, WholePercentHalvesAwayFromZero)
{
    // value() throws on an empty optional, so a missing label fails the case.
    EXPECT_EQ(percentText(GetParam().fraction).value().toStdString(), GetParam().expected);
}

// 0.125 is exact in binary, making 12.5 a true tie; rounding half to even would give 12%.
// Out-of-range fractions clamp to 0% or 100%.
INSTANTIATE_TEST_SUITE_P(Fractions, PercentTextTest,
                         testing::Values(PercentCase{0.125, "13%"}, PercentCase{0.994, "99%"},
                                         PercentCase{0.995, "100%"}, PercentCase{0, "0%"},
                                         PercentCase{1, "100%"}, PercentCase{1.7, "100%"},
                                         PercentCase{-0.2, "0%"}));

TEST(PercentTextTest, NotANumberHasNoLabel)
{
    EXPECT_FALSE(percentText(std::nan("")).has_value());
}

struct DetailCase {
    std::optional<double> bytesPerSecond;
    std::optional<double> eta;
    // Empty means that no line at all is expected, which differs from an empty string.
    std::optional<std::string> expected;
};

class DownloadDetailLineTest : public testing::TestWithParam<DetailCase> {};

TEST_P(DownloadDetailLineTest, JoinsSpeedAndRemainingTime)
{
    ModelDownloadState::ActiveDownload download;
    download.modelID = QStringLiteral("base");
    download.bytesPerSecond = GetParam().bytesPerSecond;
    download.estimatedTimeRemainingSeconds = GetParam().eta;
    const auto line = downloadDetailLine(download);
    if (GetParam().expected) {
        // ASSERT stops this case before the dereference below can touch an empty optional.
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->toStdString(), *GetParam().expected);
    } else {
        // The streamed message is evaluated only when the check fails, which is exactly when line
        // holds a value.
        EXPECT_FALSE(line.has_value()) << line->toStdString();
    }
}

// Zero or negative speeds and zero or infinite times drop their part; the bullet appears only when
// both parts remain. Speeds use decimal units, so 1,500,000 is 1.5 MB/s, and 999.5 rounds up to 1
// KB/s.
INSTANTIATE_TEST_SUITE_P(
    Details, DownloadDetailLineTest,
    testing::Values(DetailCase{0.0, std::nullopt, std::nullopt},
                    DetailCase{std::nullopt, std::nullopt, std::nullopt},
                    DetailCase{1'500'000.0, 75.0, "1.5 MB/s \u2022 ETA 1m 15s"},
                    DetailCase{1'500'000.0, std::nullopt, "1.5 MB/s"},
                    DetailCase{-10.0, 59.4, "ETA 59s"}, DetailCase{std::nullopt, 59.5, "ETA 1m 0s"},
                    DetailCase{std::nullopt, 0.0, std::nullopt},
                    DetailCase{std::nullopt, std::numeric_limits<double>::infinity(), std::nullopt},
                    DetailCase{999.5, std::nullopt, "1 KB/s"}));

struct MemoryCase {
    std::uint64_t bytes;
    const char* expected;
};

class MemoryFigureTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryFigureTest, UsesBinaryMultiples)
{
    EXPECT_EQ(formattedMemoryByteCount(GetParam().bytes).toStdString(), GetParam().expected);
}

// Units step by 1024, unlike the download speeds: 1,000,000 / 1024 is about 976.6, shown as 977
// KB, while 13,107,200 is exactly 12.5 MB. Zero and one byte have wording of their own.
INSTANTIATE_TEST_SUITE_P(Figures, MemoryFigureTest,
                         testing::Values(MemoryCase{104'857'600, "100 MB"},
                                         MemoryCase{3'221'225'472ULL, "3 GB"},
                                         MemoryCase{1'000'000, "977 KB"}, MemoryCase{1024, "1 KB"},
                                         MemoryCase{13'107'200, "12.5 MB"}, MemoryCase{1, "1 byte"},
                                         MemoryCase{0, "Zero KB"}, MemoryCase{512, "512 bytes"}));

// A missing reading must say "Unavailable" and not pass for a measured zero, while the target
// stays visible.
TEST(MemoryLineTest, MissingFiguresReadUnavailableAgainstTheTargets)
{
    EXPECT_EQ(idleMemoryLine(std::nullopt).toStdString(),
              "Idle memory: Unavailable / target 100 MB");
    EXPECT_EQ(peakMemoryLine(std::nullopt).toStdString(),
              "Peak transcription memory: Unavailable / target 3 GB");
    EXPECT_EQ(idleMemoryLine(13'107'200).toStdString(), "Idle memory: 12.5 MB / target 100 MB");
}

struct TitleCase {
    LiveTranslationMode mode;
    const char* expected;
};

class TranslationTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(TranslationTitleTest, NamesTheDirectionAStartRuns)
{
    EXPECT_EQ(MenuBarDictationAction::startTranslationTitle(GetParam().mode).toStdString(),
              GetParam().expected);
}

// The automatic source is titled "Multilingual", and the disabled() mode already shows the Korean
// to English default.
INSTANTIATE_TEST_SUITE_P(
    Titles, TranslationTitleTest,
    testing::Values(
        TitleCase{LiveTranslationMode::disabled(), "Start Translation (Korean \u2192 English)"},
        TitleCase{{true, LiveTranslationLanguage::french, LiveTranslationLanguage::german},
                  "Start Translation (French \u2192 German)"},
        // Languages the user saved with translation off are the ones a start runs.
        TitleCase{{false, LiveTranslationLanguage::japanese, LiveTranslationLanguage::english},
                  "Start Translation (Japanese \u2192 English)"},
        TitleCase{{false, LiveTranslationLanguage::spanish, LiveTranslationLanguage::english},
                  "Start Translation (Spanish \u2192 English)"},
        TitleCase{{true, LiveTranslationLanguage::automatic, LiveTranslationLanguage::english},
                  "Start Translation (Multilingual \u2192 English)"}));

TEST(TranslationStartModeTest, OnlyTheUnchosenModeStartsKoreanToEnglish)
{
    const LiveTranslationMode unchosen =
        MenuBarDictationAction::translationStartMode(LiveTranslationMode::disabled());
    EXPECT_EQ(unchosen, LiveTranslationMode::koreanToEnglish());
    const LiveTranslationMode saved = MenuBarDictationAction::translationStartMode(
        {false, LiveTranslationLanguage::japanese, LiveTranslationLanguage::german});
    // The input had the flag off; starting turns it on and leaves both saved languages untouched.
    EXPECT_TRUE(saved.isEnabled);
    EXPECT_EQ(saved.sourceLanguage, LiveTranslationLanguage::japanese);
    EXPECT_EQ(saved.targetLanguage, LiveTranslationLanguage::german);
}

} // namespace
} // namespace rezuror
