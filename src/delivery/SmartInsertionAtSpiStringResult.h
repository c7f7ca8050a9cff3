#pragma once

#include <QString>

namespace rezuror {

// A string attribute read: a value, `missing` (the element has no such attribute, a valid
// answer only for the subrole) or `failure` (anything else).
struct SmartInsertionAtSpiStringResult {
    enum class Kind { value, missing, failure };

    Kind kind = Kind::failure;
    QString text; // value only

    static SmartInsertionAtSpiStringResult value(const QString& text) { return {Kind::value, text}; }
    static SmartInsertionAtSpiStringResult missing() { return {Kind::missing, {}}; }
    static SmartInsertionAtSpiStringResult failure() { return {Kind::failure, {}}; }

    bool operator==(const SmartInsertionAtSpiStringResult&) const = default;
};

} // namespace rezuror
