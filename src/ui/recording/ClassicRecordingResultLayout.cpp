/*
 * Prepares a dictation result for display and works out how tall its panel must be. displayText
 * tidies and shortens the text and adds break marks; panelHeight lays out such a text in the
 * result font and adds the fixed height of everything around it. The font measures are taken once,
 * on first use, and kept, so a QGuiApplication must exist by then.
 */
#include "ui/recording/ClassicRecordingResultLayout.h"

#include "transcription/KoreanTranscriptReadabilityFormatter.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

// The grapheme clusters of a text, as (start, length) pairs.
std::vector<std::pair<qsizetype, qsizetype>> graphemes(const QString& text)
{
    // Positions count UTF-16 units: an "e" followed by a combining accent is one cluster, (0, 2).
    std::vector<std::pair<qsizetype, qsizetype>> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            clusters.emplace_back(start, end - start);
        start = end;
    }
    return clusters;
}

bool isBlankCluster(QStringView cluster)
{
    // Goes by whole code points, so a surrogate pair is tested as one character and not as two
    // halves.
    for (const char32_t scalar : cluster.toUcs4())
        if (!QChar::isSpace(scalar))
            return false;
    return true;
}

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

QFont ClassicRecordingResultLayout::resultFont()
{
    // The measure is the windows' own, taken on the desktop they were measured on; the
    // presenter scales the height it gives with the desktop's font.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(12);
    return font;
}

double ClassicRecordingResultLayout::lineHeight()
{
    static const double height = [] {
        const QFontMetricsF metrics(resultFont());
        return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    }();
    return height;
}

double ClassicRecordingResultLayout::nonTextHeight()
{
    // With a line height of 15 this is 286 - 91 = 195, which leaves 392 - 195 = 197 for the text.
    static const double height = minimumPanelHeight - (lineHeight() + 76);
    return height;
}

double ClassicRecordingResultLayout::maximumTextHeight()
{
    static const double height = maximumPanelHeight - nonTextHeight();
    return height;
}

QString ClassicRecordingResultLayout::insertingSoftBreaks(const QString& text,
                                                          int maxContinuousRunLength)
{
    // Also keeps a zero from reaching the division below.
    if (maxContinuousRunLength < 1)
        return text;
    const auto clusters = graphemes(text);
    QString output;
    // Room for one mark per full run, the most there can be, since white space only makes runs
    // shorter.
    output.reserve(text.size() + static_cast<qsizetype>(clusters.size()) / maxContinuousRunLength);
    int run = 0;
    for (const auto& [start, length] : clusters) {
        const QStringView cluster = QStringView(text).mid(start, length);
        output.append(cluster);
        if (isBlankCluster(cluster)) {
            run = 0;
            continue;
        }
        // With a length of 3, "abcdefg" gets a mark after "c" and after "f". A run that ends the
        // text exactly at the limit gets its mark too.
        if (++run == maxContinuousRunLength) {
            output.append(QChar(0x200B));
            run = 0;
        }
    }
    return output;
}

QString ClassicRecordingResultLayout::displayText(const QString& text)
{
    QString prepared = trimmed(KoreanTranscriptReadabilityFormatter::normalize(text));
    if (prepared.isEmpty())
        return text;
    const auto clusters = graphemes(prepared);
    // Counting clusters means the cut cannot split an emoji or an accented letter: 1,200 stay
    // whole, 1,201 lose the last and gain the dots. Break marks are added afterwards and so do not
    // use up the limit.
    if (clusters.size() > static_cast<std::size_t>(maximumCharacters)) {
        const auto& last = clusters[maximumCharacters - 1];
        prepared = prepared.left(last.first + last.second) + QStringLiteral("...");
    }
    return insertingSoftBreaks(prepared, softBreakRunLength);
}

double ClassicRecordingResultLayout::panelHeight(const QString& displayText)
{
    const QString measured = QStringLiteral("$ \"") + displayText + QStringLiteral("\"");
    QTextLayout layout(measured, resultFont());
    QTextOption option;
    // Breaking at any character, as the measuring box does; U+200B gives no extra chance.
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    const QFontMetricsF metrics(resultFont());
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(measuringWidth);
        line.setPosition(QPointF(0, height));
        // A QTextLine's height leaves out the leading by default, so it is added here to match
        // lineHeight.
        height += line.height() + metrics.leading();
    }
    layout.endLayout();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    const double textHeight =
        std::clamp(std::ceil(height), lineHeight(), std::max(lineHeight(), maximumTextHeight()));
    // With a line height of 15, a text 90 high gives 285 and is raised to 286, while one 105 high
    // gives 300.
    return std::clamp(std::ceil(textHeight + nonTextHeight()), minimumPanelHeight,
                      maximumPanelHeight);
}

} // namespace rezuror
