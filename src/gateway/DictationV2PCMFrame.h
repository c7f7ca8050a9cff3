#pragma once

#include <QByteArray>
#include <QUuid>

namespace rezuror {

// One binary message of utterance audio: 0x02 (frame version), 0x01 (PCM audio), the
// utterance id's 16 raw bytes in text order, the sequence as 8 big-endian bytes, then the
// samples unchanged.
struct DictationV2PCMFrame {
    static constexpr qsizetype headerSize = 26;

    QUuid utteranceID;
    quint64 sequence = 1;
    QByteArray pcm16LEMono16k;

    QByteArray encodedData() const;

    friend bool operator==(const DictationV2PCMFrame&, const DictationV2PCMFrame&) = default;
};

} // namespace rezuror
