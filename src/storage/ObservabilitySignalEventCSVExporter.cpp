/*
 * Builds the export text from a header line and one line per event. Header and rows take their
 * cells from the same field walk, which keeps each value under its column. Values become text
 * first and are then escaped by csvField.
 */
#include "storage/ObservabilitySignalEventCSVExporter.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"

#include <QRegularExpression>
#include <QStringList>

#include <type_traits>

namespace rezuror::ObservabilitySignalEventCSVExporter {

namespace {

// Has the same branches by type as the JSON coding, but yields plain text, so a bool becomes the
// word "true" or "false".
template <typename T> QString cellText(const T& value)
{
    if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, qint64>) {
        return QString::number(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return platform::upperUuidString(value);
    } else {
        return toRawValue(value);
    }
}

QString headerLine()
{
    QStringList columns{QStringLiteral("timestamp"), QStringLiteral("kind")};
    // An empty event serves only to drive the walk; its values are not looked at.
    ObservabilitySignalEvent none;
    visitObservabilitySignalFields(none, [&](const char*, const char* column, const auto&) {
        columns.append(QLatin1String(column));
    });
    return columns.join(QLatin1Char(','));
}

bool isDecimalInteger(const QString& text)
{
    // Lets a negative number such as -5 stay a number, while "-5+1" does not match and gets the
    // quote.
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
    return integer.match(text).hasMatch();
}

} // namespace

QString csvField(const std::optional<QString>& value)
{
    if (!value) {
        return {};
    }
    QString cell = *value;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()) && !isDecimalInteger(cell)) {
        cell.prepend(QLatin1Char('\''));
    }
    // Doubling must come before wrapping, or the outer quotes would be doubled too. The text a"b
    // becomes a""b and then "a""b".
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
        cell.contains(QLatin1Char('\n'))) {
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QString csv(const std::vector<ObservabilitySignalEvent>& events)
{
    QStringList lines{headerLine()};
    for (const ObservabilitySignalEvent& event : events) {
        QStringList cells{csvField(platform::formatIso8601(event.timestamp)),
                          csvField(toRawValue(event.kind))};
        visitObservabilitySignalFields(event, [&](const char*, const char*, const auto& field) {
            // An absent field still adds an empty cell; skipping it would shift all later values
            // one column to the left.
            cells.append(field ? csvField(cellText(*field)) : QString());
        });
        lines.append(cells.join(QLatin1Char(',')));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace rezuror::ObservabilitySignalEventCSVExporter
