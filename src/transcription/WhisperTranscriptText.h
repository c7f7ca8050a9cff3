#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace rezuror {

// One token of the engine's output, as whisper.cpp reports it.
struct WhisperOutputToken {
    int id = 0;
    QByteArray text; // raw bytes: a character may be split across tokens
};

// The transcript the tokens spell. The engine's own markers never reach a transcript: tokens
// from the end-of-text token on (timestamps, task and language tokens), and tokens the model
// file gives no text, which whisper.cpp names "[_extra_token_…]", "[_BEG_]" and the like.
QString whisperTranscriptText(const std::vector<WhisperOutputToken>& tokens, int endOfTextToken);

} // namespace rezuror
