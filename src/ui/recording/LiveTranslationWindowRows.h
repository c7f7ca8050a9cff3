#pragma once

#include "dictation/LiveTranslationWindowSegment.h"
#include "dictation/RecordingWindowContent.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace rezuror {

// One row of the live-translation window: what was heard on the left, its translation on
// the right, a nominal time label and an optional status line.
struct LiveTranslationWindowRow {
    QString id;
    QString original;
    QString translation;
    QString timestamp;
    bool isOriginalPartial = false;
    std::optional<QString> statusText;
    QColor translationColor;
    QColor statusColor;

    bool operator==(const LiveTranslationWindowRow&) const = default;
};

class LiveTranslationWindowRows {
public:
    LiveTranslationWindowRows() = delete;

    // The rows of the segments, or, when there are none, of the in-progress texts cut into
    // lines and paired by position.
    static std::vector<LiveTranslationWindowRow>
    translationRows(const std::vector<LiveTranslationWindowSegment>& segments,
                    const std::optional<QString>& originalText,
                    const std::optional<QString>& translatedText, RecordingWindowPhase phase);
    // An in-progress text as display lines: its own lines when it has several, else its
    // sentences.
    static QStringList splitDisplayLines(const std::optional<QString>& text);
    // "%d:%02d" of position × 8 + 3 seconds.
    static QString timeLabel(qsizetype position);
    // Each row's heard text and translation on two lines, rows apart by a blank line.
    static QString copyAllText(const std::vector<LiveTranslationWindowRow>& rows);
};

} // namespace rezuror
