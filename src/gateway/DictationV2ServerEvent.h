#pragma once

#include "delivery/SmartInsertionRecommendation.h"
#include "transcription/TranscriptionResultSource.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// The final text of a flushed utterance as the service declared it.
struct DictationV2TerminalFinal {
    QString rawTranscript;
    std::optional<QString> formattedTranscript;
    QString transcript; // the text the client should use
    TranscriptionResultSource resultSource = TranscriptionResultSource::realtime;
    std::optional<SmartInsertionRecommendation> insertionRecommendation;

    friend bool operator==(const DictationV2TerminalFinal&,
                           const DictationV2TerminalFinal&) = default;
};

// One text message of the service, decoded. Only the session reads these.
struct DictationV2ServerEvent {
    enum class Kind {
        partial,
        final,
        revision,
        error,
        prepared,
        acknowledged, // "flushed" and "cancelled"
        // A "final" naming an utterance whose text is empty, a blank-audio marker or of a
        // source the client does not accept. It ends that utterance alone: nothing was
        // wrong with the connection, the utterance simply has no usable text.
        unusableFinal,
        invalid,
    };

    Kind kind = Kind::invalid;
    std::optional<QUuid> utteranceID;
    QString text; // partial and revision, exactly as sent
    DictationV2TerminalFinal terminalFinal;

    // Nothing when the text is not a JSON object with a string "type", or when a member the
    // event needs has the wrong JSON type (a "transcript" that is a number, say).
    static std::optional<DictationV2ServerEvent> decode(const QByteArray& json);

    friend bool operator==(const DictationV2ServerEvent&, const DictationV2ServerEvent&) = default;
};

} // namespace rezuror
