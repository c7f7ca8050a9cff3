#pragma once

#include "platform/defaults/UserDefaults.h"
#include "storage/ObservabilitySignalEventStoring.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rezuror {

// The signal records as a log file that only grows at its end: one record a line, in the
// record's own JSON form (the keys and values the settings document held), oldest first. A
// record costs its caller a copy into a queue; a writer thread of the store encodes it and
// appends its line, so that no record waits for the disk or encodes the others again. Once
// the file holds twice the kept records, the writer replaces it, atomically, by the newest
// ones.
//
// Reading skips a line that does not decode: the last one may be cut short by a kill. A file
// with any other damaged line is first copied, byte for byte, to "<file>.corrupt" (or the
// first free "<file>.corrupt-2", …), and the next write makes the file whole again.
//
// The document of records under "dictation.observability.signals" in the settings, where
// earlier versions kept them, is moved into the log once, the first time the store is read;
// the key goes once the log holds its records.
class JsonLinesObservabilitySignalEventStore final : public ObservabilitySignalEventStoring {
public:
    static inline const QString fileName = QStringLiteral("observability-signals.jsonl");
    static constexpr std::size_t defaultKeptEventCount = 1000;

    // `legacyDefaults`: the settings that may still hold the old document; none: nothing to
    // move.
    explicit JsonLinesObservabilitySignalEventStore(
        QString path, platform::UserDefaults* legacyDefaults = nullptr,
        std::size_t keptEventCount = defaultKeptEventCount);
    // Writes what is still queued.
    ~JsonLinesObservabilitySignalEventStore() override;
    JsonLinesObservabilitySignalEventStore(const JsonLinesObservabilitySignalEventStore&) = delete;
    JsonLinesObservabilitySignalEventStore&
    operator=(const JsonLinesObservabilitySignalEventStore&) = delete;

    // Newest first, at most the kept count.
    std::vector<ObservabilitySignalEvent> loadSignalEvents() override;
    void appendSignalEvent(const ObservabilitySignalEvent& event,
                           const std::deque<ObservabilitySignalEvent>& events) override;

    // Waits until every record appended so far is in the file; false when a write failed.
    bool flush();
    QString path() const { return path_; }

    // The newest `limit` records of a log, newest first, read without changing anything: for
    // a reader beside the program that writes it.
    static std::vector<ObservabilitySignalEvent> readLog(const QString& path,
                                                         std::size_t limit = defaultKeptEventCount);

private:
    struct ReadLog {
        std::vector<ObservabilitySignalEvent> events; // oldest first
        std::vector<QByteArray> lines;                // theirs, in the same order
        bool damaged = false;                         // a line other than a cut last one
        bool needsRewrite = false;                    // damaged, or its last line cut
    };
    static ReadLog read(const QString& path);
    void migrateLegacyDocument(ReadLog& log);
    void runWriter();
    bool writeLines(const std::vector<QByteArray>& lines, bool rewrite);

    const QString path_;
    platform::UserDefaults* legacyDefaults_;
    const std::size_t keptEventCount_;
    bool loaded_ = false;

    // Shared with the writer thread, under lock_.
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<ObservabilitySignalEvent> queued_;
    bool writing_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    // The writer's own, set before it starts: the newest lines of the file and how many lines
    // the file holds.
    std::deque<QByteArray> keptLines_;
    std::size_t linesInFile_ = 0;
    bool rewriteWanted_ = false;
    std::thread writer_;
};

} // namespace rezuror
