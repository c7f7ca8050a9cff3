#pragma once

#include <QString>

namespace rezuror {

// Tidies the spacing of transcripts that contain Hangul: collapses whitespace, removes the
// space recognisers put before punctuation, and puts one space after a sentence-ending mark
// when the next sentence follows without one. A mark between two non-Hangul letters or
// digits ("3.5", "example.com", "a.b@c.de") is left alone. Text without Hangul is returned
// unchanged. Pure; safe from any thread.
class KoreanTranscriptReadabilityFormatter {
public:
    KoreanTranscriptReadabilityFormatter() = delete;
    static QString normalize(const QString& text);
};

} // namespace rezuror
