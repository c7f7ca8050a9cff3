/*
 * Checks what is decided about a transcript before its text is used: whether it carries any words,
 * and what remains once control characters are taken out. One table covers blank text and the
 * blank-audio marker in its accepted spellings, another covers the removal of characters. A short
 * test between them separates the marker check from the wider check for emptiness.
 */
#include "transcription/TranscriptionContentGuard.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

struct GuardCase {
    const char* text;
    bool effectivelyEmpty;
};

class TranscriptionContentGuardTable : public testing::TestWithParam<GuardCase> {};

TEST_P(TranscriptionContentGuardTable, DecidesWhetherATranscriptCarriesWords)
{
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(TranscriptionContentGuard::isEffectivelyEmpty(text), GetParam().effectivelyEmpty)
        << GetParam().text;
}

// Case does not matter, and full stops, question marks and exclamation marks may follow the
// marker. A comma, round brackets, a space for the underscore or a second marker make it ordinary
// text, and so does a lone full stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptionContentGuardTable,
    testing::Values(GuardCase{"", true}, GuardCase{"   ", true}, GuardCase{"\n\t", true},
                    GuardCase{"[BLANK_AUDIO]", true}, GuardCase{" [blank_audio] ", true},
                    GuardCase{"<|BLANK_AUDIO|>.", true}, GuardCase{"BLANK_AUDIO ?! .", true},
                    GuardCase{"blank_audio", true}, GuardCase{"\n [BLANK_AUDIO]...\n", true},
                    GuardCase{"[BLANK_AUDIO] thanks", false}, GuardCase{"BLANK AUDIO", false},
                    GuardCase{"(BLANK_AUDIO)", false}, GuardCase{"[BLANK_AUDIO],", false},
                    GuardCase{"Hello.", false}, GuardCase{".", false},
                    GuardCase{"[BLANK_AUDIO] [BLANK_AUDIO]", false}));

TEST(TranscriptionContentGuard, SentinelNeedsTheMarkerItself)
{
    EXPECT_TRUE(TranscriptionContentGuard::isBlankAudioSentinel(" <|blank_audio|> !"));
    // Empty text is effectively empty in the table above, yet it is not the marker: the two checks
    // differ here.
    EXPECT_FALSE(TranscriptionContentGuard::isBlankAudioSentinel(""));
    EXPECT_FALSE(TranscriptionContentGuard::isBlankAudioSentinel("?!"));
}

// The texts are QString because one of them contains a NUL, which would end a C string early.
struct ControlCharacterCase {
    const char* name;
    QString text;
    QString kept;
};

class ControlCharacterRemoval : public testing::TestWithParam<ControlCharacterCase> {};

TEST_P(ControlCharacterRemoval, KeepsOnlyTabAndLineFeedAmongControlCharacters)
{
    EXPECT_EQ(TranscriptionContentGuard::withoutControlCharacters(GetParam().text),
              GetParam().kept);
}

// Only the control character itself goes, not the sequence it starts: after the escape is removed,
// "[0m" stays. The case with the NUL passes its length of 8 units, since a search for the end
// would stop after "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCharacterRemoval,
    testing::Values(ControlCharacterCase{"LeadingEndOfText", QStringLiteral("\u0003Hello"),
                                         QStringLiteral("Hello")},
                    ControlCharacterCase{"TabAndLineFeedStay", QStringLiteral("a\tb\nc"),
                                         QStringLiteral("a\tb\nc")},
                    ControlCharacterCase{"CarriageReturnAndEscapeGo",
                                         QStringLiteral("a\r\nb\u001b[0m"),
                                         QStringLiteral("a\nb[0m")},
                    ControlCharacterCase{"NulDeleteAndC1Go",
                                         QString::fromUtf16(u"x\u0000y\u007fz\u0085\u009f.", 8),
                                         QStringLiteral("xyz.")},
                    ControlCharacterCase{"OtherTextIsUntouched",
                                         QStringLiteral("caf\u00e9 \U0001F600 \u00a0\u200b\u2028"),
                                         QStringLiteral("caf\u00e9 \U0001F600 \u00a0\u200b\u2028")},
                    ControlCharacterCase{"OnlyControlsLeaveNothing",
                                         QStringLiteral("\u0001\u0002\r"), QString()}),
    [](const testing::TestParamInfo<ControlCharacterCase>& info) { return info.param.name; });

} // namespace
} // namespace rezuror
