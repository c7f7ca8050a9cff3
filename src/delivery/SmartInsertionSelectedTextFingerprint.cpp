/*
 * Hashes the start of a text into a short fingerprint and converts that to and from JSON. bounded
 * feeds whole characters to the hash until the byte limit is reached, and fromJson reads the
 * digest from the raw text to keep its full 64 bits.
 */
#include "delivery/SmartInsertionSelectedTextFingerprint.h"

#include "delivery/OrderedJsonWriter.h"

#include "delivery/GraphemeClusters.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace rezuror {

namespace {
constexpr quint64 fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 fnvPrime = 0x100000001b3ULL;
} // namespace

// With a limit of 2, "aé" keeps only "a", since "é" would bring the total to 3 bytes; the result
// then has a count of 1.
SmartInsertionSelectedTextFingerprint
SmartInsertionSelectedTextFingerprint::bounded(const QString& text, qint64 byteLimit)
{
    // A negative limit acts as 0, which gives the same result as an empty text: count 0 and the
    // untouched offset basis.
    const qint64 limit = std::max<qint64>(byteLimit, 0);
    quint64 hash = fnvOffsetBasis;
    qint64 kept = 0;
    for (const QString& character : graphemeClusters(text)) {
        const QByteArray bytes = character.toUtf8();
        // Stops instead of skipping, because a shorter character further on might still fit and
        // the digest would no longer cover a leading piece of the text.
        if (kept + bytes.size() > limit) {
            break;
        }
        for (const char byte : bytes) {
            // Where char is signed, a byte above 0x7F would be sign-extended and alter the upper
            // bits of the hash too; the cast prevents that.
            hash ^= static_cast<quint8>(byte);
            hash *= fnvPrime;
        }
        kept += bytes.size();
    }
    return {kept, hash};
}

QByteArray SmartInsertionSelectedTextFingerprint::toJson() const
{
    return OrderedJsonWriter()
        .add(QStringLiteral("utf8ByteCount"), utf8ByteCount)
        .add(QStringLiteral("digest"), digest)
        .finish();
}

std::optional<SmartInsertionSelectedTextFingerprint>
SmartInsertionSelectedTextFingerprint::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue count = document.object().value(QStringLiteral("utf8ByteCount"));
    const QJsonValue digest = document.object().value(QStringLiteral("digest"));
    if (!count.isDouble() || static_cast<double>(count.toInteger()) != count.toDouble() ||
        !digest.isDouble()) {
        return std::nullopt;
    }
    // Qt reads integers above 2^63 as doubles; take the digest's digits from the text so
    // that all 64 bits survive. In this flat object of numbers the only strings are keys.
    static const QRegularExpression digestToken(
        QStringLiteral("\"digest\"\\s*:\\s*([0-9]+)\\s*[,}]"));
    const QRegularExpressionMatch match = digestToken.match(QString::fromUtf8(json));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // `ok` turns false when the digits exceed the unsigned 64-bit range.
    const quint64 value = match.captured(1).toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return SmartInsertionSelectedTextFingerprint{count.toInteger(), value};
}

} // namespace rezuror
