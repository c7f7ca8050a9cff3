/*
 * Converts settings values between Qt variants and tagged JSON. A value passes through normalized
 * first, which folds Qt's many number and container types into a few; encode handles only those
 * few, and decode rebuilds the same variants from the tag. All three recurse into lists and maps
 * and share no state. In normalized and decode one bad element fails the whole container, while
 * encode has no failure result and relies on normalised input.
 */
#include "platform/defaults/DefaultsValueCoding.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace rezuror::platform::DefaultsValueCoding {

namespace {

// JSON numbers are doubles: integers beyond 2^53 are written as text to stay exact.
constexpr qint64 largestExactInteger = qint64(1) << 53;

} // namespace

// Dispatches on the exact stored type, not on what the variant could convert to, so an invalid
// variant or a date gives no value instead of being turned into text.
std::optional<QVariant> normalized(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // These types all fit a signed 64-bit integer, so the conversion cannot lose anything: a
        // UInt of 4294967295 stays 4294967295.
        return QVariant::fromValue<qlonglong>(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The unsigned range reaches twice as far as the signed one. 9223372036854775807 is kept,
        // 9223372036854775808 is refused because it has no qlonglong equivalent.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return QVariant::fromValue<qlonglong>(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return value;
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QVariantList:
    // A string list becomes a plain variant list here, which is why encode needs only one list
    // case.
    case QMetaType::QStringList: {
        QVariantList items;
        for (const QVariant& item : value.toList()) {
            std::optional<QVariant> normal = normalized(item);
            if (!normal) {
                return std::nullopt;
            }
            items.append(*normal);
        }
        return QVariant(items);
    }
    case QMetaType::QVariantMap:
    // A hash is stored as a map, so its entries end up sorted by key.
    case QMetaType::QVariantHash: {
        QVariantMap entries;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            std::optional<QVariant> normal = normalized(it.value());
            if (!normal) {
                return std::nullopt;
            }
            entries.insert(it.key(), *normal);
        }
        return QVariant(entries);
    }
    default:
        return std::nullopt;
    }
}

// Expects the output of normalized. A plain Int, for example, matches no case below and yields
// null, which decode rejects.
QJsonValue encode(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QJsonObject{{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong();
        // 9007199254740992 (2^53) still goes out as a number; 9007199254740993 goes out as the
        // text "9007199254740993", since a double would round it.
        if (number > largestExactInteger || number < -largestExactInteger) {
            return QJsonObject{{QStringLiteral("int"), QString::number(number)}};
        }
        return QJsonObject{{QStringLiteral("int"), double(number)}};
    }
    case QMetaType::Double: {
        const double number = value.toDouble();
        // JSON has no infinity or NaN, and a number payload would be written as null. Text such as
        // "inf" or "nan" survives and is parsed back by decode.
        if (!std::isfinite(number)) {
            return QJsonObject{{QStringLiteral("double"), QString::number(number)}};
        }
        return QJsonObject{{QStringLiteral("double"), number}};
    }
    case QMetaType::QString:
        return QJsonObject{{QStringLiteral("string"), value.toString()}};
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList: {
        QJsonArray items;
        for (const QVariant& item : value.toList()) {
            items.append(encode(item));
        }
        return QJsonObject{{QStringLiteral("array"), items}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject entries;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            entries.insert(it.key(), encode(it.value()));
        }
        return QJsonObject{{QStringLiteral("dict"), entries}};
    }
    default:
        return QJsonValue();
    }
}

// The tag decides the resulting type, not the look of the payload: {"int": 3} gives a qlonglong
// and {"double": 3} a double. An unknown tag, or a payload of the wrong JSON type, gives no value.
std::optional<QVariant> decode(const QJsonValue& json)
{
    if (!json.isObject() || json.toObject().size() != 1) {
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const QString kind = object.constBegin().key();
    const QJsonValue payload = object.constBegin().value();
    if (kind == QLatin1String("bool") && payload.isBool()) {
        return QVariant(payload.toBool());
    }
    if (kind == QLatin1String("int")) {
        if (payload.isDouble()) {
            const double number = payload.toDouble();
            // Refuses fractions such as 3.5 and magnitudes above 2^53, where the double may
            // already stand for a neighbouring integer. The check also keeps the cast below within
            // the range of qint64.
            if (std::trunc(number) != number || std::fabs(number) > double(largestExactInteger)) {
                return std::nullopt;
            }
            return QVariant::fromValue<qlonglong>(static_cast<qint64>(number));
        }
        // The counterpart of the text form encode uses for large integers. Text that is no number,
        // or overflows 64 bits, fails through ok.
        if (payload.isString()) {
            bool ok = false;
            const qint64 number = payload.toString().toLongLong(&ok);
            return ok ? std::optional<QVariant>(QVariant::fromValue<qlonglong>(number)) : std::nullopt;
        }
        return std::nullopt;
    }
    if (kind == QLatin1String("double")) {
        if (payload.isDouble()) {
            return QVariant(payload.toDouble());
        }
        if (payload.isString()) {
            bool ok = false;
            const double number = payload.toString().toDouble(&ok);
            return ok ? std::optional<QVariant>(QVariant(number)) : std::nullopt;
        }
        return std::nullopt;
    }
    if (kind == QLatin1String("string") && payload.isString()) {
        return QVariant(payload.toString());
    }
    if (kind == QLatin1String("data") && payload.isString()) {
        // Without the abort option Qt skips invalid characters, and damaged text would decode to
        // different bytes instead of failing.
        auto decoded = QByteArray::fromBase64Encoding(payload.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return std::nullopt;
        }
        return QVariant(*decoded);
    }
    if (kind == QLatin1String("array") && payload.isArray()) {
        QVariantList items;
        for (const QJsonValue& item : payload.toArray()) {
            // An element that cannot be decoded fails the list; dropping it would shift the
            // positions of those after it.
            std::optional<QVariant> value = decode(item);
            if (!value) {
                return std::nullopt;
            }
            items.append(*value);
        }
        return QVariant(items);
    }
    if (kind == QLatin1String("dict") && payload.isObject()) {
        QVariantMap entries;
        const QJsonObject source = payload.toObject();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            std::optional<QVariant> value = decode(it.value());
            if (!value) {
                return std::nullopt;
            }
            entries.insert(it.key(), *value);
        }
        return QVariant(entries);
    }
    return std::nullopt;
}

} // namespace rezuror::platform::DefaultsValueCoding
