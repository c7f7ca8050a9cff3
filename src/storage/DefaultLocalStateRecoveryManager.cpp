/*
 * Finds stored state that no longer reads, sets it aside and reports whether anything was reset.
 * Three independent steps cover entries in the user defaults, the model registry file and the
 * SQLite database. Each probes its data first and leaves absent or readable data alone. Damaged
 * entries are copied and then removed, while damaged files are renamed by moveAside, so the old
 * bytes remain for inspection.
 */
#include "storage/DefaultLocalStateRecoveryManager.h"

#include "platform/defaults/JsonFileUserDefaults.h"
#include "storage/DictationEventLogEntry.h"
#include "storage/JsonArrayDocument.h"
#include "storage/JsonObjectReader.h"
#include "storage/LocalStorageLocations.h"
#include "storage/ProcessingModeRawValues.h"
#include "storage/SQLiteConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#include <functional>

namespace rezuror {

LocalStateRecovering::~LocalStateRecovering() = default;

namespace {

// A clipboard history entry, decoded only to learn whether the stored array still reads.
std::optional<bool> clipboardEntryDecodes(const QJsonObject& object)
{
    // The reader is asked for each field in turn, and ok() at the end tells whether all of them
    // were acceptable; the values themselves are not used.
    JsonObjectReader reader(object);
    reader.requiredUuid(QStringLiteral("id"));
    reader.requiredString(QStringLiteral("text"));
    reader.requiredEnum<DictationProcessingMode>(QStringLiteral("mode"));
    reader.requiredDate(QStringLiteral("timestamp"));
    reader.optionalBool(QStringLiteral("isPinned"));
    reader.optionalString(QStringLiteral("deliveryWay"));
    reader.optionalString(QStringLiteral("deliveryWayDescription"));
    return reader.ok() ? std::optional<bool>(true) : std::nullopt;
}

bool clipboardHistoryDecodes(const QByteArray& bytes)
{
    return JsonArrayDocument::decode<bool>(bytes, clipboardEntryDecodes).has_value();
}

bool eventLogDecodes(const QByteArray& bytes)
{
    return decodeDictationEventLog(bytes).has_value();
}

bool legacyGlossaryDecodes(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return false;
    }
    const QJsonArray terms = document.array();
    // An empty array passes, so a glossary without terms is not reset.
    return std::all_of(terms.begin(), terms.end(),
                       [](const QJsonValue& term) { return term.isString(); });
}

// A registry record: five required keys, dates in UTC with whole seconds and "Z".
std::optional<bool> registryRecordDecodes(const QJsonObject& object)
{
    JsonObjectReader reader(object);
    reader.requiredString(QStringLiteral("model_id"));
    reader.requiredString(QStringLiteral("file_path"));
    reader.requiredInteger(QStringLiteral("size"));
    reader.requiredInteger(QStringLiteral("model_version"));
    // Read twice on purpose: as a string to check for the closing "Z", and as a date to check that
    // it parses.
    const QString date = reader.requiredString(QStringLiteral("download_date"));
    reader.requiredDate(QStringLiteral("download_date"));
    if (!reader.ok() || !date.endsWith(QLatin1Char('Z'))) {
        return std::nullopt;
    }
    return true;
}

// True for a registry that reads as schema version 1 with well-formed records.
bool modelRegistryDecodesAsCurrent(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    const QJsonObject payload = document.object();
    const QJsonValue version = payload.value(QStringLiteral("schema_version"));
    const QJsonValue records = payload.value(QStringLiteral("records"));
    // JSON numbers are doubles in Qt, hence the comparison with 1.0. A registry of any other
    // version fails here and is moved aside like a damaged one.
    if (!version.isDouble() || version.toDouble() != 1.0 || !records.isArray()) {
        return false;
    }
    const QJsonArray list = records.toArray();
    return std::all_of(list.begin(), list.end(), [](const QJsonValue& record) {
        return record.isObject() && registryRecordDecodes(record.toObject()).has_value();
    });
}

// Pairs a key in the user defaults with the check that tells whether its bytes still read.
struct ProbedDocument {
    QString key;
    std::function<bool(const QByteArray&)> decodes;
};

} // namespace

