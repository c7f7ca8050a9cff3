/*
 * Keeps local model files in one folder, next to a JSON registry that records each model's path,
 * size, date and version. No registry is held in memory: an operation loads it from disk, works on
 * that copy and, if it changes anything, writes it back whole. Paths read from the registry pass
 * through modelFilePath before a file is reused or deleted, so an edited registry cannot direct a
 * deletion outside the folder. Failures travel back as ModelStoreError values, and a registry that
 * cannot be decoded stops an operation before it would be overwritten.
 */
#include "models/AppSupportDownloadedModelStore.h"

#include "models/DownloadedModelHealth.h"
#include "models/ModelAvailabilityChecking.h"

#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/StandardLocations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rezuror {

namespace {

const QString productFolderName = QStringLiteral("rezuror");
const QString modelsFolderName = QStringLiteral("models");
const QString registryFileName = QStringLiteral("registry.json");

// Letters, marks and numbers of any script are kept, along with hyphen and underscore. Dots and
// slashes are not, so an id can add neither a folder level nor a second extension to a file name.
bool isKeptScalar(char32_t scalar)
{
    if (scalar == U'-' || scalar == U'_') {
        return true;
    }
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

ModelStoreError corruptRecord(const DownloadedModelRecord& record)
{
    return {ModelStoreError::Kind::corruptRecord,
            QStringLiteral("%1 (%2)").arg(record.filePath, record.modelID)};
}

// Copies through a temporary file beside the destination, so a failed copy leaves no
// half-written model file.
std::expected<void, ModelStoreError> copyFile(const QString& source, const QString& destination)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        return std::unexpected(ModelStoreError::fileSystem(
            QStringLiteral("Cannot read %1: %2").arg(source, input.errorString())));
    }
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly)) {
        return std::unexpected(ModelStoreError::fileSystem(
            QStringLiteral("Cannot write %1: %2").arg(destination, output.errorString())));
    }
    // Set on the temporary file before the first byte is written and carried over when commit
    // renames it, so the data is not readable by other users during the copy.
    output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // 1 << 20 is 1048576 bytes, so memory use stays near one mebibyte however large the model is.
    constexpr qint64 chunkBytes = 1 << 20;
    QByteArray chunk;
    while (!input.atEnd()) {
        chunk = input.read(chunkBytes);
        // An empty read counts as a failure only together with an error; otherwise the loop simply
        // asks atEnd again.
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
            output.cancelWriting();
            return std::unexpected(ModelStoreError::fileSystem(
                QStringLiteral("Cannot read %1: %2").arg(source, input.errorString())));
        }
        if (output.write(chunk) != chunk.size()) {
            // cancelWriting sets an error text of its own, so the real reason has to be read
            // first.
            const QString reason = output.errorString();
            output.cancelWriting();
            return std::unexpected(ModelStoreError::fileSystem(
                QStringLiteral("Cannot write %1: %2").arg(destination, reason)));
        }
    }
    // The destination is replaced only here. If commit fails, a file that was already there stays
    // as it was.
    if (!output.commit()) {
        return std::unexpected(ModelStoreError::fileSystem(
            QStringLiteral("Cannot save %1: %2").arg(destination, output.errorString())));
    }
    return {};
}

// A rename within one file system replaces the destination in one step; across file systems
// the copy goes through a temporary file beside the destination, which is just as whole.
std::expected<void, ModelStoreError> moveFile(const QString& source, const QString& destination)
{
    // QFile::rename would refuse an existing destination, whereas std::rename replaces it.
    if (std::rename(QFile::encodeName(source).constData(),
                    QFile::encodeName(destination).constData()) == 0) {
        // A rename keeps the source's permissions, so they are narrowed to the owner afterwards.
        QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return {};
    }
    // Only a move between file systems falls through to copying; errors such as a missing source
    // or a denied write are reported straight away.
    if (errno != EXDEV) {
        return std::unexpected(ModelStoreError::fileSystem(
            QStringLiteral("Cannot move %1 to %2: %3")
                .arg(source, destination, QString::fromLocal8Bit(std::strerror(errno)))));
    }
    if (auto copied = copyFile(source, destination); !copied) {
        return copied;
    }
    // The source goes only after the copy is committed, so a failed copy can be tried again. A
    // source that cannot be removed does not turn the move into a failure.
    QFile::remove(source);
    return {};
}

