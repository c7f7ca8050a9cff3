// A recording whose program was killed while writing it, as the next start finds it.
#include "audio/InterruptedRecordingRepair.h"
#include "audio/RecordingBufferWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace rezuror {
namespace {

// A double, so that framesWritten / sampleRate below is not cut to whole seconds: 24000 / 16000 =
// 1.5.
constexpr double sampleRate = 16000;
constexpr std::size_t framesWritten = 24000; // 1.5 s

// Writes `framesWritten` frames through the program's own recording writer in a child
// process, which then ends without closing the file, as a killed program does.
void recordAndDie(const QString& path, bool closes)
{
    // A failed ASSERT here returns from this function only; the calling test goes on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child leaves only through _exit, which runs no destructors or exit handlers, so an
        // open writer stays unfinished. Codes 2 and 3 tell the parent's check which step failed.
        auto format = platform::AudioFormat::standard(sampleRate, 1);
        if (!format)
            ::_exit(2);
        auto writer = RecordingBufferWriter::create(path, *format);
        if (!writer)
            ::_exit(3);
        std::vector<float> samples(1600, 0.25f);
        // 24000 is a whole multiple of 1600, so 15 writes give exactly framesWritten; another
        // count would overshoot.
        for (std::size_t written = 0; written < framesWritten; written += samples.size())
            (*writer)->write(reinterpret_cast<const std::byte*>(samples.data()), samples.size());
        // Destroying the writer ends the recording in the ordinary way before the process exits.
        if (closes)
            writer->reset();
        ::_exit(0);
    }
    int status = 0;
    // Waiting reaps the child and makes sure that nothing is still writing when the test opens the
    // file.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Counts the frames libsndfile can really decode: -1 if the file does not open, -2 if fewer frames
// come out than the header promises.
sf_count_t readableFrames(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1;
    // One float per frame is enough for mono files only. The extra element keeps the buffer from
    // being empty when the file reports 0 frames.
    std::vector<float> samples(static_cast<std::size_t>(info.frames) + 1);
    const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return read == info.frames ? info.frames : -2;
}

TEST(InterruptedRecordingRepair, AKilledRecordingReadsWholeOnceRepaired)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("rezuror-session-killed-chunk-0.caf");
    recordAndDie(path, false);
    ASSERT_EQ(readableFrames(path), 0) << "a killed recording reads as empty before the repair";

    const auto seconds = InterruptedRecordingRepair::repairDataLength(path);
    ASSERT_TRUE(seconds.has_value()) << seconds.error().toStdString();
    EXPECT_DOUBLE_EQ(*seconds, framesWritten / sampleRate);
    EXPECT_EQ(readableFrames(path), static_cast<sf_count_t>(framesWritten));
    // A second repair finds nothing to do and says the same length.
    EXPECT_EQ(InterruptedRecordingRepair::repairDataLength(path), *seconds);
}

TEST(InterruptedRecordingRepair, AClosedRecordingIsLeftAsItIs)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("closed.caf");
    recordAndDie(path, true);
    // The whole file is compared byte by byte, because an equal duration alone would not show that
    // the repair wrote nothing.
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    EXPECT_EQ(InterruptedRecordingRepair::repairDataLength(path), framesWritten / sampleRate);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

TEST(InterruptedRecordingRepair, AFileThatIsNoRecordingIsRefusedUnchanged)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("other.caf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A WAVE header under a .caf name: the content has to decide, not the extension. A missing
    // file must likewise come back as an error.
    file.write("RIFF0000WAVEfmt ");
    file.close();
    EXPECT_FALSE(InterruptedRecordingRepair::repairDataLength(path).has_value());
    EXPECT_FALSE(
        InterruptedRecordingRepair::repairDataLength(folder.filePath("missing.caf")).has_value());
}

} // namespace
} // namespace rezuror
