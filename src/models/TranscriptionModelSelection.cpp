/*
 * Builds, stores and compares the choice of transcription engine. The two factories fill in just
 * the fields of their case; id, encoding, equality and hash look at the type first and leave the
 * other case's defaults out. decode goes back through the same factories after checking the stored
 * text.
 */
#include "models/TranscriptionModelSelection.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {

const QString typeKey = QStringLiteral("type");
const QString modelIDKey = QStringLiteral("modelID");
const QString providerKey = QStringLiteral("provider");
const QString modelKey = QStringLiteral("model");

} // namespace

QString toRawValue(TranscriptionModelSelection::SelectionType type)
{
    return type == TranscriptionModelSelection::SelectionType::cloud ? QStringLiteral("cloud")
                                                                     : QStringLiteral("offline");
}

// Matches exactly and has no fallback to offline, so decode can refuse a document of an unknown
// type.
std::optional<TranscriptionModelSelection::SelectionType>
selectionTypeFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("offline")) {
        return TranscriptionModelSelection::SelectionType::offline;
    }
    if (raw == QLatin1String("cloud")) {
        return TranscriptionModelSelection::SelectionType::cloud;
    }
    return std::nullopt;
}

TranscriptionModelSelection TranscriptionModelSelection::offline(QString modelID)
{
    TranscriptionModelSelection selection;
    selection.type_ = SelectionType::offline;
    selection.modelID_ = std::move(modelID);
    return selection;
}

TranscriptionModelSelection TranscriptionModelSelection::cloud(CloudSTTProvider provider,
                                                               CloudSTTModel model)
{
    TranscriptionModelSelection selection;
    selection.type_ = SelectionType::cloud;
    selection.provider_ = provider;
    selection.model_ = model;
    return selection;
}

std::optional<CloudSTTProvider> TranscriptionModelSelection::provider() const
{
    return isCloud() ? std::optional(provider_) : std::nullopt;
}

std::optional<CloudSTTModel> TranscriptionModelSelection::model() const
{
    return isCloud() ? std::optional(model_) : std::nullopt;
}

QString TranscriptionModelSelection::id() const
{
    // An offline selection of "base" gives "offline.base"; with no model chosen the result is just
    // "offline.".
    if (isOffline()) {
        return QStringLiteral("offline.") + modelID_;
    }
    return QStringLiteral("cloud.%1.%2").arg(toRawValue(provider_), toRawValue(model_));
}

QByteArray TranscriptionModelSelection::encoded() const
{
    // QJsonObject keeps its keys sorted, so the bytes do not depend on insertion order: offline
    // "base" becomes {"modelID":"base","type":"offline"}.
    QJsonObject object;
    object.insert(typeKey, toRawValue(type_));
    if (isOffline()) {
        object.insert(modelIDKey, modelID_);
    } else {
        object.insert(providerKey, toRawValue(provider_));
        object.insert(modelKey, toRawValue(model_));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<TranscriptionModelSelection>
TranscriptionModelSelection::decode(const QByteArray& document)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    // Valid JSON that is not an object, such as an array, is refused along with text that does not
    // parse.
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.object();
    const QJsonValue type = object.value(typeKey);
    const auto selectionType =
        type.isString() ? selectionTypeFromRawValue(type.toString()) : std::nullopt;
    if (!selectionType) {
        return std::nullopt;
    }
    if (*selectionType == SelectionType::offline) {
        const QJsonValue modelID = object.value(modelIDKey);
        // toString() on a missing or non-string value would give an empty text, which means that
        // no model is chosen; the check keeps such a document from passing as that choice. A
        // stored empty string is accepted.
        if (!modelID.isString()) {
            return std::nullopt;
        }
        return offline(modelID.toString());
    }
    const QJsonValue provider = object.value(providerKey);
    const QJsonValue model = object.value(modelKey);
    const auto cloudProvider =
        provider.isString() ? cloudSTTProviderFromRawValue(provider.toString()) : std::nullopt;
    const auto cloudModel =
        model.isString() ? cloudSTTModelFromRawValue(model.toString()) : std::nullopt;
    // A known provider with an unknown model is refused as a whole, and the other way round.
    if (!cloudProvider || !cloudModel) {
        return std::nullopt;
    }
    return cloud(*cloudProvider, *cloudModel);
}

bool operator==(const TranscriptionModelSelection& a, const TranscriptionModelSelection& b)
{
    if (a.type_ != b.type_) {
        return false;
    }
    // Both sides have the same type from here on, so looking at one is enough.
    if (a.isOffline()) {
        return a.modelID_ == b.modelID_;
    }
    return a.provider_ == b.provider_ && a.model_ == b.model_;
}

size_t qHash(const TranscriptionModelSelection& selection, size_t seed) noexcept
{
    // The leading 0 or 1 keeps the two cases apart in the hash. A cloud selection has both values,
    // so the dereferences below are valid.
    if (selection.isOffline()) {
        return qHashMulti(seed, 0, selection.modelID());
    }
    return qHashMulti(seed, 1, toRawValue(*selection.provider()), toRawValue(*selection.model()));
}

} // namespace rezuror
