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
};

} // namespace rezuror
