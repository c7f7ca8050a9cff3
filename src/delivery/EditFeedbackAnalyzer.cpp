#include "delivery/EditFeedbackAnalyzer.h"

#include "delivery/EditFeedbackTextFolding.h"
#include "delivery/GraphemeClusters.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace rezuror {

QString foldedIgnoringCaseAndDiacritics(const QString& text)
{
    const QString decomposed =
        QLocale().toLower(text).toCaseFolded().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar character : decomposed)
        if (character.category() != QChar::Mark_NonSpacing)
            folded.append(character);
    return folded.normalized(QString::NormalizationForm_C);
}

QString EditFeedbackEditClassification::analyticsName() const
{
    switch (kind) {
    case Kind::minorCorrection:
        return QStringLiteral("minor_correction");
    case Kind::majorCorrection:
        return QStringLiteral("major_correction");
    case Kind::noEdit:
        return QStringLiteral("no_edit");
    }
    return QStringLiteral("no_edit");
}

namespace EditFeedbackAnalyzer {

QStringList characters(const QString& text)
{
    QStringList clusters = graphemeClusters(text);
    for (QString& cluster : clusters)
        cluster = cluster.normalized(QString::NormalizationForm_C);
    return clusters;
}

int boundedLevenshtein(const QStringList& first, const QStringList& second, int limit)
{
    const int bound = std::max(limit, 0);
    const qsizetype difference =
        first.size() > second.size() ? first.size() - second.size() : second.size() - first.size();
    if (difference > bound)
        return bound + 1;
    std::vector<qsizetype> previous(second.size() + 1);
    for (qsizetype j = 0; j <= second.size(); ++j)
        previous[j] = j;
    std::vector<qsizetype> row(second.size() + 1);
    for (qsizetype i = 1; i <= first.size(); ++i) {
        row[0] = i;
        qsizetype smallest = row[0];
        for (qsizetype j = 1; j <= second.size(); ++j) {
            const qsizetype substitution = first[i - 1] == second[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + substitution});
            smallest = std::min(smallest, row[j]);
        }
        if (smallest > bound)
            return bound + 1;
        std::swap(previous, row);
    }
    return static_cast<int>(std::min<qsizetype>(bound + 1, previous[second.size()]));
}

EditFeedbackEditClassification classify(const QString& original, const QString& corrected)
{
    const QStringList originalCharacters = characters(original);
    const QStringList correctedCharacters = characters(corrected);
    const int distance = boundedLevenshtein(originalCharacters, correctedCharacters, 4);
    if (distance == 0)
        return {};
    const qsizetype longer =
        std::max<qsizetype>(1, std::max(originalCharacters.size(), correctedCharacters.size()));
    const double ratio = static_cast<double>(distance) / static_cast<double>(longer);
    const auto kind = ratio <= 0.25 && distance < 4
                          ? EditFeedbackEditClassification::Kind::minorCorrection
                          : EditFeedbackEditClassification::Kind::majorCorrection;
    return {kind, distance, ratio};
}

} // namespace EditFeedbackAnalyzer

} // namespace rezuror
