#pragma once

#include "platform/defaults/InMemoryUserDefaults.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace rezuror::platform {

// Defaults persisted as one JSON document (a settings document per channel and suite).
// A change takes effect in memory at once and the document is written behind it, on a
// writer thread of its own: every change made during one turn of the owning thread's
// event loop goes out in one write, and changes made while a write is running go out in
// the next one. So no caller, the GUI thread least of all, waits for the disk. Each write
// replaces the document atomically, so a crash or a kill leaves the old or the new
// document, never half of one; the folder is 0700 and the file 0600. `flush` (and the
// destructor) writes whatever is still pending and waits for it.
//
// A document that cannot be read as defaults is moved aside (to "<name>.corrupt-<time>")
// and the store starts empty, so nothing unreadable is silently overwritten. When even
// that fails the store reads as empty and refuses every write (set returns false), so the
// file stays as it is.
//
// One instance per document: two instances on the same file would overwrite each other.
class JsonFileUserDefaults : public InMemoryUserDefaults {
    Q_OBJECT
public:
    enum class LoadOutcome { missing, loaded, movedAside, unreadable };

    explicit JsonFileUserDefaults(QString documentPath, QObject* parent = nullptr);
    ~JsonFileUserDefaults() override;

    // The document of a channel folder ("rezuror", "rezuror-dev", …) under the user's config
    // folder; the standard defaults when no suite is named, else "<suite>.defaults.json".
    static QString documentPath(const QString& configDirectory, const QString& channelFolder,
                                const QString& suiteName = {});

    QString path() const { return path_; }
    LoadOutcome loadOutcome() const { return outcome_; }
    // Where a damaged document was moved, when it was.
    QString movedAsidePath() const { return movedAsidePath_; }
    // The last write error, empty after a good write.
    QString lastError() const;

    // Writes every change made so far, from any thread, and waits until the writer is done
    // with it. True when the document on disk holds them all.
    bool flush();

signals:
    // A write of the document failed (emitted on the store's thread). The document on disk
    // stays as it was; the values stay in memory and go out with the next write.
    void writeFailed(const QString& reason);

protected:
    bool persist(const QVariantMap& contents) override;

private:
    void load();
    void handOverPendingWrite();
    void startWriterIfNeeded();
    void runWriter();
    std::optional<QString> writeDocument(const QVariantMap& contents) const;

    QString path_;
    LoadOutcome outcome_ = LoadOutcome::missing;
    QString movedAsidePath_;
    bool writable_ = true;

    // Everything below is shared with the writer thread, under writeLock_.
    mutable std::mutex writeLock_;
    std::condition_variable writeWanted_;
    std::condition_variable writeDone_;
    std::optional<QVariantMap> pendingContents_;
    quint64 changeCount_ = 0;     // changes handed to persist
    quint64 attemptedCount_ = 0;  // changes the writer has tried to write
    bool handOverPosted_ = false; // a hand-over waits in the event loop
    bool writeRequested_ = false; // the writer may take the pending contents
    bool writing_ = false;        // the writer holds contents it is writing now
    bool stopping_ = false;
    QString lastError_;
    std::thread writer_;
};

} // namespace rezuror::platform