DefaultLocalStateRecoveryManager::DefaultLocalStateRecoveryManager(
    platform::UserDefaults& userDefaults, std::optional<QString> appSupportDirectory,
    int busyTimeoutMilliseconds)
    : userDefaults_(userDefaults), appSupportDirectory_(std::move(appSupportDirectory)),
      busyTimeoutMilliseconds_(busyTimeoutMilliseconds)
{
}

std::optional<QString> DefaultLocalStateRecoveryManager::rootDirectory() const
{
    // Without a root directory the registry and database steps have nothing to inspect and report
    // no reset.
    return LocalStorageLocations::rootDirectory(appSupportDirectory_);
}

bool DefaultLocalStateRecoveryManager::recoverCorruptedLocalStateIfNeeded()
{
    // Every step runs, whatever the earlier ones found.
    const bool defaultsReset = recoverCorruptedUserDefaultsEntriesIfNeeded();
    const bool registryReset = recoverCorruptedModelRegistryIfNeeded();
    const bool databaseReset = recoverCorruptedSQLiteStoreIfNeeded();
    return defaultsReset || registryReset || databaseReset;
}

bool DefaultLocalStateRecoveryManager::recoverCorruptedUserDefaultsEntriesIfNeeded()
{
    const ProbedDocument documents[] = {
        {QStringLiteral("dictation.output.clipboard.history.entries"), clipboardHistoryDecodes},
        {QStringLiteral("dictation.observability.events"), eventLogDecodes},
        {QStringLiteral("dictation.glossary.terms"), legacyGlossaryDecodes},
    };
    // A settings document that could not be read at all was moved aside whole when it was
    // opened, and every preference starts from its default: that is a reset too.
    const auto* settingsFile = qobject_cast<const platform::JsonFileUserDefaults*>(&userDefaults_);
    // The cast gives null for other kinds of UserDefaults, which then count as not reset so far.
    bool anyReset = settingsFile && settingsFile->loadOutcome() ==
                                        platform::JsonFileUserDefaults::LoadOutcome::movedAside;
    for (const ProbedDocument& document : documents) {
        const std::optional<QByteArray> bytes = userDefaults_.dataValue(document.key);
        if (!bytes || document.decodes(*bytes)) {
            continue; // absent, not data, or readable: not ours to judge
        }
        // The copy is made before the entry is removed, so the bytes are not lost. With the key
        // gone, the next run finds it absent and reports no reset for it.
        JsonArrayDocument::preserveCorruptCopy(userDefaults_, document.key, *bytes);
        userDefaults_.removeObject(document.key);
        anyReset = true;
    }
    return anyReset;
}

bool DefaultLocalStateRecoveryManager::recoverCorruptedModelRegistryIfNeeded()
{
    const std::optional<QString> root = rootDirectory();
    if (!root) {
        return false;
    }
    const QString registryPath =
        QDir(*root).filePath(LocalStorageLocations::modelsFolderName + QLatin1Char('/') +
                             LocalStorageLocations::modelRegistryFileName);
    // A missing registry is a normal state, not damage, so it is not reported as a reset.
    if (!QFileInfo::exists(registryPath)) {
        return false;
    }
    QFile file(registryPath);
    if (file.open(QIODevice::ReadOnly) && modelRegistryDecodesAsCurrent(file.readAll())) {
        return false;
    }
    // Closed before the move, because some platforms refuse to rename an open file.
    file.close();
    // Only the registry is reset: the model store reads a missing registry as empty and the
    // model files stay where they are.
    moveAside(registryPath);
    return true;
}

