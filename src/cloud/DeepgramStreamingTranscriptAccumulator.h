#pragma once

#include "cloud/LiveTranscriptionUpdate.h"

#include <QByteArray>

namespace rezuror {

// Folds the JSON result messages of Deepgram's streaming listen API into finalized segments
// and one interim text. Owned and changed by one stream; a message it cannot use is ignored.
struct DeepgramStreamingTranscriptAccumulator {
    std::vector<LiveTranscriptionSegment> finalizedTranscriptSegments;
    QString interimTranscript;
    std::vector<LiveTranscriptionSpeakerSegment> interimSpeakerSegments;
    qint64 nextFinalizedSegmentIndex = 0;

    void ingest(const QByteArray& messageData);

    LiveTranscriptionUpdate liveUpdate() const;
    // The finalized texts only.
    QString finalizedTranscript() const;
    // The finalized texts and then the interim text, which counts even if it never became
    // final.
    QString finalTranscript() const;

    friend bool operator==(const DeepgramStreamingTranscriptAccumulator&,
                           const DeepgramStreamingTranscriptAccumulator&) = default;
};

} // namespace rezuror
