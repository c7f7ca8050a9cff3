/*
 * Keeps the manual glossary in two forms, a versioned document and a plain list of its terms, and
 * the learned entries in a separate value. Loading tries the document first and turns to the list
 * when the document is missing or unusable; the kind of the outcome tells which of them supplied
 * the terms. Saving derives both forms from the same document, so the list can serve as a fallback
 * later. Loading can also write: a list found without a document is stored as one.
 */
#include "refinement/UserDefaultsGlossaryTermsStore.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/StrictJsonInteger.h"
#include "refinement/LegacyAppRuleIdentifiers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace rezuror {

namespace {

const QString documentKeyText = QString::fromLatin1(UserDefaultsGlossaryTermsStore::documentKey);
const QString legacyKeyText = QString::fromLatin1(UserDefaultsGlossaryTermsStore::legacyTermsKey);
const QString learningKeyText =
    QString::fromLatin1(UserDefaultsGlossaryTermsStore::learningDocumentKey);

// The legacy list: a JSON array of strings, or nothing.
std::optional<QStringList> decodedLegacyTerms(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !json.isArray()) {
        return std::nullopt;
    }
    QStringList terms;
    for (const QJsonValue& value : json.array()) {
        // One element that is not text rejects the whole list, so ["a", 1] gives nothing. An empty
        // array is still a valid list and gives zero terms.
        if (!value.isString()) {
            return std::nullopt;
        }
        terms << value.toString();
    }
    return terms;
}

} // namespace

QStringList UserDefaultsGlossaryTermsStore::loadGlossaryTerms()
{
    // This takes the full loading path, so merely asking for the terms can migrate the legacy
    // list. Any load issue is dropped here; callers that need it use loadGlossaryDocumentOutcome.
    return loadGlossaryDocumentOutcome().document().phase1Terms();
}

void UserDefaultsGlossaryTermsStore::saveGlossaryTerms(const QStringList& terms)
{
    // The stored document is built from the phase1Terms of a first document, not from the raw
    // input, so it starts from the same form that loadGlossaryTerms returns.
    saveGlossaryDocument(
        GlossaryDocumentV1::withTerms(GlossaryDocumentV1::withTerms(terms).phase1Terms()));
}

GlossaryDocumentLoadOutcome UserDefaultsGlossaryTermsStore::loadGlossaryDocumentOutcome()
{
    const std::optional<QByteArray> data = userDefaults_.dataValue(documentKeyText);
    // A missing document is no issue, and passing none is what lets the legacy list be migrated.
    if (!data) {
        return loadLegacyOutcome(std::nullopt);
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(*data, &error);
    // The version is read before the rest is decoded, so that a document of another version is
    // reported with its number: version 2 gives unsupportedVersion(2), while a missing version
    // gives undecodable.
    const std::optional<qint64> version =
        error.error == QJsonParseError::NoError && json.isObject()
            ? strictJsonInteger(json.object().value(QLatin1String("version")))
            : std::nullopt;
    if (!version) {
        return loadLegacyOutcome(GlossaryDocumentV1LoadIssue::undecodable());
    }
    if (*version != 1) {
        return loadLegacyOutcome(GlossaryDocumentV1LoadIssue::unsupportedVersion(*version));
    }
    auto document = GlossaryDocumentV1::fromJson(json.object());
    if (!document) {
        return loadLegacyOutcome(GlossaryDocumentV1LoadIssue::undecodable());
    }
    return {GlossaryDocumentLoadOutcome::Kind::loaded, std::move(*document), std::nullopt};
}

GlossaryDocumentLoadOutcome
UserDefaultsGlossaryTermsStore::loadLegacyOutcome(std::optional<GlossaryDocumentV1LoadIssue> issue)
{
    const std::optional<QByteArray> data = userDefaults_.dataValue(legacyKeyText);
    const std::optional<QStringList> terms = data ? decodedLegacyTerms(*data) : std::nullopt;
    // An unreadable list counts like a missing one. The issue, if there is one, still tells the
    // caller that a document exists but could not be used.
    if (!terms) {
        return {GlossaryDocumentLoadOutcome::Kind::unavailable, {}, issue};
    }
    GlossaryDocumentV1 document = GlossaryDocumentV1::withTerms(*terms);
    if (issue) {
        // The unusable document stays in place until the next save replaces both keys.
        return {GlossaryDocumentLoadOutcome::Kind::legacyFallback, std::move(document), issue};
    }
    // This point is reached only when no document was stored, so the write replaces nothing. The
    // legacy list stays in place beside it.
    userDefaults_.setData(documentKeyText, document.encoded());
    return {GlossaryDocumentLoadOutcome::Kind::migratedFromLegacy, std::move(document),
            std::nullopt};
}

void UserDefaultsGlossaryTermsStore::saveGlossaryDocument(const GlossaryDocumentV1& document)
{
    // The list takes just the value of each entry, in document order, which is the form
    // decodedLegacyTerms reads.
    QJsonArray values;
    for (const GlossaryEntryV1& entry : document.entries) {
        values.append(entry.value);
    }
    userDefaults_.setData(documentKeyText, document.encoded());
    userDefaults_.setData(legacyKeyText, QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// A missing and an undecodable value both give an empty-constructed document, with no sign of
// which it was.
GlossaryLearningDocumentV2 UserDefaultsGlossaryTermsStore::loadGlossaryLearningDocument() const
{
    const std::optional<QByteArray> data = userDefaults_.dataValue(learningKeyText);
    if (!data) {
        return {};
    }
    auto document = GlossaryLearningDocumentV2::decode(*data);
    if (!document) {
        return {};
    }
    // Terms learned in an application stay learned for it under its desktop id.
    document->entries = withMigratedApplicationIds(std::move(document->entries));
    // The new application ids exist only in the returned copy until it is saved.
    return std::move(*document);
}

void UserDefaultsGlossaryTermsStore::saveGlossaryLearningDocument(
    const GlossaryLearningDocumentV2& document)
{
    userDefaults_.setData(learningKeyText, document.encoded());
}

} // namespace rezuror
