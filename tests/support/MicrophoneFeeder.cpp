/*
 * Feeds 16-bit PCM into a named pipe that acts as a microphone. Callers append pieces to a queue
 * under a mutex; one writing thread takes them in order, waits for room in the pipe and writes
 * them, either on a clock with silence in the gaps or as fast as the pipe accepts them. Two
 * running totals, bytes queued and queued bytes written, tell when everything has gone out, so
 * each path that drops audio must correct the first. A condition variable announces new audio,
 * progress, errors and stopping. Audio may be queued before start(), which opens the pipe and
 * launches the thread.
 */
#include "support/MicrophoneFeeder.h"

#include "support/SpeechSamples.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace rezuror::test {

namespace {

using Clock = std::chrono::steady_clock;

// 10 ms of audio: 48000 / 100 = 480 frames of 2 bytes, so 960 bytes.
constexpr qsizetype chunkBytes =
    MicrophoneFormat::sampleRate / 100 * MicrophoneFormat::bytesPerFrame;
// After a stall (PulseAudio not reading) the clock restarts rather than bursting to catch up.
constexpr auto maximumLag = std::chrono::milliseconds(100);
// Bounds how long the thread sits in poll() before it looks at the stop flag again, and is also
// how long the pipe must stay unwritable to count as full.
constexpr int pollIntervalMs = 50;
constexpr std::size_t keptReadsAfterFull = 64;

// Playing time of whole frames: 960 bytes are 480 frames, or 10000 microseconds.
std::chrono::microseconds durationOf(qsizetype bytes)
{
    const qint64 frames = bytes / MicrophoneFormat::bytesPerFrame;
    return std::chrono::microseconds(frames * 1000000 / MicrophoneFormat::sampleRate);
}

} // namespace

