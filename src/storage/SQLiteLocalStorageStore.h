#pragma once

#include "storage/LocalStorageLocations.h"
#include "storage/LocalStorageWriting.h"
#include "storage/SQLiteConnection.h"
#include "storage/SQLiteStoreError.h"

#include <QString>

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace rezuror {

// The transcription history and the model registry mirror in "local_storage.sqlite3".
// The file's `PRAGMA user_version` belongs to this store; the session stores share the file
// with tables of their own.
//
// One connection is kept open once the schema is current, so that an append costs one
// short transaction rather than an open, a schema read and a close. The database runs in
// write-ahead-log mode for the same reason. The connection is reopened when the file at
// the path is no longer the one it holds (recovery moved it aside, a test replaced it).
class SQLiteLocalStorageStore final : public LocalStorageWriting {
public:
    static constexpr int currentSchemaVersion = 3;
    static constexpr int busyTimeoutMilliseconds = 1000;

    // `appSupportDirectory` replaces the user's Application Support folder (tests); the
    // database lies in its "rezuror" folder.
    explicit SQLiteLocalStorageStore(
        std::optional<QString> appSupportDirectory = std::nullopt,
        QString databaseFileName = LocalStorageLocations::databaseFileName);
    ~SQLiteLocalStorageStore() override;

    bool appendTranscriptionHistoryRecord(const LocalTranscriptionHistoryRecord& record) override;
    bool clearTranscriptionHistoryRecords() override;
    void upsertModelRegistryRecord(const LocalModelRegistryRecord& record) override;
    void removeModelRegistryRecord(const QString& modelID) override;
    void markModelRegistryRecordUsed(const QString& modelID, const QDateTime& usedAt) override;

    // The same operations with their failure, for diagnostics and tests.
    std::expected<void, SQLiteStoreError>
    insertTranscriptionHistoryRecord(const LocalTranscriptionHistoryRecord& record);
    std::expected<void, SQLiteStoreError> deleteTranscriptionHistoryRecords();
    std::expected<void, SQLiteStoreError>
    writeModelRegistryRecord(const LocalModelRegistryRecord& record);
    std::expected<void, SQLiteStoreError> deleteModelRegistryRecord(const QString& modelID);
    std::expected<void, SQLiteStoreError> setModelRegistryRecordUsed(const QString& modelID,
                                                                     const QDateTime& usedAt);

    // The newest history rows first (by insertion), at most `limit`.
    std::expected<std::vector<LocalTranscriptionHistoryRecord>, SQLiteStoreError>
    recentTranscriptionHistoryRecords(int limit);

    // No value when no Application Support folder can be found.
    std::optional<QString> databasePath() const;
    // Drops the kept connection; the next operation opens a new one.
    void closeConnection();

private:
    using Body = std::function<std::expected<void, SQLiteStoreError>(SQLiteConnection&)>;
    std::expected<void, SQLiteStoreError> withConnection(const Body& body);
    std::expected<void, SQLiteStoreError> openConnection(const QString& path);

    std::optional<QString> appSupportDirectory_;
    QString databaseFileName_;

    std::mutex mutex_;
    std::optional<SQLiteConnection> connection_;
    // Identity of the file the connection holds (device and inode).
    quint64 openDevice_ = 0;
    quint64 openInode_ = 0;
    // Whether the open file's history has the delivery-way columns: a file of a newer
    // version is used as found and may lack them.
    bool historyKeepsDeliveryWay_ = false;
};

// The migration ladder; run on every new connection. Public for the store's tests.
namespace SQLiteLocalStorageSchema {
std::expected<void, SQLiteStoreError> migrateSchemaIfNeeded(SQLiteConnection& connection);
std::expected<int, SQLiteStoreError> loadSchemaVersion(SQLiteConnection& connection);
} // namespace SQLiteLocalStorageSchema

} // namespace rezuror