// Lies inside the models folder, so a download finished there can normally be renamed into place
// without a copy.
const QString partialDownloadsFolderName = QStringLiteral(".partial");

// Whole seconds: the registry stores no fraction, so a returned record equals the one read
// back later.
QDateTime registrationDate()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

} // namespace

AppSupportDownloadedModelStore::AppSupportDownloadedModelStore(
    std::optional<QString> appSupportDirectoryURL)
    : appSupportDirectoryURL_(std::move(appSupportDirectoryURL))
{
}

std::expected<QString, ModelStoreError> AppSupportDownloadedModelStore::rootDirectoryURL() const
{
    std::optional<QString> base = appSupportDirectoryURL_;
    if (!base) {
        base = platform::StandardLocations::applicationSupportDirectory();
    }
    // An empty base counts as missing, since joining the product folder to it would not give a
    // path under application support.
    if (!base || base->isEmpty()) {
        return std::unexpected(
            ModelStoreError{ModelStoreError::Kind::noApplicationSupportFolder, {}});
    }
    // Made absolute and cleaned because modelFilePath compares folder paths as plain strings. For
    // example, "/data/./app/" becomes "/data/app/rezuror".
    return QDir::cleanPath(QFileInfo(*base).absoluteFilePath() + QLatin1Char('/') +
                           productFolderName);
}

std::expected<QString, ModelStoreError> AppSupportDownloadedModelStore::modelsDirectoryURL() const
{
    auto root = rootDirectoryURL();
    if (!root) {
        return root;
    }
    return *root + QLatin1Char('/') + modelsFolderName;
}

std::expected<QString, ModelStoreError> AppSupportDownloadedModelStore::registryFileURL() const
{
    auto models = modelsDirectoryURL();
    if (!models) {
        return models;
    }
    return *models + QLatin1Char('/') + registryFileName;
}

std::expected<QString, ModelStoreError>
AppSupportDownloadedModelStore::partialDownloadsDirectoryURL() const
{
    if (auto made = ensureModelsDirectoryExists(); !made) {
        return std::unexpected(made.error());
    }
    // Dereferenced without a check because ensureModelsDirectoryExists has just resolved the same
    // path successfully.
    const QString path = *modelsDirectoryURL() + QLatin1Char('/') + partialDownloadsFolderName;
    if (auto made = platform::ensurePrivateDirectory(path); !made) {
        return std::unexpected(ModelStoreError::fileSystem(made.error()));
    }
    return path;
}

void AppSupportDownloadedModelStore::discardPartialDownloads()
{
    const auto models = modelsDirectoryURL();
    if (!models) {
        return;
    }
    // Nothing is created here, and a missing folder means there is nothing to discard. A folder
    // that is itself a link is left alone, since emptying it would delete files elsewhere.
    // QDir::System adds broken links and special files to the listing, while real subfolders are
    // not listed and stay.
    const QDir folder(*models + QLatin1Char('/') + partialDownloadsFolderName);
    if (!folder.exists() || QFileInfo(folder.path()).isSymLink()) {
        return;
    }
    // Links are removed as links; nothing they point at is touched.
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile::remove(entry.filePath());
    }
}

QString AppSupportDownloadedModelStore::sanitizedModelID(const QString& modelID)
{
    QString sanitized;
    // Walks whole code points rather than UTF-16 units, so a letter outside the basic plane is
    // kept intact and an emoji such as U+1F600 becomes one underscore instead of two.
    for (const char32_t scalar : modelID.toUcs4()) {
        if (isKeptScalar(scalar)) {
            sanitized.append(QString::fromUcs4(&scalar, 1));
        } else {
            sanitized.append(QLatin1Char('_'));
        }
    }
    return sanitized;
}

QString AppSupportDownloadedModelStore::modelFileName(const QString& modelID, int version,
                                                      const QString& fileExtension)
{
    // The id "org/tiny.en" with version 1 and extension "bin" gives "org_tiny_en-v1.bin". A
    // percent sign in the id has already become an underscore, so the later arg calls cannot
    // mistake part of it for a place marker. modelFilePath checks names against this same pattern,
    // so the two must change together.
    return QStringLiteral("%1-v%2.%3")
        .arg(sanitizedModelID(modelID))
        .arg(version)
        .arg(fileExtension);
}

