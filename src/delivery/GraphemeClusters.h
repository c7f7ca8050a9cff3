#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror {

// Characters as the user sees them (extended grapheme clusters), each held as a QString.

QStringList graphemeClusters(const QString& text);
std::optional<QString> firstGraphemeCluster(const QString& text);
std::optional<QString> lastGraphemeCluster(const QString& text);

// Canonically equivalent characters are equal ("é" precomposed or as "e" plus a combining
// accent); a character with a combining mark never equals the plain one.
bool sameCharacter(const std::optional<QString>& a, const std::optional<QString>& b);

} // namespace rezuror
