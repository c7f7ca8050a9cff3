#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace rezuror::platform {

// The user defaults database: string keys to values of seven kinds — bool, integer,
// double, string, data, array and dictionary (arrays and dictionaries hold values of the
// same kinds). The kinds are kept apart: reading a key as a kind it does not hold gives
// no value, so a string stored where a number is expected reads as absent and the caller
// falls back to its default. Integral doubles read as integers and integers as doubles,
// as numbers do.
//
// Values travel as QVariant of these types: bool, qlonglong (any integer type is accepted
// on write), double, QString, QByteArray, QVariantList, QVariantMap.
//
// Implementations are safe to use from several threads.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UserDefaults() override;

    // The stored value as it is, or no value.
    virtual std::optional<QVariant> object(const QString& key) const = 0;
    // Stores a value; false (and nothing changes) when the value is not of a storable kind
    // or, for a persistent store, when it could not be written.
    virtual bool set(const QString& key, const QVariant& value) = 0;
    virtual void removeObject(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QVariantList> arrayValue(const QString& key) const;
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;
    // The database's own reading of whatever is stored as a Boolean, none when nothing is:
    // numbers are true unless zero; text is true when, after leading white space, it starts
    // with Y, y, T or t, or with a digit 1 to 9 after an optional sign and leading zeros;
    // every other kind is false.
    std::optional<bool> booleanReading(const QString& key) const;
    bool contains(const QString& key) const { return object(key).has_value(); }

    bool setBool(const QString& key, bool value) { return set(key, QVariant(value)); }
    bool setInteger(const QString& key, qint64 value) { return set(key, QVariant::fromValue<qlonglong>(value)); }
    bool setDouble(const QString& key, double value) { return set(key, QVariant(value)); }
    bool setString(const QString& key, const QString& value) { return set(key, QVariant(value)); }
    bool setData(const QString& key, const QByteArray& value) { return set(key, QVariant(value)); }
    bool setArray(const QString& key, const QVariantList& value) { return set(key, QVariant(value)); }
    bool setDictionary(const QString& key, const QVariantMap& value) { return set(key, QVariant(value)); }

signals:
    // Emitted after a key was set or removed, on the thread that changed it.
    void valueChanged(const QString& key);
};

} // namespace rezuror::platform
