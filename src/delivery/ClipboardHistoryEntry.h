#pragma once

#include "transcription/DictationProcessingMode.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// One text that dictation delivered, kept in the clipboard history.
struct ClipboardHistoryEntry {
    QUuid id;
    QString text;
    DictationProcessingMode mode = DictationProcessingMode::offline;
    QDateTime timestamp;   // wall clock, whole seconds once stored
    bool isPinned = false; // pinned entries are never pruned
    // The way the text took once it was delivered: the code and sentence of deliveryWayCode
    // and deliveryWayDescription; absent in entries kept before the history knew it.
    std::optional<QString> deliveryWay;
    std::optional<QString> deliveryWayDescription;

    bool operator==(const ClipboardHistoryEntry&) const = default;

    // The stored form: a compact JSON array of entry objects in list order.
    static QByteArray encodeList(const QList<ClipboardHistoryEntry>& entries);
    // All or nothing: one malformed entry makes the whole array unreadable.
    static std::optional<QList<ClipboardHistoryEntry>> decodeList(const QByteArray& data);
};

} // namespace rezuror
