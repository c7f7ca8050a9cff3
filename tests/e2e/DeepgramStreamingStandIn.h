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

// A final result whose words name speakers 1, 0 and 1 in Deepgram's numbering (the program
// calls them speaker_2, speaker_1, speaker_2): "Welcome everyone.", "Thanks.", "Let us begin.".
inline QByteArray deepgramFinalResultWithThreeSpeakerRuns()
{
    return QByteArray(R"({"type":"Results","is_final":true,"speech_final":true,"channel":{"alternatives":[{)"
                      R"("transcript":"Welcome everyone. Thanks. Let us begin.","words":[)"
                      R"({"word":"welcome","punctuated_word":"Welcome","speaker":1},)"
                      R"({"word":"everyone","punctuated_word":"everyone.","speaker":1},)"
                      R"({"word":"thanks","punctuated_word":"Thanks.","speaker":0},)"
                      R"({"word":"let","punctuated_word":"Let","speaker":1},)"
                      R"({"word":"us","punctuated_word":"us","speaker":1},)"
                      R"({"word":"begin","punctuated_word":"begin.","speaker":1}]}]}})");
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
