/*
 * Measures and cuts text by grapheme clusters, so that a letter with its combining accent counts
 * as one.
 */
#include "sessions/SessionText.h"

#include <QTextBoundaryFinder>

namespace rezuror::SessionText {

qsizetype graphemeCount(const QString& text)
{
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each step ends one cluster, and -1 means the end was passed.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

// Returns an index into the text, the end when fewer than `count` clusters follow `start`.
qsizetype graphemeBoundaryAfter(const QString& text, qsizetype start, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(start);
    qsizetype position = start;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) {
            return text.size();
        }
        position = next;
    }
    return position;
}

} // namespace rezuror::SessionText
