/*
 * Walks a reply from results through channels and alternatives down to transcript, and returns the
 * first one. objectArray and CloudJsonDecoding check each level; a type error leaves at once as a
 * failure, while a missing level leads to no value.
 */
#include "cloud/DeepgramListenResponse.h"

#include "cloud/CloudJsonDecoding.h"

#include <QJsonArray>

namespace rezuror::DeepgramListenResponse {

namespace {

using DecodingFailure = std::unexpected<ResponseDecodingError>;

// The array under `key`, no value when absent or null; each element must be an object.
std::expected<std::optional<QJsonArray>, ResponseDecodingError>
objectArray(const QJsonObject& object, const QString& key)
{
    // Three outcomes must stay apart for the caller: a failure, no array, and an array that may be
    // empty.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::optional<QJsonArray>();
    }
    if (!value.isArray()) {
        return DecodingFailure(ResponseDecodingError{key + QStringLiteral(" is not an array")});
    }
    const QJsonArray array = value.toArray();
    // Checking the elements here matters because toObject() on a non-object quietly gives an empty
    // object, which would later look like one with absent members.
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            return DecodingFailure(
                ResponseDecodingError{key + QStringLiteral(" holds a non-object")});
        }
    }
    return std::optional<QJsonArray>(array);
}

} // namespace

std::expected<std::optional<QString>, ResponseDecodingError> bestTranscript(const QByteArray& body)
{
    const auto document = CloudJsonDecoding::object(body);
    if (!document) {
        return DecodingFailure(document.error());
    }
    const QJsonValue results = document->value(QStringLiteral("results"));
    if (results.isUndefined() || results.isNull()) {
        return std::optional<QString>();
    }
    if (!results.isObject()) {
        return DecodingFailure(ResponseDecodingError{QStringLiteral("results is not an object")});
    }
    const auto channels = objectArray(results.toObject(), QStringLiteral("channels"));
    if (!channels) {
        return DecodingFailure(channels.error());
    }
    // Every channel and alternative is decoded, as the whole document must fit; only the
    // first of each is used.
    std::optional<QString> best;
    bool first = true;
    // value_or turns a missing array into an empty one, so the loop is skipped and best stays
    // without a value.
    for (const QJsonValue& channel : channels->value_or(QJsonArray())) {
        const auto alternatives = objectArray(channel.toObject(), QStringLiteral("alternatives"));
        if (!alternatives) {
            return DecodingFailure(alternatives.error());
        }
        bool firstAlternative = true;
        for (const QJsonValue& alternative : alternatives->value_or(QJsonArray())) {
            auto transcript = CloudJsonDecoding::optionalString(alternative.toObject(),
                                                                QStringLiteral("transcript"));
            if (!transcript) {
                return DecodingFailure(transcript.error());
            }
            // Both flags are needed: first holds for the whole first channel, firstAlternative
            // restarts in each channel. With transcripts "a" and "b" in channel one and "c" in
            // channel two, only "a" is kept.
            if (first && firstAlternative) {
                best = *transcript;
            }
            firstAlternative = false;
        }
        // Cleared even when the channel had no alternatives, so a later channel never stands in
        // for an empty first one.
        first = false;
    }
    return best;
}

} // namespace rezuror::DeepgramListenResponse