QByteArray toMicrophonePcm(std::span<const float> samples)
{
    QByteArray pcm;
    pcm.reserve(static_cast<qsizetype>(samples.size()) * MicrophoneFormat::bytesPerFrame);
    for (const float sample : samples) {
        const float clamped = std::clamp(sample, -1.0f, 1.0f);
        // Scaling by 32767 keeps both ends in range: 1.0 gives 32767, -1.0 gives -32767, and 0.5
        // gives 16383.5, rounded to 16384. Without the clamp above, louder samples would not fit
        // in 16 bits.
        const qint16 value = qToLittleEndian(static_cast<qint16>(std::lround(clamped * 32767.0f)));
        for (int channel = 0; channel < MicrophoneFormat::channels; ++channel) {
            pcm.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
    }
    return pcm;
}

MicrophoneFeeder::MicrophoneFeeder(Pacing pacing, QString fifoPath)
    : pacing_(pacing), fifoPath_(std::move(fifoPath))
{
}

MicrophoneFeeder::~MicrophoneFeeder()
{
    stop();
}

std::expected<void, QString> MicrophoneFeeder::start()
{
    // Already started, which counts as success. A thread that ended on an error still counts until
    // stop() has joined it.
    if (thread_.joinable()) {
        return {};
    }
    if (fifoPath_.isEmpty()) {
        return std::unexpected(
            QStringLiteral("no microphone FIFO (REZUROR_TEST_MIC_FIFO is unset)"));
    }
    // MicrophoneFormat must describe the pipe source the test services made.
    const QString expected = QStringLiteral("%1/%2/%3")
                                 .arg(QLatin1String(MicrophoneFormat::pulseFormat))
                                 .arg(MicrophoneFormat::sampleRate)
                                 .arg(MicrophoneFormat::channels);
    // An unset variable falls back to the feeder's own value, so the check fails only when the
    // environment names something different. With the defaults both sides read "s16le/48000/1".
    const QString actual =
        QStringLiteral("%1/%2/%3")
            .arg(qEnvironmentVariable("REZUROR_TEST_MIC_FORMAT",
                                      QLatin1String(MicrophoneFormat::pulseFormat)),
                 qEnvironmentVariable("REZUROR_TEST_MIC_RATE",
                                      QString::number(MicrophoneFormat::sampleRate)),
                 qEnvironmentVariable("REZUROR_TEST_MIC_CHANNELS",
                                      QString::number(MicrophoneFormat::channels)));
    if (actual != expected) {
        return std::unexpected(QStringLiteral("the microphone FIFO speaks %1, the feeder writes %2")
                                   .arg(actual, expected));
    }
    // Non-blocking, so that opening fails at once without a reader and writes can be
    // interrupted by stop().
    fd_ = ::open(fifoPath_.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return std::unexpected(QStringLiteral("cannot open the microphone FIFO %1: %2")
                                   .arg(fifoPath_, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Cleared so that the feeder can be started again after stop().
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return {};
}

void MicrophoneFeeder::feedPcm(const QByteArray& pcm)
{
    if (pcm.isEmpty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(pcm);
        // Raised under the same lock as the push, so no reader sees queued audio that the total
        // lacks.
        queuedBytesTotal_ += pcm.size();
    }
    changed_.notify_all();
}

void MicrophoneFeeder::feedSamples(std::span<const float> samples)
{
    feedPcm(toMicrophonePcm(samples));
}

void MicrophoneFeeder::feedSilence(std::chrono::milliseconds duration)
{
    // Rounds down to whole frames: 20 ms gives 960 frames, or 1920 bytes.
    const qint64 frames = duration.count() * MicrophoneFormat::sampleRate / 1000;
    feedPcm(QByteArray(frames * MicrophoneFormat::bytesPerFrame, '\0'));
}

std::expected<void, QString> MicrophoneFeeder::feedSpeech(const QString& text)
{
    auto samples = speechSamples(text, MicrophoneFormat::sampleRate);
    // The speech is made in full before anything is queued, so a failure leaves the queue as it
    // was.
    if (!samples) {
        return std::unexpected(samples.error());
    }
    feedSamples(*samples);
    return {};
}

std::optional<std::chrono::steady_clock::time_point>
MicrophoneFeeder::firstReadAfterFull(std::chrono::steady_clock::time_point since) const
{
    std::lock_guard lock(mutex_);
    // Moments are stored in time order, so the first one later than `since` is the earliest. One
    // exactly at `since` does not count.
    const auto found = std::find_if(readsAfterFull_.begin(), readsAfterFull_.end(),
                                    [since](Clock::time_point read) { return read > since; });
    if (found == readsAfterFull_.end())
        return std::nullopt;
    return *found;
}

bool MicrophoneFeeder::isDrained() const
{
    std::lock_guard lock(mutex_);
    // Also true when nothing has been queued yet. Filler silence is in neither total.
    return queuedBytesWritten_.load() == queuedBytesTotal_;
}

void MicrophoneFeeder::discardQueued()
{
    {
        std::lock_guard lock(mutex_);
        // Pieces still in the queue were counted but will never be written. Left in the total,
        // they would keep the feeder from ever counting as drained.
        for (const QByteArray& pcm : queue_)
            queuedBytesTotal_ -= pcm.size();
        queue_.clear();
        // The writing thread drops the rest of its current piece itself, so that what it has
        // written and what was queued keep adding up.
        discardRequested_ = true;
    }
    changed_.notify_all();
}

bool MicrophoneFeeder::waitUntilDrained(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // An error wakes the wait as well, because the remaining bytes will then not be written and
    // waiting out the time would be pointless.
    changed_.wait_for(lock, timeout, [this] {
        return failed_ || queuedBytesWritten_.load() == queuedBytesTotal_;
    });
    return !failed_ && queuedBytesWritten_.load() == queuedBytesTotal_;
}

QString MicrophoneFeeder::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void MicrophoneFeeder::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Join before closing, so that the thread never polls or writes a descriptor that is closed or
    // reused. Audio not yet written stays in the queue.
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void MicrophoneFeeder::setError(const QString& message)
{
    {
        std::lock_guard lock(mutex_);
        // Keeps the first error. The notification below releases a caller in waitUntilDrained().
        if (!failed_) {
            failed_ = true;
            error_ = message;
        }
    }
    changed_.notify_all();
}

// Each turn picks the piece to write under the mutex, then polls and writes without it, so callers
// can queue audio while the pipe is full.
void MicrophoneFeeder::run()
{
    // A reader that goes away must show up as EPIPE on this thread, not kill the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const QByteArray silenceChunk(chunkBytes, '\0');
    QByteArray current;     // the piece being written
    qsizetype position = 0; // bytes of `current` already written
    bool currentIsQueued = false;
    // Due at once, so the first chunk is not delayed.
    Clock::time_point nextWrite = Clock::now();

    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (pacing_ == Pacing::realTime) {
                // The predicate looks only at the stop flag, so notifications about new audio do
                // not cut the 10 ms rhythm short.
                changed_.wait_until(lock, nextWrite, [this] { return stopping_.load(); });
            }
            if (stopping_) {
                return;
            }
            // Handled before the next piece is taken, so audio queued after the discard is kept.
            if (discardRequested_) {
                // Only the unwritten rest leaves the total. With 1920 bytes queued and 960
                // written, the total falls to 960 and matches what was written.
                if (currentIsQueued)
                    queuedBytesTotal_ -= current.size() - position;
                // Marks the piece as finished, so the code below picks a new one.
                position = current.size();
                discardRequested_ = false;
                // The totals may have just become equal, which a waiting caller has to notice.
                changed_.notify_all();
            }
            if (position >= current.size()) {
                if (!queue_.empty()) {
                    current = std::move(queue_.front());
                    queue_.pop_front();
                    currentIsQueued = true;
                } else if (pacing_ == Pacing::realTime) {
                    current = silenceChunk;
                    currentIsQueued = false;
                } else {
                    // Nothing to write and no clock to keep, so sleep without a time limit.
                    // Starting the loop over repeats the stop and discard checks before a piece is
                    // taken.
                    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                    continue;
                }
                position = 0;
            }
        }

        // Writes of at most PIPE_BUF bytes are atomic, so a frame is never split.
        const qsizetype wanted = std::min<qsizetype>(
            pacing_ == Pacing::realTime ? chunkBytes : PIPE_BUF, current.size() - position);
        pollfd writable{fd_, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, pollIntervalMs);
        if (ready < 0 && errno != EINTR) {
            setError(QStringLiteral("polling the microphone FIFO failed: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        if (ready == 0) {
            full_ = true;
        }
        if (ready <= 0) {
            continue; // not readable by PulseAudio yet; check for stop and try again
        }
        // Reads and clears the flag in one step, so one moment is kept for each full spell rather
        // than one for each write. The time is taken before locking, so waiting for the mutex does
        // not shift it.
        if (full_.exchange(false)) {
            const auto readAt = Clock::now();
            std::lock_guard lock(mutex_);
            readsAfterFull_.push_back(readAt);
            if (readsAfterFull_.size() > keptReadsAfterFull)
                readsAfterFull_.pop_front();
        }
        if (writable.revents & (POLLERR | POLLHUP)) {
            setError(QStringLiteral("the microphone FIFO has no reader any more"));
            return;
        }
        const ssize_t written =
            ::write(fd_, current.constData() + position, static_cast<size_t>(wanted));
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            setError(QStringLiteral("writing the microphone FIFO failed: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        // A write may take less than asked for; the rest of the piece follows on the next turn.
        position += written;
        if (currentIsQueued) {
            {
                // The lock keeps a waiter from missing the change between testing its condition
                // and going to sleep. The counter is atomic as well because queuedBytesWritten()
                // reads it without the lock.
                std::lock_guard lock(mutex_);
                queuedBytesWritten_ += written;
            }
            changed_.notify_all();
        }
        if (pacing_ == Pacing::realTime) {
            // Counted from the planned time, not from now, so small delays do not add up. 40 ms
            // behind, the next chunks go out without waiting until the clock is caught up; 150 ms
            // behind, the clock restarts from now and the gap is not made up.
            nextWrite += durationOf(written);
            const auto now = Clock::now();
            if (nextWrite + maximumLag < now) {
                nextWrite = now;
            }
        }
    }
}

} // namespace rezuror::test
