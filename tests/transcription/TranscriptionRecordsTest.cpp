/*
 * Checks the value types that describe a transcription job, its result and the failures met on the
 * way. The tests build these records directly, without running any transcription, and look at how
 * they are normalised, compared and read back. The later tests turn enum values into their raw
 * strings and back, and pin the size of two lists and some positions in one of them.
 */
#include "transcription/DictationProcessingMode.h"
#include "transcription/LiveTranslationLanguage.h"
#include "transcription/TranscriptionJobRequest.h"
#include "transcription/TranscriptionJobResult.h"
#include "transcription/TranscriptionResultMetadata.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Kind = TranscriptionFailureKind;

TEST(TranscriptionResultMetadata, CollapsesOnlyAdjacentRunsOfEqualKinds)
{
    struct Case {
        std::vector<Kind> raw;
        std::vector<Kind> expected;
        std::optional<Kind> last;
    };
    // Only neighbours are compared. Two time-outs followed by a local failure become one of each,
    // but a time-out that returns after a local failure is kept, so the order of events stays
    // readable.
    const Case cases[] = {
        {{Kind::cloudTimeout, Kind::cloudTimeout, Kind::localEngine},
         {Kind::cloudTimeout, Kind::localEngine},
         Kind::localEngine},
        {{Kind::cloudTimeout, Kind::localEngine, Kind::cloudTimeout},
         {Kind::cloudTimeout, Kind::localEngine, Kind::cloudTimeout},
         Kind::cloudTimeout},
        {{Kind::missingModel, Kind::missingModel, Kind::cloudTimeout},
         {Kind::missingModel, Kind::cloudTimeout},
         Kind::cloudTimeout},
        {{}, {}, std::nullopt},
    };
    const QUuid utterance = QUuid::createUuid();
    for (const Case& c : cases) {
        const TranscriptionResultMetadata metadata(utterance,
                                                   TranscriptionResultSource::localWhisper,
                                                   TranscriptionFallbackTier::localWhisper, c.raw);
        EXPECT_EQ(metadata.failureKinds(), c.expected);
        // The single kind is the last one in the list, and there is none when the list is empty.
        EXPECT_EQ(metadata.failureKind(), c.last);
        EXPECT_EQ(metadata.utteranceID(), utterance);
    }
}

TEST(TranscriptionResultMetadata, EqualityComparesEveryField)
{
    const QUuid id = QUuid::createUuid();
    const TranscriptionResultMetadata base(id, TranscriptionResultSource::cloudReplay,
                                           TranscriptionFallbackTier::none, {Kind::translation});
    // The doubled kind collapses to one when the record is built, so equality sees the same list
    // as in base.
    EXPECT_EQ(base, TranscriptionResultMetadata(id, TranscriptionResultSource::cloudReplay,
                                                TranscriptionFallbackTier::none,
                                                {Kind::translation, Kind::translation}));
    // This check and the two after it each change one field: the source, then the failure kinds,
    // then the id.
    EXPECT_NE(base,
              TranscriptionResultMetadata(id, TranscriptionResultSource::localWhisper,
                                          TranscriptionFallbackTier::none, {Kind::translation}));
    EXPECT_NE(base, TranscriptionResultMetadata(id, TranscriptionResultSource::cloudReplay,
                                                TranscriptionFallbackTier::none, {}));
    EXPECT_NE(base, TranscriptionResultMetadata(
                        QUuid::createUuid(), TranscriptionResultSource::cloudReplay,
                        TranscriptionFallbackTier::none, {Kind::translation}));
}

TEST(TranscriptionJobResult, CarriesMetadataInEveryCase)
{
    const TranscriptionResultMetadata metadata(
        QUuid::createUuid(), TranscriptionResultSource::localWhisper,
        TranscriptionFallbackTier::none, {Kind::rewriteWarning});
    const auto warning =
        TranscriptionJobResult::successWithWarning("raw text", "Rewrite failed.", metadata);
    EXPECT_EQ(warning.metadata(), metadata);
    // std::get throws if the variant holds another alternative, so the test stops here before
    // reading the warning.
    ASSERT_TRUE(std::holds_alternative<TranscriptionJobResult::SuccessWithWarning>(warning.value));
    EXPECT_EQ(std::get<TranscriptionJobResult::SuccessWithWarning>(warning.value).warningMessage,
              "Rewrite failed.");
    const auto failure =
        TranscriptionJobResult::failure("No recorded audio was captured. Try again.", metadata);
    EXPECT_EQ(std::get<TranscriptionJobResult::Failure>(failure.value).message,
              "No recorded audio was captured. Try again.");
}

