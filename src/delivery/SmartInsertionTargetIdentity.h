#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace rezuror {

// Names one accessibility element of one application. On this desktop the element
// identifier is derived from the element's accessibility bus name and object path, and the
// window number from its top-level window, because the accessibility bus has neither.
struct SmartInsertionTargetIdentity {
    qint32 processIdentifier = 0;
    QString applicationIdentifier;
    QString role;
    std::optional<QString> subrole;
    std::optional<QString> elementIdentifier;
    std::optional<qint64> windowIdentifier;

    // An element without its own identifier or window number is never a target.
    bool isComplete() const;

    bool operator==(const SmartInsertionTargetIdentity&) const = default;

    // Keys in the order "processIdentifier", "bundleIdentifier", "role", "subrole",
    // "elementIdentifier", "windowIdentifier"; absent optionals are left out. The application
    // identifier keeps the key earlier versions stored it under, so stored targets still read.
    QByteArray toJson() const;
    static std::optional<SmartInsertionTargetIdentity> fromJson(const QByteArray& json);
};

} // namespace rezuror
