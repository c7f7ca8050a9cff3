#pragma once

#include <QLocale>
#include <QString>

namespace rezuror {

// The form in which two glossary terms count as the same: folded for a case-insensitive
// comparison in the user's current locale. Diacritics and character width still differ.
inline QString foldedGlossaryTerm(const QString& term)
{
    return QLocale().toLower(term).toCaseFolded();
}

} // namespace rezuror
