#pragma once

#include <QFont>
#include <QString>

namespace rezuror {

// The text rules and height constants of the classic dictation window's result display,
// shared by the presenter (the panel's height) and the window (the text it prints).
class ClassicRecordingResultLayout {
public:
    ClassicRecordingResultLayout() = delete;

    static constexpr int maximumCharacters = 1200;
    static constexpr int softBreakRunLength = 24;
    static constexpr double minimumPanelHeight = 286;
    static constexpr double maximumPanelHeight = 392;
    // The box the result is measured in.
    static constexpr double measuringWidth = 588;

    // The monospaced result font at 12 pixels (the bundled DejaVu Sans Mono), in the
    // windows' own measure: the heights below are that measure's, whatever the desktop's font.
    static QFont resultFont();
    // ceil(ascent + descent + leading) of the result font.
    static double lineHeight();
    // 286 − (line height + 76), fixed for the life of the process.
    static double nonTextHeight();
    // 392 − nonTextHeight.
    static double maximumTextHeight();

    // What the classic window prints for a result: normalised, trimmed, cut at 1,200
    // characters with "..." after, and broken every 24 printable characters. A text that is
    // blank once trimmed comes back exactly as given.
    static QString displayText(const QString& text);
    // Puts U+200B after every `maxContinuousRunLength` printable characters (grapheme
    // clusters) in a row; white space ends a run. Below 1 the text is returned unchanged.
    static QString insertingSoftBreaks(const QString& text, int maxContinuousRunLength);

    // The panel height for a display text: the text measured as `$ "<text>"` wrapped at any
    // character in the measuring box, at least one line and at most maximumTextHeight,
    // plus nonTextHeight, within 286…392.
    static double panelHeight(const QString& displayText);
};

} // namespace rezuror
