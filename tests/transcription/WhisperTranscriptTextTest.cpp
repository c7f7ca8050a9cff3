/*
 * Checks how a list of Whisper tokens is turned into transcript text. Each table row pairs token
 * ids and texts with the expected string, and one parameterised test runs the rows with the same
 * end-of-text id. Both halves of a token matter: its id can rule it out, and so can its text.
 */
#include "transcription/WhisperTranscriptText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rezuror::WhisperOutputToken;
using rezuror::whisperTranscriptText;

namespace {

// The English-only vocabulary's first special token.
constexpr int endOfText = 50256;

struct TokenCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<WhisperOutputToken> tokens;
    const char* transcript;
};

class TranscriptFromTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(TranscriptFromTokens, SpellsOnlyTheSpokenText)
{
    EXPECT_EQ(whisperTranscriptText(GetParam().tokens, endOfText).toStdString(),
              std::string(GetParam().transcript));
}

// Ids from 50256 up add nothing, so " hidden" (50257) vanishes, while 29536 lies below that and is
// dropped for its text. " [_x]" is one token too, yet it stays. The bytes c3 and a9 are invalid
// UTF-8 alone, so they must be joined before decoding.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptFromTokens,
    testing::Values(
        TokenCase{"SpokenWords", {{15496, " Hello"}, {995, " world"}, {13, "."}}, "Hello world."},
        TokenCase{"ATokenTheModelFileGivesNoText",
                  {{29536, "[_extra_token_29536]"}, {13, "."}},
                  "."},
        TokenCase{"TimestampsAndTheEndOfText",
                  {{50363, "[_BEG_]"}, {40, " I"}, {1101, " am"}, {50413, "[_TT_50]"},
                   {endOfText, "[_EOT_]"}},
                  "I am"},
        TokenCase{"SpecialTokensWhateverTheirText",
                  {{50257, " hidden"}, {314, " Yes"}, {50362, "<|notimestamps|>"}},
                  "Yes"},
        TokenCase{"ACharacterSplitAcrossTokens",
                  {{2451, " caf"}, {27, "\xc3"}, {28, "\xa9"}, {13, "."}},
                  "caf\xc3\xa9."},
        TokenCase{"BracketedWordsTheSpeakerSaid",
                  {{685, " ["}, {62, "_"}, {1662, "note"}, {60, "]"}, {318, " is"}, {685, " [_x]"}},
                  "[_note] is [_x]"},
        TokenCase{"NothingButMarkers",
                  {{29536, "[_extra_token_29536]"}, {50363, "[_BEG_]"}, {endOfText, "[_EOT_]"}},
                  ""}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

} // namespace
