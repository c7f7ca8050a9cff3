/*
 * Stores the settings as one JSON document, read at construction and rewritten whole by a
 * background thread. A change reaches persist, which keeps the newest snapshot and posts one call
 * to the object's event loop; that call wakes the writer. Without a running event loop, only flush
 * or destruction gets changes to disk. The pending snapshot, counters and flags shared with the
 * writer are guarded by writeLock_, which is released during the file work itself.
 */
#include "platform/defaults/JsonFileUserDefaults.h"

#include "platform/defaults/DefaultsValueCoding.h"
#include "platform/foundation/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace rezuror::platform {

namespace {

constexpr int documentVersion = 1;
const QString versionKey = QStringLiteral("version");
const QString valuesKey = QStringLiteral("values");

// Accepts all or nothing: one undecodable entry rejects the whole document, so load sets the file
// aside instead of dropping single settings at the next write.
std::optional<QVariantMap> parseDocument(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A missing or non-integer version reads as -1 and so fails the comparison like any other
    // version.
    if (root.value(versionKey).toInt(-1) != documentVersion || !root.value(valuesKey).isObject()) {
        return std::nullopt;
    }
    QVariantMap values;
    const QJsonObject stored = root.value(valuesKey).toObject();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        std::optional<QVariant> value = DefaultsValueCoding::decode(it.value());
        if (!value) {
            return std::nullopt;
        }
        values.insert(it.key(), *value);
    }
    return values;
}