QString AppSupportDownloadedModelStore::resolvedFileExtension(
    const std::optional<DownloadedModelArtifact>& artifact)
{
    if (!artifact) {
        return QStringLiteral("bin");
    }
    // suffix() is the text after the last dot, so "model.tar.gz" yields "gz". The extension
    // therefore holds no dot itself, which modelFilePath requires.
    const QString temporaryExtension = QFileInfo(artifact->temporaryFileURL.path()).suffix();
    if (!temporaryExtension.isEmpty()) {
        return temporaryExtension;
    }
    // Consulted only when the temporary name has no extension. Using the URL's path leaves out any
    // query, so a source path ending in "small.gguf" gives "gguf" whatever follows it.
    if (artifact->sourceURL) {
        const QString sourceExtension = QFileInfo(artifact->sourceURL->path()).suffix();
        if (!sourceExtension.isEmpty()) {
            return sourceExtension;
        }
    }
    return QStringLiteral("bin");
}

QByteArray AppSupportDownloadedModelStore::placeholderModelData(const QString& modelID, int version)
{
    QByteArray data =
        QStringLiteral("model_id=%1\nmodel_version=%2\n").arg(modelID).arg(version).toUtf8();
    // Short text is padded with zero bytes up to placeholderByteCount; text that is already longer
    // is kept whole, so the constant is a minimum and not a fixed size.
    if (data.size() < placeholderByteCount) {
        data.append(placeholderByteCount - data.size(), '\0');
    }
    return data;
}

std::expected<void, ModelStoreError>
AppSupportDownloadedModelStore::ensureModelsDirectoryExists() const
{
    const auto models = modelsDirectoryURL();
    if (!models) {
        return std::unexpected(models.error());
    }
    if (auto made = platform::ensurePrivateDirectory(*models); !made) {
        return std::unexpected(ModelStoreError::fileSystem(made.error()));
    }
    return {};
}

std::expected<AppSupportDownloadedModelStore::RegistryPayload, ModelStoreError>
AppSupportDownloadedModelStore::loadRegistry() const
{
    const auto path = registryFileURL();
    if (!path) {
        return std::unexpected(path.error());
    }
    QFile file(*path);
    // No registry yet, as on a first run, is an empty registry and not an error.
    if (!file.exists()) {
        return RegistryPayload{};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(ModelStoreError::fileSystem(
            QStringLiteral("Cannot read %1: %2").arg(*path, file.errorString())));
    }
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so the error state is checked before a partly read
    // registry could be decoded.
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(ModelStoreError::fileSystem(
            QStringLiteral("Cannot read %1: %2").arg(*path, file.errorString())));
    }
    auto payload = RegistryPayload::decode(bytes);
    // Reported as an error rather than taken as empty: callers stop here, where an empty result
    // would let their next save wipe the existing records.
    if (!payload) {
        return std::unexpected(
            ModelStoreError{ModelStoreError::Kind::undecodableRegistry, payload.error()});
    }
    // Records of another layout are never shown; the next save writes a version-1 file.
    if (payload->schemaVersion != RegistryPayload::currentSchemaVersion) {
        return RegistryPayload{};
    }
    return std::move(*payload);
}

std::expected<void, ModelStoreError>
AppSupportDownloadedModelStore::saveRegistry(const RegistryPayload& payload) const
{
    const auto path = registryFileURL();
    if (!path) {
        return std::unexpected(path.error());
    }
    // Replaces the whole file in one step. Nothing here creates the models folder, so callers make
    // it or check for it first.
    if (auto written = platform::writeFileAtomically(*path, payload.encoded()); !written) {
        return std::unexpected(ModelStoreError::fileSystem(written.error()));
    }
    return {};
}

std::expected<qint64, ModelStoreError> AppSupportDownloadedModelStore::fileSize(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo::size gives 0 for a missing file, so existence is tested to tell it apart from an
    // empty one.
    if (!info.exists()) {
        return std::unexpected(
            ModelStoreError::fileSystem(QStringLiteral("Cannot measure %1").arg(path)));
    }
    return info.size();
}

