/*
 * Joins the raw bytes of the text tokens, leaving out markers, and decodes the result once.
 */
#include "transcription/WhisperTranscriptText.h"

#include <QRegularExpression>

namespace rezuror {

namespace {

// The names whisper.cpp gives the tokens a model file lists no text for.
bool isEngineMarker(const QByteArray& text)
{
    static const QRegularExpression marker(QStringLiteral(
        "^\\[_(?:extra_token_\\d+|TT_\\d+|LANG_[A-Za-z-]+|EOT_|SOT_|TRANSLATE_|TRANSCRIBE_|"
        "SOLM_|PREV_|NOSP_|NOT_|BEG_)\\]$"));
    return text.startsWith("[_") && marker.match(QString::fromLatin1(text)).hasMatch();
}

} // namespace

QString whisperTranscriptText(const std::vector<WhisperOutputToken>& tokens, int endOfTextToken)
{
    QByteArray bytes;
    for (const WhisperOutputToken& token : tokens) {
        if (token.id >= endOfTextToken || isEngineMarker(token.text)) {
            continue;
        }
        bytes += token.text;
    }
    // Decoding waits until the bytes are joined: a three-byte character split over two tokens
    // would turn into replacement characters if each were decoded alone.
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace rezuror
