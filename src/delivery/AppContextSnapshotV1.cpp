#include "delivery/AppContextSnapshotV1.h"

#include "delivery/GraphemeClusters.h"
#include "delivery/OrderedJsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace rezuror {

namespace {

// The consumer's encoder escapes every forward slash; the byte limits count those escapes.
QByteArray slashEscapedStringLiteral(const QString& text)
{
    return jsonStringLiteral(text).replace("/", "\\/");
}

qsizetype encodedSize(const AppContextSnapshotV1& snapshot)
{
    const QByteArray encoded = snapshot.encode();
    return encoded.isEmpty() ? std::numeric_limits<qsizetype>::max() : encoded.size();
}

QString withoutLastCharacter(const QString& text)
{
    const std::optional<QString> last = lastGraphemeCluster(text);
    return last ? text.left(text.size() - last->size()) : QString();
}

} // namespace

QString toRawValue(AppContextSelectedTextDenialReason reason)
{
    switch (reason) {
    case AppContextSelectedTextDenialReason::secureField:
        return QStringLiteral("secureField");
    case AppContextSelectedTextDenialReason::protectedContent:
        return QStringLiteral("protectedContent");
    case AppContextSelectedTextDenialReason::unclassifiableFocusedElement:
        return QStringLiteral("unclassifiableFocusedElement");
    case AppContextSelectedTextDenialReason::unavailableFocusedElement:
        return QStringLiteral("unavailableFocusedElement");
    case AppContextSelectedTextDenialReason::captureBudgetExceeded:
        return QStringLiteral("captureBudgetExceeded");
    }
    return {};
}

std::optional<AppContextSelectedTextDenialReason>
appContextSelectedTextDenialReasonFromRawValue(const QString& raw)
{
    for (AppContextSelectedTextDenialReason reason :
         {AppContextSelectedTextDenialReason::secureField,
          AppContextSelectedTextDenialReason::protectedContent,
          AppContextSelectedTextDenialReason::unclassifiableFocusedElement,
          AppContextSelectedTextDenialReason::unavailableFocusedElement,
          AppContextSelectedTextDenialReason::captureBudgetExceeded}) {
        if (toRawValue(reason) == raw) {
            return reason;
        }
    }
    return std::nullopt;
}

QByteArray AppContextSnapshotV1::encode() const
{
    OrderedJsonWriter writer;
    writer.add(QStringLiteral("version"), qint64{version});
    if (appIdentifier) {
        writer.addRaw(QStringLiteral("appBundleIdentifier"),
                      slashEscapedStringLiteral(*appIdentifier));
    }
    if (selectedText) {
        writer.addRaw(QStringLiteral("selectedText"), slashEscapedStringLiteral(*selectedText));
    }
    if (selectedTextDenialReason) {
        writer.addRaw(QStringLiteral("selectedTextDenialReason"),
                      slashEscapedStringLiteral(toRawValue(*selectedTextDenialReason)));
    }
    writer.add(QStringLiteral("selectedTextWasTruncated"), selectedTextWasTruncated);
    return writer.finish();
}

std::optional<AppContextSnapshotV1> AppContextSnapshotV1::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue truncated = object.value(QStringLiteral("selectedTextWasTruncated"));
    if (!version.isDouble() || version.toDouble() != static_cast<double>(version.toInteger()) ||
        !truncated.isBool()) {
        return std::nullopt;
    }
    AppContextSnapshotV1 snapshot;
    snapshot.version = static_cast<int>(version.toInteger());
    snapshot.selectedTextWasTruncated = truncated.toBool();
    const auto optionalString = [&](const char* key, std::optional<QString>& target) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            return true;
        }
        if (!value.isString()) {
            return false;
        }
        target = value.toString();
        return true;
    };
    std::optional<QString> reason;
    if (!optionalString("appBundleIdentifier", snapshot.appIdentifier) ||
        !optionalString("selectedText", snapshot.selectedText) ||
        !optionalString("selectedTextDenialReason", reason)) {
        return std::nullopt;
    }
    if (reason) {
        snapshot.selectedTextDenialReason = appContextSelectedTextDenialReasonFromRawValue(*reason);
        if (!snapshot.selectedTextDenialReason) {
            return std::nullopt;
        }
    }
    return snapshot;
}

QString AppContextSnapshotV1::utf8Truncated(const QString& text, int byteLimit)
{
    if (byteLimit < 1) {
        return {};
    }
    QString prefix;
    qsizetype total = 0;
    for (const QString& character : graphemeClusters(text)) {
        const qsizetype size = character.toUtf8().size();
        if (total + size > byteLimit) {
            break;
        }
        total += size;
        prefix += character;
    }
    return prefix;
}

AppContextSnapshotV1
AppContextSnapshotV1::bounded(const std::optional<QString>& appIdentifier,
                              const std::optional<QString>& selectedText,
                              std::optional<AppContextSelectedTextDenialReason> denialReason,
                              const AppContextSnapshotLimits& limits)
{
    AppContextSnapshotV1 snapshot;
    snapshot.appIdentifier = appIdentifier;
    snapshot.selectedTextDenialReason = denialReason;
    if (selectedText) {
        snapshot.selectedText = utf8Truncated(*selectedText, limits.selectedTextUTF8ByteLimit);
        snapshot.selectedTextWasTruncated = *snapshot.selectedText != *selectedText;
    }
    while (encodedSize(snapshot) > limits.encodedSnapshotByteLimit && snapshot.selectedText &&
           !snapshot.selectedText->isEmpty()) {
        snapshot.selectedText = withoutLastCharacter(*snapshot.selectedText);
        snapshot.selectedTextWasTruncated = true;
    }
    while (encodedSize(snapshot) > limits.encodedSnapshotByteLimit &&
           snapshot.appIdentifier && !snapshot.appIdentifier->isEmpty()) {
        snapshot.appIdentifier = withoutLastCharacter(*snapshot.appIdentifier);
    }
    snapshot.version = 1;
    return snapshot;
}

} // namespace rezuror
