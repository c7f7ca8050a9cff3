#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace rezuror {

// One local-transcription signal of the on-device engine (backend: whisper.cpp). Figures are
// whole milliseconds, never negative; absent figures were not measured.
struct LocalTranscriptionSignal {
    bool succeeded = false;
    qint64 latencyMilliseconds = 0;
    std::optional<qint64> conversionLatencyMilliseconds;
    std::optional<qint64> serverStartupLatencyMilliseconds;
    std::optional<qint64> modelLoadLatencyMilliseconds;
    std::optional<qint64> inferenceLatencyMilliseconds;
    std::optional<bool> didStartServer;
    std::optional<bool> didLoadModel;
    std::optional<QString> errorCase;

    friend bool operator==(const LocalTranscriptionSignal&,
                           const LocalTranscriptionSignal&) = default;
};

// Where the engine reports its signals. The observability subsystem's signal logger is
// adapted to this in the composition root; it records only while signal logging is on.
class LocalTranscriptionSignalLogging {
public:
    virtual ~LocalTranscriptionSignalLogging() = default;
    virtual void logLocalTranscriptionEvent(const LocalTranscriptionSignal& signal) = 0;
};

class NoOpLocalTranscriptionSignalLogger final : public LocalTranscriptionSignalLogging {
public:
    void logLocalTranscriptionEvent(const LocalTranscriptionSignal&) override {}
};

} // namespace rezuror
