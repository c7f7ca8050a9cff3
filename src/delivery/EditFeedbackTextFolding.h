#pragma once

#include <QString>

namespace rezuror {

// Two texts that differ only in letter case or diacritics fold to the same text: lower
// case and case folding in the user's current locale, then the combining marks of the
// canonical decomposition dropped.
QString foldedIgnoringCaseAndDiacritics(const QString& text);

} // namespace rezuror
