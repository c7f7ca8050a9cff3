#pragma once

#include <QString>

namespace rezuror::platform {

// "1 day", "2 days", "0 days": a count and its noun, singular for exactly one as English
// has it. Every text that counts something for a person to read is made here, so that no
// window says "1 days".
QString countedText(qint64 count, const QString& singular, const QString& plural);

} // namespace rezuror::platform
