// whisper.cpp itself, on the small model the tests write: it must load that model and run
// the whole pipeline on real speech, and refuse damaged model files without crashing.

#include "support/SpeechSamples.h"
#include "support/TestWhisperModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <whisper.h>

#include <functional>
#include <memory>
#include <ostream>

namespace rezuror::test {
namespace {

using Context = std::unique_ptr<whisper_context, decltype(&whisper_free)>;

Context loadModel(const QString& path)
{
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    return Context(whisper_init_from_file_with_params(QFile::encodeName(path).constData(), params),
                   &whisper_free);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TestWhisperModel, SameSeedGivesSameFileAndOtherSeedOtherWeights)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString first = directory.filePath("first.bin");
    const QString again = directory.filePath("again.bin");
    const QString other = directory.filePath("other.bin");
    ASSERT_TRUE(writeTestWhisperModel(first, 7));
    ASSERT_TRUE(writeTestWhisperModel(again, 7));
    ASSERT_TRUE(writeTestWhisperModel(other, 8));

    const QByteArray firstBytes = fileBytes(first);
    EXPECT_GT(firstBytes.size(), 7'000'000);
    EXPECT_LT(firstBytes.size(), 8'000'000);
    EXPECT_TRUE(firstBytes.startsWith("lmgg")); // the ggml magic, little-endian
    EXPECT_EQ(firstBytes, fileBytes(again));
    const QByteArray otherBytes = fileBytes(other);
    ASSERT_EQ(otherBytes.size(), firstBytes.size());
    EXPECT_NE(otherBytes, firstBytes);
}

TEST(WhisperSmoke, LoadsTheTestModelAndTranscribesSpeech)
{
    const QString model = cachedTestWhisperModelPath();
    ASSERT_FALSE(model.isEmpty());
    const Context context = loadModel(model);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(whisper_model_n_vocab(context.get()), TestWhisperModelShape::vocabularySize);
    EXPECT_EQ(whisper_model_n_audio_state(context.get()), TestWhisperModelShape::state);
    EXPECT_EQ(whisper_model_n_text_layer(context.get()), TestWhisperModelShape::layers);
    EXPECT_EQ(whisper_is_multilingual(context.get()), 0);

    const std::vector<float> speech =
        speechSamples16kMono("Testing one two three, this is a short dictation.");
    ASSERT_GT(speech.size(), 16000u); // more than a second of audio

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = 2;
    params.language = "en";
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    ASSERT_EQ(whisper_full(context.get(), params, speech.data(), static_cast<int>(speech.size())),
              0);

    const int segments = whisper_full_n_segments(context.get());
    EXPECT_GE(segments, 0);
    for (int i = 0; i < segments; ++i) {
        EXPECT_NE(whisper_full_get_segment_text(context.get(), i), nullptr);
        EXPECT_LE(whisper_full_get_segment_t0(context.get(), i),
                  whisper_full_get_segment_t1(context.get(), i));
    }
}

// How whisper.cpp itself treats damaged files. It refuses most, but it counts a tensor as
// loaded even when the file ends inside its data, so a file cut within its last tensor loads.
// (A file cut inside its header is worse: the loader reads uninitialised sizes and may abort
// the process, so no case cuts there.) Whoever accepts a model file must check its structure
// and full size before whisper.cpp sees it; these cases pin why.
struct DamagedModel {
    const char* name;
    std::function<std::expected<void, QString>(const QString& source, const QString& target)> make;
    bool whisperLoadsIt;
};

void PrintTo(const DamagedModel& model, std::ostream* out)
{
    *out << model.name;
}

class WhisperOnDamagedModel : public ::testing::TestWithParam<DamagedModel> {};

TEST_P(WhisperOnDamagedModel, LoadsOnlyWhatItCanDetectNoFaultIn)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString source = cachedTestWhisperModelPath();
    ASSERT_FALSE(source.isEmpty());
    const QString damaged = directory.filePath("damaged.bin");
    const auto made = GetParam().make(source, damaged);
    ASSERT_TRUE(made) << made.error().toStdString();

    EXPECT_EQ(loadModel(damaged) != nullptr, GetParam().whisperLoadsIt);
}

std::expected<void, QString> cutInTheTensors(const QString& source, const QString& target)
{
    return writeTruncatedCopy(source, target);
}
std::expected<void, QString> cutInsideTheLastTensor(const QString& source, const QString& target)
{
    return writeTruncatedCopy(source, target, QFile(source).size() - 100);
}
std::expected<void, QString> emptyFile(const QString& source, const QString& target)
{
    return writeTruncatedCopy(source, target, 0);
}
std::expected<void, QString> badMagic(const QString& source, const QString& target)
{
    return writeCorruptCopy(source, target);
}
std::expected<void, QString> noFile(const QString&, const QString&)
{
    return {};
}

INSTANTIATE_TEST_SUITE_P(Cases, WhisperOnDamagedModel,
                         ::testing::Values(DamagedModel{"CutInTheTensors", cutInTheTensors, false},
                                           DamagedModel{"EmptyFile", emptyFile, false},
                                           DamagedModel{"BadMagic", badMagic, false},
                                           DamagedModel{"MissingFile", noFile, false},
                                           DamagedModel{"CutInsideTheLastTensor",
                                                        cutInsideTheLastTensor, true}),
                         [](const ::testing::TestParamInfo<DamagedModel>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace rezuror::test
