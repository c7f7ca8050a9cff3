#pragma once

#include <QString>

#include <expected>
#include <vector>

namespace rezuror::test {

// Real speech for audio and transcription tests, made by espeak-ng and converted by sox
// (both run as child processes with argument lists).

// Synthesizes `text` into a 16-bit PCM WAV file with the given rate and channel count.
std::expected<void, QString> synthesizeSpeechWav(const QString& text, int sampleRate, int channels,
                                                 const QString& path);

// Decoded content of a WAV file: samples in [-1, 1], channels interleaved.
struct WavAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    double durationSeconds() const
    {
        return channels > 0 && sampleRate > 0
                   ? static_cast<double>(samples.size()) / channels / sampleRate
                   : 0.0;
    }
};

// Reads a RIFF/WAVE file with 8/16/24/32-bit integer PCM or 32-bit float samples.
std::expected<WavAudio, QString> readWavFile(const QString& path);

// Mono speech samples in [-1, 1] at `sampleRate`.
std::expected<std::vector<float>, QString> speechSamples(const QString& text, int sampleRate);

// Mono 16 kHz speech, the input format whisper.cpp takes. Empty when synthesis failed.
std::vector<float> speechSamples16kMono(const QString& text);

} // namespace rezuror::test
