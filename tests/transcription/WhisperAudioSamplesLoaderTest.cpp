#include "transcription/WhisperAudioSamplesLoader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rezuror {
namespace {

constexpr int realFrames = 1600; // 0.1 s at 16 kHz

// A small, valid FLAC recording whose stream header then claims `claimedFrames` frames.
// FLAC keeps the total in a 36-bit field of its first metadata block, and the audio file
// reader reports it as the frame count without looking at the data.
QByteArray flacClaimingFrames(const QString& path, quint64 claimedFrames)
{
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        return {};
    }
    std::vector<float> tone(realFrames);
    for (int i = 0; i < realFrames; ++i) {
        tone[static_cast<std::size_t>(i)] = (i % 40 < 20) ? 0.25f : -0.25f;
    }
    sf_writef_float(file, tone.data(), realFrames);
    sf_close(file);

    QFile written(path);
    if (!written.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = written.readAll();
    written.close();
    // "fLaC", a 4-byte block header, then STREAMINFO: 10 bytes of block and frame sizes, and
    // 8 bytes of rate (20 bits), channels (3), bits per sample (5) and total samples (36).
    auto* info8 = reinterpret_cast<unsigned char*>(bytes.data()) + 4 + 4 + 10;
    info8[3] = static_cast<unsigned char>((info8[3] & 0xF0) | ((claimedFrames >> 32) & 0x0F));
    info8[4] = static_cast<unsigned char>(claimedFrames >> 24);
    info8[5] = static_cast<unsigned char>(claimedFrames >> 16);
    info8[6] = static_cast<unsigned char>(claimedFrames >> 8);
    info8[7] = static_cast<unsigned char>(claimedFrames);
    if (!written.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        written.write(bytes) != bytes.size()) {
        return {};
    }
    return bytes;
}

enum class Outcome { samples, refusedAsDamagedOrTooLong, allocationFailed, otherFailure };

void PrintTo(Outcome outcome, std::ostream* out)
{
    static const char* const names[] = {"samples", "refusedAsDamagedOrTooLong", "allocationFailed",
                                        "otherFailure"};
    *out << names[static_cast<int>(outcome)];
}

Outcome
outcomeOf(const std::expected<std::vector<float>, WhisperAudioSamplesLoader::Failure>& loaded)
{
    if (loaded) {
        return loaded->size() <= std::size_t(realFrames) + 16 ? Outcome::samples
                                                              : Outcome::otherFailure;
    }
    if (const auto* error = std::get_if<WhisperModelTranscriptionError>(&loaded.error())) {
        if (error->detail.contains(QStringLiteral("allocate"))) {
            return Outcome::allocationFailed;
        }
        if (error->detail.contains(QStringLiteral("too long"))) {
            return Outcome::refusedAsDamagedOrTooLong;
        }
        return Outcome::otherFailure;
    }
    return Outcome::refusedAsDamagedOrTooLong; // the file reader's own refusal
}

// Loads in a child process whose address space is capped a little above what it uses now,
// so that asking for the memory a header claims fails there instead of filling the machine.
Outcome loadWithCappedMemory(const QString& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        rlimit cap{};
        ::getrlimit(RLIMIT_AS, &cap);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        const rlim_t now =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        cap.rlim_cur = now + (256ull << 20);
        ::setrlimit(RLIMIT_AS, &cap);
#endif
        ::_exit(static_cast<int>(outcomeOf(WhisperAudioSamplesLoader::loadRecordingSamples(path))));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return Outcome::otherFailure;
    }
    return static_cast<Outcome>(WEXITSTATUS(status));
}

struct ClaimCase {
    const char* name;
    quint64 claimedFrames;
    Outcome expected;
};

void PrintTo(const ClaimCase& claim, std::ostream* out)
{
    *out << claim.name;
}

class WhisperAudioSamplesLoaderClaims : public testing::TestWithParam<ClaimCase> {};

// A damaged header that claims far more frames than the file holds costs no more memory
// than the file's real samples: a claim within the longest recording loads what is there,
// one beyond it is refused before anything is allocated.
TEST_P(WhisperAudioSamplesLoaderClaims, MemoryFollowsTheSamplesNotTheHeader)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("claims.flac"));
    const QByteArray bytes = flacClaimingFrames(path, GetParam().claimedFrames);
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_LT(bytes.size(), 8192) << "the recording should be tiny";

    EXPECT_EQ(loadWithCappedMemory(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    DamagedHeaders, WhisperAudioSamplesLoaderClaims,
    testing::Values(
        // Four billion frames (about 69 hours): beyond the longest recording.
        ClaimCase{"FourBillionFrames", 4'000'000'000ull, Outcome::refusedAsDamagedOrTooLong},
        // One and a half hours of audio claimed by a file of a tenth of a second.
        ClaimCase{"NinetyMinutes", 90ull * 60 * 16000, Outcome::samples},
        ClaimCase{"TheTruth", realFrames, Outcome::samples}),
    [](const testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
