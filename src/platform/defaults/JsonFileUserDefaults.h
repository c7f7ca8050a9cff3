#pragma once

#include "platform/defaults/InMemoryUserDefaults.h"

#include <QString>

namespace rezuror::platform {

// Defaults persisted as one JSON document (a settings document per channel and suite).
// Every change rewrites the document atomically, so a crash leaves the old or the new
// document, never half of one; the folder is 0700 and the file 0600.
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

protected:
    bool persist(const QVariantMap& contents) override;

private:
    void load();

    QString path_;
    LoadOutcome outcome_ = LoadOutcome::missing;
    QString movedAsidePath_;
    bool writable_ = true;
    QString lastError_;
};

} // namespace rezuror::platform
