/*
 * Builds the object's members as JSON text in one byte buffer that holds no outer braces. Each add
 * first writes the separator and key through appendKey, then its value; finish puts the braces
 * around a copy and leaves the buffer as it was. Keys are not checked for duplicates: a key added
 * twice is written twice.
 */
#include "delivery/OrderedJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace rezuror {

QByteArray jsonStringLiteral(const QString& text)
{
    // Qt escapes a string only inside a container: write a one-element array, drop "[]".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For the text a the array is ["a"], 5 bytes; the 3 bytes from index 1 are "a" with its
    // quotes.
    return array.mid(1, array.size() - 2);
}

void OrderedJsonWriter::appendKey(const QString& key)
{
    // An empty buffer means this is the first member, which takes no comma.
    if (!body_.isEmpty()) {
        body_.append(',');
    }
    body_.append(jsonStringLiteral(key));
    body_.append(':');
}

OrderedJsonWriter& OrderedJsonWriter::add(const QString& key, const QString& value)
{
    appendKey(key);
    body_.append(jsonStringLiteral(value));
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(const QString& key, qint64 value)
{
    appendKey(key);
    body_.append(QByteArray::number(value));
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(const QString& key, quint64 value)
{
    appendKey(key);
    body_.append(QByteArray::number(value));
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::add(const QString& key, bool value)
{
    appendKey(key);
    body_.append(value ? "true" : "false");
    return *this;
}

OrderedJsonWriter& OrderedJsonWriter::addRaw(const QString& key, const QByteArray& json)
{
    appendKey(key);
    // Inserted unparsed, so it must be one complete JSON value or the whole object becomes
    // invalid.
    body_.append(json);
    return *this;
}

QByteArray OrderedJsonWriter::finish() const
{
    return '{' + body_ + '}';
}

} // namespace rezuror
