#pragma once

#include <QString>

class QLabel;

namespace rezuror {

// A section caption: 10 pt semibold, letter tracking 0.8, upper-cased, secondary text colour.
QLabel* sectionLabel(const QString& caption);

} // namespace rezuror