std::expected<QString, ModelStoreError>
AppSupportDownloadedModelStore::modelFilePath(const DownloadedModelRecord& record) const
{
    // Returns the record's path only if it could have been produced by this store. A path that
    // passes may still name a file that does not exist, so callers test for that themselves.
    const auto models = modelsDirectoryURL();
    if (!models) {
        return std::unexpected(models.error());
    }
    // A relative path would depend on the program's working directory.
    if (!QDir::isAbsolutePath(record.filePath)) {
        return std::unexpected(corruptRecord(record));
    }
    // Cleaning resolves ".." before the parent is compared: "/m/models/../x.bin" becomes
    // "/m/x.bin", whose parent "/m" is refused.
    const QString path = QDir::cleanPath(record.filePath);
    const QFileInfo info(path);
    if (info.path() != *models) {
        return std::unexpected(corruptRecord(record));
    }
    // Only a name the naming rule gives for this record's id and version: an edited record
    // cannot point at another model's file or at the registry.
    const QString prefix =
        QStringLiteral("%1-v%2.").arg(sanitizedModelID(record.modelID)).arg(record.modelVersion);
    // For id "base" and version 1 the prefix is "base-v1.". "base-v1.bin" passes; "base-v12.bin"
    // fails because the prefix ends in a dot, and "base-v1.bin.tmp" fails for its second dot.
    const QString fileName = info.fileName();
    const QString extension = fileName.mid(prefix.size());
    if (!fileName.startsWith(prefix) || extension.isEmpty() ||
        extension.contains(QLatin1Char('.'))) {
        return std::unexpected(corruptRecord(record));
    }
    // Tested before exists(), which follows links and would report a dangling one as absent.
    if (info.isSymLink()) {
        return std::unexpected(corruptRecord(record));
    }
    if (info.exists()) {
        // Both sides are canonical, so the models folder may itself be reached through a link, but
        // the file's real location must be directly inside it.
        if (!info.isFile() ||
            QFileInfo(info.canonicalFilePath()).path() != QDir(*models).canonicalPath()) {
            return std::unexpected(corruptRecord(record));
        }
    }
    return path;
}

std::expected<void, ModelStoreError>
AppSupportDownloadedModelStore::deleteRegisteredFile(const DownloadedModelRecord& record) const
{
    const auto path = modelFilePath(record);
    // A refused path counts as success, which lets callers drop a corrupt record without touching
    // whatever it names.
    if (!path) {
        return {}; // not ours to delete
    }
    QFile file(*path);
    // A file that is already gone counts as deleted.
    if (file.exists() && !file.remove()) {
        return std::unexpected(ModelStoreError::fileSystem(
            QStringLiteral("Cannot delete %1: %2").arg(*path, file.errorString())));
    }
    return {};
}

std::expected<std::vector<DownloadedModelRecord>, ModelStoreError>
AppSupportDownloadedModelStore::loadDownloadedModelRecords() const
{
    auto registry = loadRegistry();
    if (!registry) {
        return std::unexpected(registry.error());
    }
    // Records come back as stored; neither their paths nor their files are checked here.
    return std::move(registry->records);
}

