#pragma once

#include <cstdint>
#include <optional>

class QThreadPool;

namespace rezuror {

class DictationMenuController;

// The controller's reads of the process's memory figure: the idle figure, without the warm
// model, and the peak of the transcription that runs. A read runs on a thread of its own,
// one at a time; what it finds is published through the controller on the GUI thread. The
// controller owns it and alone calls it.
class DictationMemoryFootprintRuntime {
public:
    explicit DictationMemoryFootprintRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    // The controller's end: a read still running posts back to the controller.
    void waitForReads();
    void requestMemoryFootprintRead(bool forIdleFigure, bool forTranscriptionPeak);
    // The peak so far of the transcription that runs; none between transcriptions.
    void setActiveTranscriptionPeakMemoryFootprintBytes(std::optional<std::uint64_t> bytes)
    {
        activeTranscriptionPeakMemoryFootprintBytes_ = bytes;
    }

private:
    void startMemoryFootprintRead();
    void applyMemoryFootprintRead(std::optional<std::uint64_t> bytes, bool forIdleFigure,
                                  bool forTranscriptionPeak, std::optional<std::uint64_t> peakBase);

    DictationMenuController& controller_;
    std::optional<std::uint64_t> activeTranscriptionPeakMemoryFootprintBytes_;
    QThreadPool* reads_ = nullptr;
    bool readRunning_ = false;
    bool readWantsIdle_ = false;
    bool readWantsPeak_ = false;
    std::optional<std::uint64_t> readPeakBase_;
};

} // namespace rezuror
