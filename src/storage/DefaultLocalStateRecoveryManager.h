#pragma once

#include "platform/defaults/UserDefaults.h"
#include "storage/LocalStateRecovering.h"

#include <QString>

#include <optional>

namespace rezuror {

// Checks three settings documents, the model registry file and the local database, and
// reports a settings file that was moved aside whole because it could not be read.
//
// Nothing readable is ever touched, and nothing unreadable is destroyed: a damaged settings
// document is copied under "<key>.corrupt" before its key is removed, a damaged registry
// file is moved aside (the model files beside it stay, being gigabytes to download again),
// and a damaged database is moved aside with its "-wal" and "-shm" files under a ".corrupt"
// name. A database that is only locked by another process is healthy as far as recovery
// can tell and is left alone.
class DefaultLocalStateRecoveryManager final : public LocalStateRecovering {
public:
    static constexpr int defaultBusyTimeoutMilliseconds = 1000;

    enum class DatabaseHealth {
        healthy,
        busy,      // locked by another connection past the time-out: left alone
        unknown,   // could not be opened or read for a reason other than damage: left alone
        corrupted, // not a database, or the quick check reports damage
    };

    // `appSupportDirectory` replaces the user's Application Support folder (tests); the
    // state lies in its "rezuror" folder.
    explicit DefaultLocalStateRecoveryManager(
        platform::UserDefaults& userDefaults,
        std::optional<QString> appSupportDirectory = std::nullopt,
        int busyTimeoutMilliseconds = defaultBusyTimeoutMilliseconds);

    bool recoverCorruptedLocalStateIfNeeded() override;

    bool recoverCorruptedUserDefaultsEntriesIfNeeded();
    bool recoverCorruptedModelRegistryIfNeeded();
    bool recoverCorruptedSQLiteStoreIfNeeded();

    static DatabaseHealth sqliteDatabaseHealth(const QString& databasePath,
                                               int busyTimeoutMilliseconds);
    // Renames the file to "<name>.corrupt" (or "<name>.corrupt-2", … when that is taken) and
    // each companion with the same suffix after it; returns the new path of `path`, or no
    // value when the file could not be moved.
    static std::optional<QString> moveAside(const QString& path,
                                            const QStringList& companionSuffixes = {});

private:
    std::optional<QString> rootDirectory() const;

    platform::UserDefaults& userDefaults_;
    std::optional<QString> appSupportDirectory_;
    int busyTimeoutMilliseconds_;
};

} // namespace rezuror
