#pragma once

#include <QString>

namespace rezuror {

// Whisper-family recognisers answer silence with a marker rather than an empty string. Every
// road that delivers or forwards recognised text asks this guard whether it carries words.
class TranscriptionContentGuard {
public:
    TranscriptionContentGuard() = delete;

    // True for a text that is exactly one blank-audio marker, with surrounding whitespace and
    // any trailing run of ".", "!" or "?" (spaces allowed between them), in any letter case.
    static bool isBlankAudioSentinel(const QString& text);
    // True for a blank text or a blank-audio marker.
    static bool isEffectivelyEmpty(const QString& text);
    // The text without control characters (U+0000 to U+001F, U+007F to U+009F) other than
    // tab and line feed. Recognisers sometimes emit them, and a field that receives one as a
    // paste or a keystroke acts on it instead of showing text.
    static QString withoutControlCharacters(const QString& text);
};

} // namespace rezuror
