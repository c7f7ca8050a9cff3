#pragma once

#include "dictation/ActiveCaptureKind.h"

namespace rezuror {

// The capture behind a start and a stop of the controller. The controller decides whether a
// start or stop happens; this does the recording. The full start (permission, model
// readiness, input device, live feedback) and stop (terminal path, job hand-off) plug in
// here.
class DictationCaptureRunning {
public:
    virtual ~DictationCaptureRunning() = default;
    // False when the capture could not start; the controller then stays idle.
    virtual bool startCapture(ActiveCaptureKind kind) = 0;
    // `triggerTranscriptionJob` is false for a cancel: the recording is dropped.
    virtual void stopCapture(ActiveCaptureKind kind, bool triggerTranscriptionJob) = 0;
};

// Starts nothing: the controller stays idle.
class NoOpDictationCaptureRunner final : public DictationCaptureRunning {
public:
    bool startCapture(ActiveCaptureKind) override { return false; }
    void stopCapture(ActiveCaptureKind, bool) override {}
};

} // namespace rezuror
