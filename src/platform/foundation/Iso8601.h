#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace rezuror::platform {

// Dates in stored documents are UTC with whole seconds: "2026-12-15T03:21:10Z".
// Formatting drops any fraction of a second.
QString formatIso8601(const QDateTime& date);

enum class FractionalSeconds { reject, accept };

// Parses "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a "+HH:MM"/"-HH:MM" offset. Readers that
// must refuse what the writer never produces (fractional seconds, a missing zone) say so.
std::optional<QDateTime> parseIso8601(const QString& text,
                                      FractionalSeconds fractions = FractionalSeconds::reject);

} // namespace rezuror::platform