bool DefaultLocalStateRecoveryManager::recoverCorruptedSQLiteStoreIfNeeded()
{
    const std::optional<QString> root = rootDirectory();
    if (!root) {
        return false;
    }
    const QString databasePath = QDir(*root).filePath(LocalStorageLocations::databaseFileName);
    if (!QFileInfo::exists(databasePath)) {
        return false;
    }
    // Only proven corruption moves the database. One that is busy or fails for another reason,
    // such as missing permission, may be intact and stays in place.
    if (sqliteDatabaseHealth(databasePath, busyTimeoutMilliseconds_) != DatabaseHealth::corrupted) {
        return false;
    }
    // The "-wal" file can hold committed changes that are not in the main file yet, so it has to
    // travel with it. Left behind, it would lie beside the next database created under this name.
    moveAside(databasePath, {QStringLiteral("-wal"), QStringLiteral("-shm")});
    return true;
}

DefaultLocalStateRecoveryManager::DatabaseHealth
DefaultLocalStateRecoveryManager::sqliteDatabaseHealth(const QString& databasePath,
                                                       int busyTimeoutMilliseconds)
{
    // Sorts SQLite result codes: two of them mean damage, two mean that another connection holds a
    // lock, and the rest prove nothing about the content.
    const auto classify = [](int resultCode) {
        switch (resultCode) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return DatabaseHealth::corrupted;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DatabaseHealth::busy;
        default:
            return DatabaseHealth::unknown;
        }
    };
    // Read-only, so that the inspection itself cannot change the evidence: a read-write
    // connection would checkpoint and delete a "-wal" file when it closes.
    auto connection = SQLiteConnection::open(databasePath, SQLiteConnection::Mode::readOnly);
    if (!connection) {
        return classify(connection.error().resultCode);
    }
    // SQLite keeps retrying a locked database for this long before it reports busy, so a short
    // lock does not hide the real state.
    connection->setBusyTimeout(busyTimeoutMilliseconds);
    // Checks the structure without comparing index content with the tables, which makes it faster
    // than integrity_check. The argument 1 ends it at the first problem found.
    auto statement = connection->prepare(QStringLiteral("PRAGMA quick_check(1);"));
    if (!statement) {
        return classify(statement.error().resultCode);
    }
    const int result = statement->step();
    if (result != SQLITE_ROW) {
        // Extended codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) gives
        // 11, SQLITE_CORRUPT. Without the mask, such a code would be classed as unknown.
        return classify(result & 0xff);
    }
    // An intact database gives the single row "ok"; any other text describes a problem.
    return statement->columnText(0).toLower() == QStringLiteral("ok") ? DatabaseHealth::healthy
                                                                      : DatabaseHealth::corrupted;
}

std::optional<QString>
DefaultLocalStateRecoveryManager::moveAside(const QString& path,
                                            const QStringList& companionSuffixes)
{
    // A name is free only if no companion exists under it either. A leftover "x.corrupt-wal" rules
    // out "x.corrupt", so files from two incidents are not mixed.
    const auto isFree = [&](const QString& candidate) {
        if (QFileInfo::exists(candidate)) {
            return false;
        }
        return std::none_of(
            companionSuffixes.begin(), companionSuffixes.end(),
            [&](const QString& suffix) { return QFileInfo::exists(candidate + suffix); });
    };
    QString target = path + QStringLiteral(".corrupt");
    // Counts from 2, so repeated incidents give "x.corrupt", "x.corrupt-2", "x.corrupt-3", and
    // earlier copies are not overwritten.
    for (int attempt = 2; !isFree(target); ++attempt) {
        target = path + QStringLiteral(".corrupt-%1").arg(attempt);
    }
    // The main file moves first. If that fails, the companions are not touched and the set stays
    // together under its old name.
    if (!QFile::rename(path, target)) {
        return std::nullopt;
    }
    for (const QString& suffix : companionSuffixes) {
        if (QFileInfo::exists(path + suffix)) {
            // The suffix follows the whole new name, as in "x.corrupt-2-wal", which is where
            // SQLite looks for it when the moved database is opened.
            QFile::rename(path + suffix, target + suffix);
        }
    }
    return target;
}

} // namespace rezuror
