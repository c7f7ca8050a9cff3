/*
 * Loads a whole audio file into memory through libsndfile, so that tests can check its layout and
 * samples.
 */
#pragma once

#include <QFile>
#include <QString>

#include <sndfile.h>

#include <optional>
#include <vector>

namespace rezuror::test {

// What libsndfile reads from an audio file: its layout and its samples as floats,
// channels interleaved.
struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // SF_FORMAT_* container | subtype
    std::vector<float> samples;

    // Six samples in two channels are three frames; without channels the answer is 0 instead of a
    // division by zero.
    long long frames() const
    {
        return channels > 0 ? static_cast<long long>(samples.size()) / channels : 0;
    }
};

inline std::optional<DecodedAudio> readAudioFile(const QString& path)
{
    // libsndfile wants the format field zeroed before a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        return std::nullopt;
    }
    DecodedAudio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    audio.samples.resize(static_cast<std::size_t>(info.frames) *
                         static_cast<std::size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    // Fewer frames may be read than the header announces; the unread tail is cut off.
    audio.samples.resize(static_cast<std::size_t>(read) * static_cast<std::size_t>(info.channels));
    return audio;
}

} // namespace rezuror::test
