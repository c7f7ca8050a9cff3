#pragma once

#include <QString>

#include <optional>

namespace rezuror::SessionText {

// Trimmed of white space and line breaks at both ends; absent when nothing is left.
inline std::optional<QString> normalizedOptional(const std::optional<QString>& value)
{
    if (!value) {
        return std::nullopt;
    }
    QString trimmed = value->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

// Lengths of transcript texts are counted in user-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);

// The first `count` user-perceived characters of the text, and the rest.
qsizetype graphemeBoundaryAfter(const QString& text, qsizetype start, qsizetype count);

} // namespace rezuror::SessionText
