#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace rezuror {

// A custom command's argument line split at any run of white space or line breaks; no
// quoting or escaping, and no shell ever sees it.
inline QStringList splitCustomCommandArguments(const QString& line)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return line.split(whiteSpace, Qt::SkipEmptyParts);
}

} // namespace rezuror
