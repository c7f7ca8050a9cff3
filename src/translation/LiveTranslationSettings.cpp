/*
 * Converts the live-translation setting to and from compact JSON and adjusts it to the targets
 * that can be used. Decoding is all or nothing and does not normalise, so a caller that needs a
 * usable target has to apply that step itself. What encoding writes has the members and types that
 * decoding demands.
 */
#include "translation/LiveTranslationSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {

// Absent and non-string members both give nothing here, as an absent member reads as an undefined
// value.
std::optional<LiveTranslationLanguage> languageMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return liveTranslationLanguageFromRawValue(value.toString());
}

} // namespace

bool LiveTranslationSettings::isSupportedTarget(LiveTranslationLanguage language)
{
    return language == LiveTranslationLanguage::english;
}

LiveTranslationSettings LiveTranslationSettings::normalizedForCurrentCapabilities() const
{
    LiveTranslationSettings normalized = *this;
    // Just the target is replaced; the source and the enabled flag stay. Because a disabled mode
    // is skipped, this must run again after the mode is switched on.
    if (normalized.mode.isEnabled && !isSupportedTarget(normalized.mode.targetLanguage)) {
        normalized.mode.targetLanguage = LiveTranslationLanguage::english;
    }
    return normalized;
}

QByteArray LiveTranslationSettings::encoded() const
{
    QJsonObject modeObject;
    // Both languages are written even when the mode is disabled, because decoding rejects a
    // document that lacks either.
    modeObject.insert(QStringLiteral("isEnabled"), mode.isEnabled);
    modeObject.insert(QStringLiteral("sourceLanguage"), toRawValue(mode.sourceLanguage));
    modeObject.insert(QStringLiteral("targetLanguage"), toRawValue(mode.targetLanguage));
    QJsonObject document;
    document.insert(QStringLiteral("mode"), modeObject);
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

std::optional<LiveTranslationSettings> LiveTranslationSettings::decoded(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue modeValue = document.object().value(QLatin1String("mode"));
    if (!modeValue.isObject()) {
        return std::nullopt;
    }
    const QJsonObject modeObject = modeValue.toObject();
    const QJsonValue enabled = modeObject.value(QLatin1String("isEnabled"));
    const auto source = languageMember(modeObject, "sourceLanguage");
    const auto target = languageMember(modeObject, "targetLanguage");
    if (!enabled.isBool() || !source || !target) {
        return std::nullopt;
    }
    // The values are positional and must follow the member order of LiveTranslationMode; swapping
    // the two languages would still compile.
    return LiveTranslationSettings{{enabled.toBool(), *source, *target}};
}

} // namespace rezuror
