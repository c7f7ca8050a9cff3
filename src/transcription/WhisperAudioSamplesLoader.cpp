/*
 * Decodes a recording with libsndfile, averages its channels and resamples the mix with soxr
 * unless it is already at 16000 Hz. The audio moves through three buffers in turn: interleaved,
 * mono and converted. Length is checked against the header first and then against the frames
 * really read. Problems come back as error values at the step that meets them.
 */
#include "transcription/WhisperAudioSamplesLoader.h"

#include <QFile>

#include <sndfile.h>
#include <soxr.h>

#include <cmath>
#include <limits>
#include <memory>

namespace rezuror {

namespace {

using Failure = WhisperAudioSamplesLoader::Failure;

std::unexpected<Failure> conversionFailed(const char* details)
{
    return std::unexpected<Failure>(
        WhisperModelTranscriptionError::audioConversionFailed(QString::fromUtf8(details)));
}

// Lets the unique_ptr close the file on every return path, errors included.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

} // namespace

std::expected<std::vector<float>, Failure>
WhisperAudioSamplesLoader::loadRecordingSamples(const QString& recordingPath)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(
        sf_open(QFile::encodeName(recordingPath).constData(), SFM_READ, &info));
    // There is no handle to ask after a failed open; a null argument fetches the library's message
    // for that case.
    if (!file) {
        return std::unexpected<Failure>(
            AudioFileError{recordingPath, QString::fromUtf8(sf_strerror(nullptr))});
    }
    if (info.frames <= 0) {
        return std::unexpected<Failure>(WhisperModelTranscriptionError::emptyTranscript());
    }
    if (info.channels <= 0 || info.channels > maximumChannels || info.samplerate <= 0) {
        return conversionFailed("Couldn't create the audio converter.");
    }
    // The frame count in a header is a claim, not a measure: a few damaged bytes can claim
    // days of audio. The samples are read in blocks, so memory follows what the file really
    // holds, and a recording longer than any dictation or chunk is refused before it fills
    // memory.
    const auto channels = static_cast<std::size_t>(info.channels);
    // Counted in frames, so the channel count does not shorten the limit: at 48000 Hz it is 7200 *
    // 48000 = 345,600,000 frames.
    const auto maximumFrames = static_cast<std::size_t>(maximumRecordingDuration.count()) *
                               static_cast<std::size_t>(info.samplerate);
    if (static_cast<quint64>(info.frames) > maximumFrames) {
        return conversionFailed("The recording is too long to convert in one pass.");
    }
    // A block is at most 1,048,576 floats (4 MiB) whatever the layout: 524,288 frames for stereo,
    // 1024 frames for 1024 channels.
    const std::size_t blockFrames = std::max<std::size_t>(1, (1u << 20) / channels);
    std::vector<float> interleaved;
    std::size_t framesRead = 0;
    while (true) {
        try {
            // Makes room for one full block past what was read. Growing may move the storage, so
            // the write position is taken from `data()` again on each turn.
            interleaved.resize((framesRead + blockFrames) * channels);
        } catch (const std::bad_alloc&) {
            return conversionFailed("Couldn't allocate the input audio buffer.");
        }
        const sf_count_t read =
            sf_readf_float(file.get(), interleaved.data() + framesRead * channels,
                           static_cast<sf_count_t>(blockFrames));
        // A decoding error can come with a short count, so it is checked before a short read is
        // taken as the end of the file.
        if (read < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) {
            return std::unexpected<Failure>(
                AudioFileError{recordingPath, QString::fromUtf8(sf_strerror(file.get()))});
        }
        framesRead += static_cast<std::size_t>(read);
        if (framesRead > maximumFrames) {
            return conversionFailed("The recording is too long to convert in one pass.");
        }
        // A recording that is an exact multiple of the block size takes one more turn, which reads
        // 0 frames and ends here.
        if (static_cast<std::size_t>(read) < blockFrames) {
            break;
        }
    }
    interleaved.resize(framesRead * channels);
    if (framesRead == 0) {
        return std::unexpected<Failure>(WhisperModelTranscriptionError::emptyTranscript());
    }

    std::vector<float> mono(framesRead);
    for (std::size_t frame = 0; frame < framesRead; ++frame) {
        float sum = 0.0f;
        for (std::size_t channel = 0; channel < channels; ++channel) {
            sum += interleaved[frame * channels + channel];
        }
        // Dividing by the channel count keeps the mix within the range of its inputs: 0.8 and 0.4
        // give 0.6, not 1.2.
        mono[frame] = sum / static_cast<float>(channels);
    }
    interleaved = {};
    if (info.samplerate == whisperSampleRate) {
        return mono;
    }

    const double ratio = static_cast<double>(whisperSampleRate) / info.samplerate;
    // Rounded up to leave room for a fractional last sample: 44,101 frames at 44100 Hz come to
    // about 16000.4, so 16,001 slots.
    const auto capacity = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::ceil(ratio * static_cast<double>(framesRead))));
    if (capacity > std::numeric_limits<quint32>::max()) {
        return conversionFailed("The recording is too long to convert in one pass.");
    }
    std::vector<float> converted;
    try {
        converted.resize(capacity);
    } catch (const std::bad_alloc&) {
        return conversionFailed("Couldn't allocate the converted audio buffer.");
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error =
        soxr_oneshot(info.samplerate, whisperSampleRate, 1, mono.data(), framesRead, &consumed,
                     converted.data(), capacity, &produced, &io, &quality, nullptr);
    // soxr reports a failure as a message string; null means success.
    if (error) {
        return std::unexpected<Failure>(
            WhisperModelTranscriptionError::audioConversionFailed(QString::fromUtf8(error)));
    }
    // Only `produced` samples are real; the zeros behind them would reach the model as added
    // silence.
    converted.resize(produced);
    if (converted.empty()) {
        return std::unexpected<Failure>(WhisperModelTranscriptionError::emptyTranscript());
    }
    return converted;
}

} // namespace rezuror
