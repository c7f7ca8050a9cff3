#pragma once

#include <QString>
#include <QStringList>

namespace rezuror {

// How much the user changed an inserted text.
struct EditFeedbackEditClassification {
    enum class Kind { minorCorrection, majorCorrection, noEdit };
    Kind kind = Kind::noEdit;
    int distance = 0; // bounded at 4: 5 stands for any larger distance
    double ratio = 0; // distance over the longer text's character count (at least 1)

    // "minor_correction", "major_correction", "no_edit".
    QString analyticsName() const;

    bool operator==(const EditFeedbackEditClassification&) const = default;
};

// Compares the text as inserted with the text read back. Characters are whole grapheme
// clusters, equal when canonically equivalent.
namespace EditFeedbackAnalyzer {

// Levenshtein distance with unit costs, giving limit + 1 as soon as it must exceed the limit
// (a negative limit counts as 0).
int boundedLevenshtein(const QStringList& first, const QStringList& second, int limit);

// The characters of a text, each in precomposed form, for `boundedLevenshtein`.
QStringList characters(const QString& text);

// No edit at distance 0; a minor correction below distance 4 with a ratio of at most 0.25;
// otherwise a major one.
EditFeedbackEditClassification classify(const QString& original, const QString& corrected);

} // namespace EditFeedbackAnalyzer

} // namespace rezuror
