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
    EXPECT_FALSE(TranscriptionContentGuard::isBlankAudioSentinel(""));
    EXPECT_FALSE(TranscriptionContentGuard::isBlankAudioSentinel("?!"));
}

} // namespace
} // namespace rezuror