TEST(TranscriptionJobRequest, EqualityIsFieldByFieldAndOrderSensitive)
{
    TranscriptionJobRequest first;
    first.utteranceID = QUuid::createUuid();
    first.glossaryTerms = {"Rezuror", "Kubernetes"};
    first.recordingURL = QUrl::fromLocalFile("/tmp/rezuror-recording-1.caf");
    // The copy takes the random id along. A second request with an id of its own would differ for
    // that reason alone.
    TranscriptionJobRequest second = first;
    EXPECT_EQ(first, second);

    // The same two terms in another order make a different request.
    second.glossaryTerms = {"Kubernetes", "Rezuror"};
    EXPECT_NE(first, second);

    // Starting again from first makes the next change the only difference. The same is done before
    // the writing style is set.
    second = first;
    second.liveTranslationMode = {true, LiveTranslationLanguage::korean,
                                  LiveTranslationLanguage::english};
    EXPECT_NE(first, second);

    second = first;
    second.writingStyleContext = WritingStyleContext{
        "com.example.mail", WritingStyleCategory::email,
        WritingStyleProfile::make(WritingTone::formal, "  ", WritingLength::natural, " x ")};
    EXPECT_NE(first, second);
    // A description of blanks only is stored as no value, while " x " is trimmed to "x".
    EXPECT_EQ(second.writingStyleContext->profile.customToneDescription, std::nullopt);
    EXPECT_EQ(second.writingStyleContext->profile.customHabits, "x");
}

TEST(RawValues, UnknownStringsDecodeToNothing)
{
    EXPECT_EQ(transcriptionResultSourceFromRawValue("serverASRLocalFormat"),
              TranscriptionResultSource::serverASRLocalFormat);
    // "server" is only the beginning of a known raw value, and a partial match does not count.
    EXPECT_EQ(transcriptionResultSourceFromRawValue("server"), std::nullopt);
    EXPECT_EQ(dictationProcessingModeFromRawValue("notes"), DictationProcessingMode::notes);
    EXPECT_EQ(dictationProcessingModeFromRawValue("Cloud"), std::nullopt);
    EXPECT_EQ(transcriptionFailureKindFromRawValue("rewriteWarning"), Kind::rewriteWarning);
    // Adding or removing a kind breaks this count, which must then be changed along with the list.
    EXPECT_EQ(allTranscriptionFailureKinds.size(), 12u);
    for (Kind kind : allTranscriptionFailureKinds) {
        // Reading back each value also shows that no two kinds share a raw string, because one of
        // them would then come back as the other.
        EXPECT_EQ(transcriptionFailureKindFromRawValue(toRawValue(kind)), kind);
    }
}

TEST(LiveTranslationLanguage, FixedOrderAndCodes)
{
    // The test stops here if the size is wrong, so index 13 below is within the list.
    ASSERT_EQ(allLiveTranslationLanguages.size(), 48u);
    EXPECT_EQ(allLiveTranslationLanguages.front(), LiveTranslationLanguage::automatic);
    // Positions are part of what is checked: a language inserted before this one would shift it
    // and fail the test.
    EXPECT_EQ(allLiveTranslationLanguages[13], LiveTranslationLanguage::korean);
    EXPECT_EQ(allLiveTranslationLanguages.back(), LiveTranslationLanguage::welsh);
    EXPECT_EQ(localeCode(LiveTranslationLanguage::automatic), "multi");
    EXPECT_EQ(displayName(LiveTranslationLanguage::automatic), "Multilingual");
    EXPECT_EQ(localeCode(LiveTranslationLanguage::korean), "ko");
    EXPECT_EQ(localeCode(LiveTranslationLanguage::welsh), "cy");
    for (LiveTranslationLanguage language : allLiveTranslationLanguages) {
        // The lookup must undo toRawValue for each language in the list, so a new entry needs both
        // directions as well as a locale code.
        EXPECT_EQ(liveTranslationLanguageFromRawValue(toRawValue(language)), language);
        EXPECT_FALSE(localeCode(language).isEmpty());
    }
    EXPECT_EQ(liveTranslationLanguageFromRawValue("Korean"), std::nullopt);
}

} // namespace
} // namespace rezuror
