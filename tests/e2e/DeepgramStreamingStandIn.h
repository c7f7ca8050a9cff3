#pragma once

#include "support/LocalWebSocketServer.h"

#include <QByteArray>
#include <QString>

namespace rezuror::test {

// What a stand-in for Deepgram's streaming API says and hears: one "Results" message with a
// single alternative, and the audio bytes a client sent on a connection.
inline QByteArray deepgramStreamingResult(const QString& transcript, bool isFinal)
{
    return QByteArray(R"({"type":"Results","is_final":)") + (isFinal ? "true" : "false") +
           R"(,"channel":{"alternatives":[{"transcript":")" + transcript.toUtf8() + R"("}]}})";
}

inline qsizetype streamedAudioBytes(const LocalWebSocketServer::Connection& connection)
{
    qsizetype bytes = 0;
    for (const auto& message : connection.received)
        if (message.binary)
            bytes += message.data.size();
    return bytes;
}

} // namespace rezuror::test
