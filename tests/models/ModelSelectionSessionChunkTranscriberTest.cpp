#include "models/ModelSelectionSessionChunkTranscriber.h"
#include "cloud/CloudSpeechToTextTranscriberResolving.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "support/SpeechSamples.h"
#include "support/TestWhisperModel.h"
#include "transcription/SystemExternalCommandExecutor.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

class OneKeyStore final : public ProviderAPIKeyStoring {
public:
    // Having a key for one provider lets the tests reach both sides of the key check: groq passes
    // it, deepgram stops there.
    std::optional<QString> loadProviderAPIKey(CloudSTTProvider provider) override
    {
        return provider == CloudSTTProvider::groq ? std::optional(QStringLiteral("gsk-test"))
                                                  : std::nullopt;
    }
    std::expected<void, platform::KeyringError> saveProviderAPIKey(const QString&,
                                                                    CloudSTTProvider) override
    {
        return {};
    }
    void removeProviderAPIKey(CloudSTTProvider) override {}
};

// The real engine on the generated model, the real sox through the real executor.
class ChunkTranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fatal assertions here keep the test body from running without a folder, a chunk or a
        // model.
        ASSERT_TRUE(temporary.isValid());
        chunk = temporary.path() + "/chunk-1.wav";
        ASSERT_TRUE(test::synthesizeSpeechWav("the meeting starts now", 48000, 1, chunk));
        model = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(model.isEmpty());
    }

    // Builds a transcriber around the fixture's own collaborators. The last argument is the
    // temporary folder, which `sessionFiles` searches for leftovers.
    ModelSelectionSessionChunkTranscriber transcriber(SessionChunkTranscriptionMode mode,
                                                      LiveTranslationMode translation = {})
    {
        return ModelSelectionSessionChunkTranscriber(mode, translation, engine, keys,
                                                     translationKey, resolver, translator, executor,
                                                     temporary.path());
    }
    QStringList sessionFiles() const
    {
        return QDir(temporary.path()).entryList({"rezuror-session-cloud-*"}, QDir::Files);
    }

    QTemporaryDir temporary;
    QString chunk;
    QString model;
    // Declared before `engine`, whose initializer uses it; members are constructed in declaration
    // order.
    NoOpLocalTranscriptionSignalLogger signals_;
    WhisperCppModelTranscriber engine{signals_, 2, WhisperContextCache::shared()};
    OneKeyStore keys;
    NoOpTranscriptTranslationAPIKeyProvider translationKey;
    NoOpCloudSpeechToTextTranscriberResolver resolver;
    NoOpTranscriptTranslator translator;
    SystemExternalCommandExecutor executor;
};

TEST_F(ChunkTranscriberTest, ALocalChunkOfSpeechBecomesTheEnginesText)
{
    auto subject = transcriber(SessionChunkLocalMode{model});
    const auto text = subject.transcribeChunk(chunk);
    ASSERT_TRUE(text.has_value()) << description(text.error()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(chunk)) << "the chunk is handed over unchanged";
}

TEST_F(ChunkTranscriberTest, WithoutAModelTheChunkFailsCleanly)
{
    auto subject = transcriber(SessionChunkLocalMode{temporary.path() + "/no-model.bin"});
    const auto text = subject.transcribeChunk(chunk);
    ASSERT_FALSE(text.has_value());
    // The error is a variant within a variant: first the local failure is picked out, then the
    // engine's own error inside it. Checking the alternative first matters, because `std::get`
    // throws on the wrong one.
    const auto* local = std::get_if<LocalTranscriptionFailure>(&text.error());
    ASSERT_NE(local, nullptr);
    ASSERT_TRUE(std::holds_alternative<WhisperModelTranscriptionError>(*local));
    EXPECT_EQ(std::get<WhisperModelTranscriptionError>(*local).kind,
              WhisperModelTranscriptionError::Kind::modelFileMissing);
}

TEST_F(ChunkTranscriberTest, WithoutACloudKeyTheChunkFailsAtOnceAndMakesNoFile)
{
    // The key store has nothing for deepgram, so the chunk is refused before any session file is
    // left in the folder.
    auto subject = transcriber(
        SessionChunkCloudMode{CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3});
    const auto text = subject.transcribeChunk(chunk);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(description(text.error()), "Cloud transcription failed. Missing API key.");
    EXPECT_TRUE(sessionFiles().isEmpty());
}

TEST_F(ChunkTranscriberTest, ACloudChunkIsConvertedAndItsTemporaryWavRemovedWhateverTheOutcome)
{
    auto subject = transcriber(
        SessionChunkCloudMode{CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo});
    // With a groq key present the chunk passes the key check and is converted, and the failure
    // then comes from the resolver. The temporary WAV must be gone even on this path.
    const auto text = subject.transcribeChunk(chunk);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(description(text.error()),
              "Cloud transcription failed. Cloud transcription is not available.")
        << "the conversion succeeded and the provider was asked";
    EXPECT_TRUE(sessionFiles().isEmpty());

    // The same transcriber now gets a chunk that doesn't exist. It reports a failed conversion
    // rather than an unavailable provider, which shows that conversion runs before the provider is
    // asked.
    const auto broken = subject.transcribeChunk(temporary.path() + "/missing-chunk.wav");
    ASSERT_FALSE(broken.has_value());
    const auto* local = std::get_if<LocalTranscriptionFailure>(&broken.error());
    ASSERT_NE(local, nullptr) << description(broken.error()).toStdString();
    EXPECT_EQ(std::get<WhisperModelTranscriptionError>(*local).kind,
              WhisperModelTranscriptionError::Kind::audioConversionFailed);
    // Checked again because a failed conversion is a separate way out and must not leave a partial
    // file either.
    EXPECT_TRUE(sessionFiles().isEmpty());
}

TEST_F(ChunkTranscriberTest, TranslationWithoutAKeyDiscardsTheTranscript)
{
    // Translation is switched on from English to Korean while no key is available. The same model
    // and chunk give text without translation; here the caller gets the error and no untranslated
    // text.
    LiveTranslationMode translation{true, LiveTranslationLanguage::english,
                                    LiveTranslationLanguage::korean};
    auto subject = transcriber(SessionChunkLocalMode{model}, translation);
    const auto text = subject.transcribeChunk(chunk);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(description(text.error()),
              "Save a Google Translation API key to translate transcripts.");
}

} // namespace
} // namespace rezuror
