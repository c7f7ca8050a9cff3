#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// One run of text by one speaker; `speakerID` ("speaker_1", …) is absent when the provider
// named no speaker.
struct LiveTranscriptionSpeakerSegment {
    std::optional<QString> speakerID;
    QString text;

    friend bool operator==(const LiveTranscriptionSpeakerSegment&,
                           const LiveTranscriptionSpeakerSegment&) = default;
};

// One stretch of transcript, identified within its stream by `id`.
struct LiveTranscriptionSegment {
    QString id;
    QString text;
    std::vector<LiveTranscriptionSpeakerSegment> speakerSegments; // in spoken order

    friend bool operator==(const LiveTranscriptionSegment&,
                           const LiveTranscriptionSegment&) = default;
};

// The state of one live stream at one moment: what will not change any more, and the latest
// hypothesis for the audio after it.
struct LiveTranscriptionUpdate {
    std::vector<LiveTranscriptionSegment> finalizedSegments;
    std::optional<LiveTranscriptionSegment> interimSegment;

    LiveTranscriptionUpdate() = default;
    LiveTranscriptionUpdate(std::vector<LiveTranscriptionSegment> finalized,
                            std::optional<LiveTranscriptionSegment> interim)
        : finalizedSegments(std::move(finalized)), interimSegment(std::move(interim))
    {
    }
    // One finished text as the single finalized segment "final-0"; a blank text gives the
    // empty update, whatever speaker runs came with it.
    static LiveTranscriptionUpdate
    finished(const QString& transcript,
             std::vector<LiveTranscriptionSpeakerSegment> speakerSegments);

    // The finalized texts, then the interim text, each trimmed, blanks dropped, joined by one
    // space.
    QString transcript() const;
    // The finalized segments' runs, then the interim's.
    std::vector<LiveTranscriptionSpeakerSegment> speakerSegments() const;

    friend bool operator==(const LiveTranscriptionUpdate&,
                           const LiveTranscriptionUpdate&) = default;
};

} // namespace rezuror
