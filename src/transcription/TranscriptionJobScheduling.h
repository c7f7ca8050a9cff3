#pragma once

#include "transcription/TranscriptionJobRequest.h"
#include "transcription/TranscriptionJobResult.h"

#include <functional>

namespace rezuror {

// Where the controller hands a finished utterance. Both calls are made on the GUI thread.
class TranscriptionJobScheduling {
public:
    using ResultHandler = std::function<void(const TranscriptionJobResult& result)>;

    virtual ~TranscriptionJobScheduling() = default;
    // Replaces any earlier handler. Results are delivered to it on the GUI thread.
    virtual void setTranscriptionResultHandler(ResultHandler handler) = 0;
    // Starts the job and returns at once; exactly one result reaches the handler later.
    virtual void scheduleTranscriptionJob(const TranscriptionJobRequest& request) = 0;
};

} // namespace rezuror
