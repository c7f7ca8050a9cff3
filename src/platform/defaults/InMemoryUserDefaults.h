#pragma once

#include "platform/defaults/UserDefaults.h"

#include <QMutex>
#include <QVariantMap>

namespace rezuror::platform {

// Defaults kept in memory only: the backend of tests, and the base of the file backend,
// which persists every change through `persist` before it takes effect.
class InMemoryUserDefaults : public UserDefaults {
    Q_OBJECT
public:
    explicit InMemoryUserDefaults(QObject* parent = nullptr);
    ~InMemoryUserDefaults() override;

    std::optional<QVariant> object(const QString& key) const override;
    bool set(const QString& key, const QVariant& value) override;
    void removeObject(const QString& key) override;
    QStringList keys() const override;

    // Everything at once, as stored.
    QVariantMap snapshot() const;

protected:
    // Called with the complete new contents, under the store's lock, before a change takes
    // effect; returning false leaves the store unchanged.
    virtual bool persist(const QVariantMap& contents);
    // Replaces the contents without persisting them (used when loading).
    void replaceContents(QVariantMap contents);

private:
    mutable QMutex mutex_;
    QVariantMap values_;
};

} // namespace rezuror::platform
