#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace rezuror {

// A digest of the start of a text, so that a target can be recognised again without
// keeping what the user had selected.
struct SmartInsertionSelectedTextFingerprint {
    qint64 utf8ByteCount = 0; // bytes that went into the digest, not the whole text's length
    quint64 digest = 0;

    bool operator==(const SmartInsertionSelectedTextFingerprint&) const = default;

    // 64-bit FNV-1a over the UTF-8 bytes of the leading whole characters (extended
    // grapheme clusters) that fit into `byteLimit`; a character is never split.
    static SmartInsertionSelectedTextFingerprint bounded(const QString& text, qint64 byteLimit);

    QByteArray toJson() const; // keys "utf8ByteCount", "digest"
    static std::optional<SmartInsertionSelectedTextFingerprint> fromJson(const QByteArray& json);
};

} // namespace rezuror
