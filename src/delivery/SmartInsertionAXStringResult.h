#pragma once

#include <QString>

namespace rezuror {

// A string attribute read: a value, `missing` (the element has no such attribute, a valid
// answer only for the subrole) or `failure` (anything else).
struct SmartInsertionAXStringResult {
    enum class Kind { value, missing, failure };

    Kind kind = Kind::failure;
    QString text; // value only

    static SmartInsertionAXStringResult value(const QString& text) { return {Kind::value, text}; }
    static SmartInsertionAXStringResult missing() { return {Kind::missing, {}}; }
    static SmartInsertionAXStringResult failure() { return {Kind::failure, {}}; }

    bool operator==(const SmartInsertionAXStringResult&) const = default;
};

} // namespace rezuror