std::expected<DownloadedModelRecord, ModelStoreError>
AppSupportDownloadedModelStore::markModelDownloaded(
    const QString& modelID, const std::optional<DownloadedModelArtifact>& artifact)
{
    // Replaces whatever is stored for the model, with the artifact's file or, when there is none,
    // with placeholder data. The registry is saved last, after the new file is in place and
    // measured.
    if (auto made = ensureModelsDirectoryExists(); !made) {
        return std::unexpected(made.error());
    }
    auto registry = loadRegistry();
    if (!registry) {
        return std::unexpected(registry.error());
    }
    std::vector<DownloadedModelRecord>& records = registry->records;
    const auto existing = std::ranges::find(records, modelID, &DownloadedModelRecord::modelID);
    if (existing != records.end()) {
        const auto existingPath = modelFilePath(*existing);
        // Asking again without an artifact is a no-op while the current version's file is present:
        // the old record comes back with its original date. A given artifact replaces the stored
        // file even at the same version.
        if (!artifact && existing->modelVersion == modelVersion && existingPath &&
            QFileInfo(*existingPath).isFile()) {
            return *existing;
        }
        // Goes through all records, not just the first match, because a registry read from disk
        // may hold the same id twice.
        for (const DownloadedModelRecord& record : records) {
            if (record.modelID == modelID) {
                (void)deleteRegisteredFile(record); // a stale file that stays is harmless
            }
        }
        // Changes only the loaded copy; the file on disk keeps the old records until saveRecord
        // writes it.
        std::erase_if(records, [&](const DownloadedModelRecord& record) {
            return record.modelID == modelID;
        });
    }

    const QString destination =
        *modelsDirectoryURL() + QLatin1Char('/') +
        modelFileName(modelID, modelVersion, resolvedFileExtension(artifact));
    // exists() is false for a dangling link, so links are asked about separately. Removing one
    // deletes the link and not its target.
    if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
        QFile old(destination);
        if (!old.remove()) {
            return std::unexpected(ModelStoreError::fileSystem(
                QStringLiteral("Cannot delete %1: %2").arg(destination, old.errorString())));
        }
    }
    if (artifact) {
        if (auto moved = moveFile(artifact->temporaryFileURL.toLocalFile(), destination);
            !moved) {
            return std::unexpected(moved.error());
        }
    } else if (auto written = platform::writeFileAtomically(
                   destination, placeholderModelData(modelID, modelVersion));
               !written) {
        return std::unexpected(ModelStoreError::fileSystem(written.error()));
    }
    // Measured from the stored file, so the record does not depend on a size claimed by the
    // artifact.
    const auto size = fileSize(destination);
    if (!size) {
        return std::unexpected(size.error());
    }

    const DownloadedModelRecord record{modelID, destination, *size, registrationDate(),
                                       modelVersion};
    if (auto saved = saveRecord(*registry, record); !saved) {
        return std::unexpected(saved.error());
    }
    return record;
}

std::expected<void, ModelStoreError>
AppSupportDownloadedModelStore::saveRecord(RegistryPayload& registry,
                                           const DownloadedModelRecord& record) const
{
    std::vector<DownloadedModelRecord>& records = registry.records;
    // Erasing before adding keeps one record per id, whatever the loaded registry held.
    std::erase_if(records, [&](const DownloadedModelRecord& each) {
        return each.modelID == record.modelID;
    });
    records.push_back(record);
    std::ranges::stable_sort(records,
                             [](const DownloadedModelRecord& a, const DownloadedModelRecord& b) {
                                 // Compares code points because QString orders by UTF-16 unit,
                                 // which differs above U+FFFF: U+1F600 starts with the unit D83D
                                 // and would sort before U+FF21, though its code point is larger.
                                 return a.modelID.toUcs4() < b.modelID.toUcs4();
                             });
    registry.schemaVersion = RegistryPayload::currentSchemaVersion;
    return saveRegistry(registry);
}

std::expected<DownloadedModelRecord, ModelStoreError>
AppSupportDownloadedModelStore::registerFileInPlace(const QString& modelID, const QString& path)
{
    // Records a file without moving it. The path must already be the stored name inside the models
    // folder, or modelFilePath would later refuse the record.
    auto registry = loadRegistry();
    if (!registry) {
        return std::unexpected(registry.error());
    }
    const auto size = fileSize(path);
    if (!size) {
        return std::unexpected(size.error());
    }
    // A file placed by other means may be readable by everyone; this gives it the same owner-only
    // access as files the store writes. Failure is not reported.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const DownloadedModelRecord record{modelID, path, *size, registrationDate(), modelVersion};
    if (auto saved = saveRecord(*registry, record); !saved) {
        return std::unexpected(saved.error());
    }
    return record;
}

