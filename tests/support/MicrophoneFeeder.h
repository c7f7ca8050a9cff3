#pragma once

#include "support/TestServices.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace rezuror::test {

// The sample format of the PulseAudio pipe source that scripts/test-services creates. Keep
// these in step with that script.
struct MicrophoneFormat {
    static constexpr const char* pulseFormat = "s16le";
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 1;
    static constexpr int bytesPerFrame = 2 * channels;
};

// Mono samples in [-1, 1] at MicrophoneFormat::sampleRate, as raw pipe-source bytes (each
// sample repeated on every channel).
QByteArray toMicrophonePcm(std::span<const float> samples);

// Plays audio into the pipe microphone from a background thread, since a FIFO write blocks
// until PulseAudio reads it. Like a real microphone it runs on a clock: in realTime pacing it
// writes 10 ms chunks at the sample rate and, when nothing is queued, writes silence; in
// asFastAsRead pacing it writes the queued audio as fast as the pipe accepts it and nothing
// else. Destroying the feeder stops it.
//
// PulseAudio reads the FIFO only while something records from the pipe source; until then
// writes wait, and up to 64 KiB (about 0.7 s) sits in the pipe and reaches the recorder
// first once it starts. Start recording before feeding what the test listens for.
// Only one feeder at a time per FIFO (tests using it take the "pulse-mic" resource lock).
class MicrophoneFeeder {
public:
    enum class Pacing { realTime, asFastAsRead };

    explicit MicrophoneFeeder(Pacing pacing = Pacing::realTime,
                              QString fifoPath = microphoneFifoPath());
    ~MicrophoneFeeder();
    MicrophoneFeeder(const MicrophoneFeeder&) = delete;
    MicrophoneFeeder& operator=(const MicrophoneFeeder&) = delete;

    // Opens the FIFO and starts the writing thread. Fails when the FIFO is missing or has no
    // reader (PulseAudio is not running).
    std::expected<void, QString> start();

    // Queue audio behind what is already queued; they return at once.
    void feedSamples(std::span<const float> samples); // mono, MicrophoneFormat::sampleRate
    void feedPcm(const QByteArray& pcm);              // raw bytes in MicrophoneFormat
    void feedSilence(std::chrono::milliseconds duration);
    std::expected<void, QString> feedSpeech(const QString& text); // espeak-ng speech

    // Waits until every queued byte has gone into the FIFO (it may still sit in the pipe or
    // in PulseAudio's buffers). False on time-out or after a write error.
    bool waitUntilDrained(std::chrono::milliseconds timeout);
    bool isDrained() const;
    // Drops whatever is queued and not yet written, the piece being written included; the
    // feeder goes on with silence (realTime) or waits (asFastAsRead).
    void discardQueued();

    qint64 queuedBytesWritten() const { return queuedBytesWritten_.load(); }

    // Whether the FIFO is full and PulseAudio has taken nothing from it for a while: nothing
    // records from the pipe source. Then the next read of the microphone shows here.
    bool isFull() const { return full_.load(); }
    // The first moment after `since` at which PulseAudio read from the full FIFO again: the
    // microphone's first read for a recording that started then, as this thread saw the pipe
    // become writable. Only the latest few such moments are kept.
    std::optional<std::chrono::steady_clock::time_point>
    firstReadAfterFull(std::chrono::steady_clock::time_point since) const;
    QString error() const; // the first write error, empty if none

    void stop();

private:
    void run();
    void setError(const QString& message);

    const Pacing pacing_;
    const QString fifoPath_;
    int fd_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> queue_;
    std::atomic<bool> stopping_{false};
    bool failed_ = false;
    bool discardRequested_ = false; // guarded by mutex_
    QString error_;
    qint64 queuedBytesTotal_ = 0; // guarded by mutex_
    std::atomic<qint64> queuedBytesWritten_{0};
    std::atomic<bool> full_{false};
    std::deque<std::chrono::steady_clock::time_point> readsAfterFull_; // guarded by mutex_
};

} // namespace rezuror::test
