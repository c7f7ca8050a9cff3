#pragma once

#include "storage/LocalModelRegistryRecord.h"
#include "storage/LocalTranscriptionHistoryRecord.h"

#include <QDateTime>
#include <QString>

namespace rezuror {

// The writes the dictation controller makes to the local database. They never throw: a
// failed write is dropped, because history rows and the registry mirror are conveniences the
// rest of the program does not depend on. A history row that could not be written says so,
// so that the user learns that the history is not being kept.
class LocalStorageWriting {
public:
    virtual ~LocalStorageWriting();

    // False when the row could not be written.
    virtual bool
    appendTranscriptionHistoryRecord(const LocalTranscriptionHistoryRecord& record) = 0;
    // True when the rows are gone: the storage settings must not claim a clear that failed.
    virtual bool clearTranscriptionHistoryRecords() = 0;
    virtual void upsertModelRegistryRecord(const LocalModelRegistryRecord& record) = 0;
    virtual void removeModelRegistryRecord(const QString& modelID) = 0;
    virtual void markModelRegistryRecordUsed(const QString& modelID, const QDateTime& usedAt) = 0;
};

} // namespace rezuror
