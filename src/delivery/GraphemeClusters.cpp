/*
 * Splits text into user-visible characters at the grapheme boundaries Qt finds, and compares such
 * characters in composed form. Positions count UTF-16 units, so "e" plus a combining accent has
 * size 2 but is one cluster.
 */
#include "delivery/GraphemeClusters.h"

#include <QTextBoundaryFinder>

namespace rezuror {

QStringList graphemeClusters(const QString& text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // A missing boundary (-1) or one that does not advance takes the rest of the text as one
        // cluster, so the loop ends and drops nothing.
        if (end <= start) {
            end = text.size();
        }
        clusters.append(text.mid(start, end - start));
        start = end;
    }
    return clusters;
}

std::optional<QString> firstGraphemeCluster(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : text.size());
}

std::optional<QString> lastGraphemeCluster(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return text.mid(start >= 0 ? start : 0);
}

bool sameCharacter(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Presence is equal by now, so testing a alone guards both dereferences; two absent characters
    // are equal.
    return !a || a->normalized(QString::NormalizationForm_C) ==
                     b->normalized(QString::NormalizationForm_C);
}

} // namespace rezuror
