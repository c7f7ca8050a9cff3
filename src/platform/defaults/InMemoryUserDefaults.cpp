/*
 * Keeps the settings in a map guarded by one mutex and announces each change by signal. A change
 * is built on a copy of the map, offered to persist, and swapped in only when that accepts it, so
 * readers see either the old contents or the new ones. Subclasses hook in through persist and fill
 * the store through replaceContents.
 */
#include "platform/defaults/InMemoryUserDefaults.h"

#include "platform/defaults/DefaultsValueCoding.h"

#include <QMutexLocker>

namespace rezuror::platform {

InMemoryUserDefaults::InMemoryUserDefaults(QObject* parent)
    : UserDefaults(parent)
{
}

InMemoryUserDefaults::~InMemoryUserDefaults() = default;

std::optional<QVariant> InMemoryUserDefaults::object(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    const auto found = values_.constFind(key);
    if (found == values_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

bool InMemoryUserDefaults::set(const QString& key, const QVariant& value)
{
    const std::optional<QVariant> normal = DefaultsValueCoding::normalized(value);
    if (!normal) {
        qWarning("defaults: refusing to store a value of type %s under %s", value.typeName(),
                 qPrintable(key));
        return false;
    }
    {
        QMutexLocker lock(&mutex_);
        // The copy shares its data with values_ until the insert detaches it, so a refusal from
        // persist needs no undo.
        QVariantMap next = values_;
        next.insert(key, *normal);
        if (!persist(next)) {
            return false;
        }
        values_ = std::move(next);
    }
    // Emitted after the lock is released, because a directly connected slot may read or change the
    // store and would otherwise deadlock on the non-recursive mutex.
    emit valueChanged(key);
    return true;
}

void InMemoryUserDefaults::removeObject(const QString& key)
{
    {
        QMutexLocker lock(&mutex_);
        if (!values_.contains(key)) {
            return;
        }
        QVariantMap next = values_;
        next.remove(key);
        if (!persist(next)) {
            return;
        }
        values_ = std::move(next);
    }
    emit valueChanged(key);
}

QStringList InMemoryUserDefaults::keys() const
{
    QMutexLocker lock(&mutex_);
    return values_.keys();
}

QVariantMap InMemoryUserDefaults::snapshot() const
{
    QMutexLocker lock(&mutex_);
    return values_;
}

bool InMemoryUserDefaults::persist(const QVariantMap&)
{
    return true;
}

void InMemoryUserDefaults::replaceContents(QVariantMap contents)
{
    QMutexLocker lock(&mutex_);
    values_ = std::move(contents);
}

} // namespace rezuror::platform
