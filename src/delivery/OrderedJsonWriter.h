#pragma once

#include <QByteArray>
#include <QString>

namespace rezuror {

// Writes one flat JSON object with its keys in the order they are added; Qt's own JSON
// objects sort their keys, and the delivery records name a key order. Integers are
// written digit for digit, so 64-bit digests keep every bit.
class OrderedJsonWriter {
public:
    OrderedJsonWriter& add(const QString& key, const QString& value);
    OrderedJsonWriter& add(const QString& key, qint64 value);
    OrderedJsonWriter& add(const QString& key, quint64 value);
    OrderedJsonWriter& add(const QString& key, bool value);
    // A value that is already JSON text (an object written by another writer).
    OrderedJsonWriter& addRaw(const QString& key, const QByteArray& json);

    QByteArray finish() const;

private:
    void appendKey(const QString& key);

    QByteArray body_;
};

// The JSON text of one string, quotes and escapes included.
QByteArray jsonStringLiteral(const QString& text);

} // namespace rezuror
