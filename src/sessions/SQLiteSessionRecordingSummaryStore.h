#pragma once

#include "sessions/SessionRecordingSummaryStoring.h"
#include "storage/LocalStorageLocations.h"
#include "storage/SQLiteConnection.h"
#include "storage/SQLiteStoreError.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace rezuror {

// The tables "session_recordings", "session_segments" and "session_speakers" of the local
// database file shared with the transcription history. Each call opens its own connection,
// creates the schema when missing and adds the newer columns to an older table by name.
//
// A save that fails keeps the session in a 0600 recovery file ("session-recovery/<id>.json"
// beside the database) and says so; the next successful save stores every kept session too
// and removes its file.
class SQLiteSessionRecordingSummaryStore final : public SessionRecordingSummaryStoring {
public:
    // `appSupportDirectory` replaces the user's Application Support folder (tests).
    explicit SQLiteSessionRecordingSummaryStore(
        std::optional<QString> appSupportDirectory = std::nullopt,
        QString databaseFileName = LocalStorageLocations::databaseFileName);

    SessionRecordingSaveOutcome saveSessionRecording(const SessionRecordingSummaryRecord& record,
                                                     const SessionTranscript& transcript) override;
    std::optional<SessionRecordingSummaryRecord> loadSessionRecording(const QUuid& id) override;
    std::vector<SessionRecordingSummaryRecord> loadSessionRecordings() override;
    std::optional<SessionRecordingDetail> loadSessionRecordingDetail(const QUuid& id) override;
    void deleteSessionRecording(const QUuid& id) override;
    void updateSessionRecordingTitle(const QUuid& sessionID,
                                     const std::optional<QString>& title) override;
    void updateSessionSpeakerDisplayName(const QUuid& sessionID, const QString& speakerID,
                                         const std::optional<QString>& displayName) override;

    std::optional<QString> databasePath() const;
    std::optional<QString> recoveryDirectory() const;
    // The recovery files still waiting for a successful save, sorted by name.
    QStringList pendingRecoveryFiles() const;

    // The save itself, without recovery files (diagnostics and tests).
    std::expected<void, SQLiteStoreError>
    writeSessionRecording(const SessionRecordingSummaryRecord& record,
                          const SessionTranscript& transcript);

    // The speaker rules of a save, without the database.
    static std::vector<TranscriptSegment>
    normalizedSegmentSpeakerIDs(const std::vector<TranscriptSegment>& segments);
    static std::vector<SessionSpeaker>
    normalizedSessionSpeakers(const std::vector<SessionSpeaker>& speakers, const QUuid& sessionID,
                              const std::vector<TranscriptSegment>& segments);
    static SessionSpeaker mergedSpeaker(const SessionSpeaker& earlier, const SessionSpeaker& later);

    // The schema step every operation starts with.
    static std::expected<void, SQLiteStoreError> ensureSchema(SQLiteConnection& connection);
    static std::expected<void, SQLiteStoreError>
    migrateSessionRecordingColumnsIfNeeded(SQLiteConnection& connection);

private:
    std::optional<QString> keepInRecoveryFile(const SessionRecordingSummaryRecord& record,
                                              const SessionTranscript& transcript) const;
    void removeRecoveryFile(const QUuid& id) const;
    void saveRecoveredSessions();

    std::optional<QString> appSupportDirectory_;
    QString databaseFileName_;
};

} // namespace rezuror
