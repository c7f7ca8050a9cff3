/*
 * Converts the manual glossary between its in-memory entries, a JSON object and compact JSON
 * bytes, and derives the list of usable terms from it. Reading goes from decode to fromJson, which
 * stops at the first problem and returns a short reason instead of a partial document. Writing
 * goes from encoded to toJson. Entry values pass through both directions untouched; trimming and
 * removal of duplicates happen only when phase1Terms is called.
 */
#include "refinement/GlossaryDocumentV1.h"

#include "platform/foundation/StrictJsonInteger.h"
#include "refinement/GlossaryTermFolding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace rezuror {

QStringList GlossaryDocumentV1::phase1Terms() const
{
    QStringList terms;
    // Holds folded forms only, while the result keeps the trimmed spelling. Entries " Qt ", "QT"
    // and "  " therefore give just "Qt": the second folds to a form already seen and the third is
    // blank.
    QSet<QString> seen;
    for (const GlossaryEntryV1& entry : entries) {
        const QString trimmed = entry.value.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        const QString folded = foldedGlossaryTerm(trimmed);
        if (seen.contains(folded)) {
            continue;
        }
        seen.insert(folded);
        terms << trimmed;
    }
    return terms;
}

GlossaryDocumentV1 GlossaryDocumentV1::withTerms(const QStringList& values)
{
    GlossaryDocumentV1 document;
    for (const QString& value : values) {
        // Blank and duplicate values are stored too, so the entry count equals the number of
        // values given.
        document.entries.push_back({GlossaryEntryKind::term, value});
    }
    return document;
}

QJsonObject GlossaryDocumentV1::toJson() const
{
    QJsonArray array;
    for (const GlossaryEntryV1& entry : entries) {
        // The kind is written as a fixed text without looking at entry.kind. A second
        // GlossaryEntryKind would need its own text here and a matching case in fromJson.
        array.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("term")},
                                 {QStringLiteral("value"), entry.value}});
    }
    return QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("entries"), array}};
}

QByteArray GlossaryDocumentV1::encoded() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::expected<GlossaryDocumentV1, QString> GlossaryDocumentV1::fromJson(const QJsonObject& object)
{
    const std::optional<qint64> version = strictJsonInteger(object.value(QLatin1String("version")));
    if (!version) {
        return std::unexpected(QStringLiteral("version is missing or not an integer"));
    }
    const QJsonValue entries = object.value(QLatin1String("entries"));
    if (!entries.isArray()) {
        return std::unexpected(QStringLiteral("entries is missing or not an array"));
    }
    GlossaryDocumentV1 document;
    // The number read is kept, so encoding the document again writes the same version rather than
    // resetting it to 1.
    document.version = *version;
    for (const QJsonValue& item : entries.toArray()) {
        const QJsonObject entry = item.toObject();
        // toObject() gives an empty object for an item of another type. One bad entry refuses the
        // whole document, so entries are not dropped silently.
        if (!item.isObject() ||
            entry.value(QLatin1String("kind")) != QJsonValue(QStringLiteral("term"))) {
            return std::unexpected(QStringLiteral("an entry is not of kind term"));
        }
        const QJsonValue value = entry.value(QLatin1String("value"));
        if (!value.isString()) {
            return std::unexpected(QStringLiteral("an entry has no text value"));
        }
        document.entries.push_back({GlossaryEntryKind::term, value.toString()});
    }
    return document;
}

std::expected<GlossaryDocumentV1, QString> GlossaryDocumentV1::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(data, &error);
    // Valid JSON whose top level is an array is refused here as well, with the same message as
    // malformed text.
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return std::unexpected(QStringLiteral("not a JSON object"));
    }
    return fromJson(json.object());
}

} // namespace rezuror
