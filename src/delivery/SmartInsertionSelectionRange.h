#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace rezuror {

// A selected range in UTF-16 code units; length 0 is a caret.
struct SmartInsertionSelectionRange {
    qint64 location = 0;
    qint64 length = 0;

    bool operator==(const SmartInsertionSelectionRange&) const = default;

    QByteArray toJson() const; // keys "location", "length"
    static std::optional<SmartInsertionSelectionRange> fromJson(const QByteArray& json);
};

} // namespace rezuror
