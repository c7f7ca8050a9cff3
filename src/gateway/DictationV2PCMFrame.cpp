/*
 * Lays out one audio message as a 26-byte header followed by the samples; a sequence of 258, for
 * example, is written as six zero bytes, then 0x01 and 0x02.
 */
#include "gateway/DictationV2PCMFrame.h"

#include <QtEndian>

namespace rezuror {

QByteArray DictationV2PCMFrame::encodedData() const
{
    QByteArray frame;
    frame.reserve(headerSize + pcm16LEMono16k.size());
    frame.append(char(0x02));
    frame.append(char(0x01));
    frame.append(utteranceID.toRfc4122());
    char sequenceBytes[8];
    qToBigEndian(sequence, sequenceBytes);
    frame.append(sequenceBytes, sizeof sequenceBytes);
    frame.append(pcm16LEMono16k);
    return frame;
}

} // namespace rezuror