std::vector<DownloadedModelRecord> AppSupportDownloadedModelStore::registerPlacedModelFiles(
    const std::vector<PlacedModelFileName>& models, const ModelAvailabilityChecking& checker)
{
    std::vector<DownloadedModelRecord> registered;
    const auto folder = modelsDirectoryURL();
    // A registry that cannot be read is the recovery's to reset, not ours to overwrite.
    const auto records = loadDownloadedModelRecords();
    // The folder is not created here: without it there can be no placed files.
    if (!folder || !QFileInfo(*folder).isDir() || !records) {
        return registered;
    }
    // The records are a snapshot from before the loop. Each registration loads the registry
    // afresh, so saving one model keeps those registered earlier in the same run.
    for (const PlacedModelFileName& model : models) {
        const auto existing =
            std::ranges::find(*records, model.modelID, &DownloadedModelRecord::modelID);
        const bool recorded = existing != records->end();
        // A model without a record is treated as needing a download, so both its catalogue name
        // and its stored name are tried.
        const DownloadedModelHealth health =
            recorded ? downloadedModelHealth(*existing, *this, checker)
                     : DownloadedModelHealth::needsRedownload;
        if (health == DownloadedModelHealth::downloaded) {
            continue;
        }
        const QString storedName = modelFileName(model.modelID, modelVersion, QStringLiteral("bin"));
        QStringList names;
        // A name with a slash could lead out of the folder, and the registry's own name would have
        // the registry moved away as a model. The catalogue name is listed first, so it wins when
        // both files are present.
        if (!model.catalogueFileName.isEmpty() &&
            !model.catalogueFileName.contains(QLatin1Char('/')) &&
            model.catalogueFileName != registryFileName) {
            names << model.catalogueFileName;
        }
        // A stored file its record judged damaged is not taken again as it is.
        if (health != DownloadedModelHealth::corrupt) {
            names << storedName;
        }
        for (const QString& name : names) {
            const QString path = *folder + QLatin1Char('/') + name;
            const QFileInfo info(path);
            // isFile() follows links, so a link to a regular file has to be turned away
            // explicitly.
            if (info.isSymLink() || !info.isFile()) {
                continue;
            }
            const ModelFileStatus status = checker.modelFileStatus(path);
            // The file must exist, have a known size above zero and show no damage before it is
            // registered.
            if (!status.exists || !status.sizeBytes || *status.sizeBytes <= 0 || status.damage) {
                continue;
            }
            const auto record =
                name == storedName
                    ? registerFileInPlace(model.modelID, path)
                    : markModelDownloaded(model.modelID,
                                          DownloadedModelArtifact{QUrl::fromLocalFile(path),
                                                                  std::nullopt, info.size()});
            // The first name that registers ends the search. A failure is not reported; the next
            // name is tried, and a model with none left is simply absent from the result.
            if (record) {
                registered.push_back(*record);
                break;
            }
        }
    }
    return registered;
}

std::expected<bool, ModelStoreError>
AppSupportDownloadedModelStore::removeDownloadedModel(const QString& modelID)
{
    if (auto made = ensureModelsDirectoryExists(); !made) {
        return std::unexpected(made.error());
    }
    auto registry = loadRegistry();
    if (!registry) {
        return std::unexpected(registry.error());
    }
    std::vector<DownloadedModelRecord>& records = registry->records;
    const auto found = std::ranges::find(records, modelID, &DownloadedModelRecord::modelID);
    if (found == records.end()) {
        // False means the id was not registered and nothing was changed, as distinct from an
        // error.
        return false;
    }
    // The registry goes first: a removal cut short (the program killed, the registry not
    // writable) then leaves at most a file without a record, which the next download of the
    // model replaces, never a record whose file is gone. A file that cannot be deleted puts
    // the record back, so the model stays registered as it was. A record naming a file
    // outside the models folder is dropped without touching that file.
    const RegistryPayload before = *registry;
    // Copied before the erase, which leaves the iterator invalid while the path is still needed
    // for the deletion.
    const DownloadedModelRecord removed = *found;
    records.erase(found);
    registry->schemaVersion = RegistryPayload::currentSchemaVersion;
    if (auto saved = saveRegistry(*registry); !saved) {
        // The file has not been touched at this point, so a failed save leaves the model's file
        // where it was.
        return std::unexpected(saved.error());
    }
    if (auto deleted = deleteRegisteredFile(removed); !deleted) {
        (void)saveRegistry(before);
        return std::unexpected(deleted.error());
    }
    return true;
}

} // namespace rezuror