QByteArray serialize(const QVariantMap& contents)
{
    QJsonObject values;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        values.insert(it.key(), DefaultsValueCoding::encode(it.value()));
    }
    QJsonObject root{{versionKey, documentVersion}, {valuesKey, values}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace

JsonFileUserDefaults::JsonFileUserDefaults(QString documentPath, QObject* parent)
    : InMemoryUserDefaults(parent), path_(std::move(documentPath))
{
    load();
}

JsonFileUserDefaults::~JsonFileUserDefaults()
{
    // Changes made since the last write must not be lost at a normal end.
    flush();
    {
        std::lock_guard guard(writeLock_);
        // Set under the lock so that the writer cannot miss it between testing its wait condition
        // and going to sleep.
        stopping_ = true;
    }
    writeWanted_.notify_all();
    // The thread is started by the first write, so it may not exist.
    if (writer_.joinable()) {
        writer_.join();
    }
}

QString JsonFileUserDefaults::documentPath(const QString& configDirectory,
                                           const QString& channelFolder, const QString& suiteName)
{
    const QDir folder(QDir(configDirectory).filePath(channelFolder));
    if (suiteName.isEmpty()) {
        return folder.filePath(QStringLiteral("defaults.json"));
    }
    QString safeName = suiteName;
    // Path separators are replaced too, so the suite name cannot leave the folder: "a/b" gives
    // "a_b.defaults.json". A leading dot gets a prefix, so ".x" gives "_.x.defaults.json", which
    // is not a hidden file.
    safeName.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    if (safeName.startsWith(QLatin1Char('.'))) {
        safeName.prepend(QLatin1Char('_'));
    }
    return folder.filePath(safeName + QStringLiteral(".defaults.json"));
}

QString JsonFileUserDefaults::lastError() const
{
    std::lock_guard guard(writeLock_);
    return lastError_;
}

// Runs from the constructor, before a writer thread exists, and so touches the shared fields
// without writeLock_. It uses replaceContents, as going through set would write the file straight
// back.
void JsonFileUserDefaults::load()
{
    QFile file(path_);
    if (!file.exists()) {
        outcome_ = LoadOutcome::missing;
        return;
    }
    std::optional<QVariantMap> values;
    if (file.open(QIODevice::ReadOnly)) {
        values = parseDocument(file.readAll());
        file.close();
    }
    if (values) {
        replaceContents(std::move(*values));
        outcome_ = LoadOutcome::loaded;
        return;
    }
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path_ + QStringLiteral(".corrupt-") + stamp;
    // The stamp counts whole seconds, so the name may be taken, and QFile::rename does not
    // overwrite an existing file. The second file of one second ends in "-1", the third in "-2".
    for (int attempt = 1; QFileInfo::exists(aside); ++attempt) {
        aside = path_ + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(attempt);
    }
    if (QFile::rename(path_, aside)) {
        movedAsidePath_ = aside;
        outcome_ = LoadOutcome::movedAside;
        qWarning("defaults: %s could not be read and was moved to %s", qPrintable(path_),
                 qPrintable(aside));
        return;
    }
    outcome_ = LoadOutcome::unreadable;
    // From here on persist refuses changes, so the file that could not be read is not overwritten.
    writable_ = false;
    lastError_ =
        QStringLiteral("%1 cannot be read or moved aside; settings stay in memory").arg(path_);
    qWarning("defaults: %s", qPrintable(lastError_));
}

bool JsonFileUserDefaults::persist(const QVariantMap& contents)
{
    if (!writable_) {
        return false;
    }
    // The map is shared, not copied: the writer serialises this very snapshot later.
    std::lock_guard guard(writeLock_);
    pendingContents_ = contents;
    // Counts changes, not writes. Three changes in one turn raise it to 3 but post one call, and
    // the writer saves only the third snapshot, which contains the other two.
    ++changeCount_;
    if (!handOverPosted_) {
        handOverPosted_ = true;
        // Runs once the current turn of the event loop is over, so that every change of
        // the turn goes out together.
        QMetaObject::invokeMethod(
            this, [this] { handOverPendingWrite(); }, Qt::QueuedConnection);
    }
    return true;
}

void JsonFileUserDefaults::handOverPendingWrite()
{
    {
        std::lock_guard guard(writeLock_);
        handOverPosted_ = false;
        writeRequested_ = true;
        startWriterIfNeeded();
    }
    writeWanted_.notify_one();
}

// Blocks until every change made before the call has been attempted, and returns whether the
// latest attempt succeeded. It starts the writer directly and does not depend on the event loop.
bool JsonFileUserDefaults::flush()
{
    std::unique_lock guard(writeLock_);
    const quint64 target = changeCount_;
    // A write already under way may fail after this call began: its outcome is part of the
    // answer, and contents it puts back are written again.
    writeDone_.wait(guard, [&] { return !writing_; });
    // Pending contents with the counters already equal mean that the last write failed and put its
    // snapshot back; this gives it another try.
    if (attemptedCount_ < target || pendingContents_) {
        writeRequested_ = true;
        startWriterIfNeeded();
        writeWanted_.notify_one();
        writeDone_.wait(guard,
                        [&] { return attemptedCount_ >= target && !writeRequested_ && !writing_; });
    }
    return lastError_.isEmpty();
}

// Called under writeLock_.
void JsonFileUserDefaults::startWriterIfNeeded()
{
    if (!writer_.joinable()) {
        writer_ = std::thread([this] { runWriter(); });
    }
}

void JsonFileUserDefaults::runWriter()
{
    // The lock is held throughout except during the wait and the file work.
    std::unique_lock guard(writeLock_);
    for (;;) {
        writeWanted_.wait(guard, [&] { return stopping_ || writeRequested_; });
        // A request is served before stopping_ is heeded, so a write asked for just before the end
        // still happens.
        if (!writeRequested_) {
            return; // stopping, and the last flush is done
        }
        // Happens when flush has already written the changes before the posted hand-over ran.
        // Waiters are still notified, as flush also waits for writeRequested_ to clear.
        if (!pendingContents_) {
            writeRequested_ = false;
            writeDone_.notify_all();
            continue;
        }
        const QVariantMap contents = std::move(*pendingContents_);
        // Moving from an optional leaves it engaged, so it must be reset explicitly to count as
        // empty.
        pendingContents_.reset();
        writeRequested_ = false;
        writing_ = true;
        // Taken before unlocking, to match the snapshot. If a fourth change arrives while the
        // third is being written, attemptedCount_ becomes 3 and a flush with target 4 keeps
        // waiting.
        const quint64 written = changeCount_;
        guard.unlock();
        const std::optional<QString> failure = writeDocument(contents);
        guard.lock();
        writing_ = false;
        // Advances after a failure as well; otherwise a flush on an unwritable disk would wait
        // forever.
        attemptedCount_ = written;
        if (failure) {
            lastError_ = *failure;
            // Kept for the next attempt unless newer contents replaced them meanwhile.
            if (!pendingContents_) {
                pendingContents_ = contents;
            }
            // Queued so that the signal is emitted on the object's own thread, without writeLock_
            // held.
            QMetaObject::invokeMethod(
                this, [this, reason = *failure] { emit writeFailed(reason); },
                Qt::QueuedConnection);
        } else {
            lastError_.clear();
        }
        writeDone_.notify_all();
    }
}

// Runs on the writer thread without the lock, so it uses only its argument and path_. It returns
// the failure text, or no value on success.
std::optional<QString> JsonFileUserDefaults::writeDocument(const QVariantMap& contents) const
{
    if (auto folder = ensurePrivateDirectory(QFileInfo(path_).path()); !folder) {
        qWarning("defaults: %s", qPrintable(folder.error()));
        return folder.error();
    }
    if (auto written = writeFileAtomically(path_, serialize(contents)); !written) {
        qWarning("defaults: %s", qPrintable(written.error()));
        return written.error();
    }
    return std::nullopt;
}

} // namespace rezuror::platform
