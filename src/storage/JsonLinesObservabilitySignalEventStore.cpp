/*
 * Appends event records to a log through one background thread and reads them back newest first.
 * The first load or append reads the file, sets a damaged one aside, moves in records left in the
 * settings and fills the writer's tail of newest lines. The thread starts only afterwards, so that
 * tail needs no lock; callers share just the queue and a few flags with it, under lock_. A batch
 * is either appended or, when the file is too long or in doubt, written out whole from the tail.
 */
#include "storage/JsonLinesObservabilitySignalEventStore.h"

#include "platform/foundation/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace rezuror {

namespace {

QByteArray encodedLine(const ObservabilitySignalEvent& event)
{
    // Compact JSON escapes every line break inside strings: one record, one line.
    return QJsonDocument(toJson(event)).toJson(QJsonDocument::Compact);
}

// Ends each line with a break, the last one included, which is how read() tells a finished line
// from a cut one. The parameter is `auto` because writeLines() passes a vector when appending and
// a deque when rewriting.
QByteArray joinedLines(const auto& lines)
{
    QByteArray bytes;
    for (const QByteArray& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    return bytes;
}

// Keeps the bytes of a damaged log beside it, once per damage: a copy with the same bytes
// already kept is not made again.
void keepDamagedCopy(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    QString target = path + QStringLiteral(".corrupt");
    for (int attempt = 2; QFileInfo::exists(target); ++attempt) {
        QFile kept(target);
        if (kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes) {
            return;
        }
        target = path + QStringLiteral(".corrupt-%1").arg(attempt);
    }
    if (auto written = platform::writeFileAtomically(target, bytes); !written) {
        qWarning("signals: %s", qPrintable(written.error()));
    }
}

} // namespace

JsonLinesObservabilitySignalEventStore::JsonLinesObservabilitySignalEventStore(
    QString path, platform::UserDefaults* legacyDefaults, std::size_t keptEventCount)
    : path_(std::move(path)), legacyDefaults_(legacyDefaults),
      keptEventCount_(std::max<std::size_t>(1, keptEventCount))
{
}

JsonLinesObservabilitySignalEventStore::~JsonLinesObservabilitySignalEventStore()
{
    flush();
    {
        // Setting the flag under the lock keeps the writer from missing it between its test and
        // its sleep. No thread exists when nothing was ever appended, hence the joinable() test
        // below.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) {
        writer_.join();
    }
}

JsonLinesObservabilitySignalEventStore::ReadLog
JsonLinesObservabilitySignalEventStore::read(const QString& path)
{
    ReadLog log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return log;
    }
    const QList<QByteArray> parts = file.readAll().split('\n');
    // A file that ends with its last line's break splits into an empty last part; anything
    // else there is a line the writer did not finish.
    const qsizetype last = parts.size() - 1;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        const QByteArray& line = parts[index];
        if (line.isEmpty()) {
            continue;
        }
        // Text after the final break is kept if it decodes, but asks for a rewrite either way:
        // appending to it would run two records together on one line. Lines A and B with both
        // breaks split into A, B and an empty part; without the final break, B itself is the last
        // part.
        if (index == last) {
            log.needsRewrite = true;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        std::optional<ObservabilitySignalEvent> event;
        if (error.error == QJsonParseError::NoError && document.isObject()) {
            event = observabilitySignalEventFromJson(document.object());
        }
        if (!event) {
            if (index != last) {
                log.damaged = true;
                log.needsRewrite = true;
            }
            continue;
        }
        log.events.push_back(std::move(*event));
        log.lines.push_back(line);
    }
    return log;
}

std::vector<ObservabilitySignalEvent>
JsonLinesObservabilitySignalEventStore::readLog(const QString& path, std::size_t limit)
{
    const ReadLog log = read(path);
    const std::size_t count = std::min(limit, log.events.size());
    return std::vector<ObservabilitySignalEvent>(log.events.rbegin(),
                                                 log.events.rbegin() +
                                                     static_cast<std::ptrdiff_t>(count));
}

// Changes `log` in step with the file, since the caller fills the writer's tail from it. The
// settings key is removed last, so a stop at an earlier point leaves the records there to be moved
// again.
void JsonLinesObservabilitySignalEventStore::migrateLegacyDocument(ReadLog& log)
{
    const QString& key = UserDefaultsObservabilitySignalEventStore::storageKey;
    if (legacyDefaults_ == nullptr || !legacyDefaults_->contains(key)) {
        return;
    }
    // An undecodable document is kept under the ".corrupt" key by the settings store's own
    // reading and moves nothing, as it would have started a new list there.
    const std::vector<ObservabilitySignalEvent> legacy =
        UserDefaultsObservabilitySignalEventStore(*legacyDefaults_).loadSignalEvents();
    // A move cut short after the log was written and before the key went holds them already.
    QSet<QUuid> logged;
    for (const ObservabilitySignalEvent& event : log.events) {
        logged.insert(event.id);
    }
    std::vector<ObservabilitySignalEvent> moved;
    std::vector<QByteArray> movedLines;
    for (auto event = legacy.rbegin(); event != legacy.rend(); ++event) {
        if (!logged.contains(event->id)) {
            moved.push_back(*event);
            movedLines.push_back(encodedLine(*event));
        }
    }
    if (!moved.empty()) {
        // The document's records are older than any of the log's.
        log.events.insert(log.events.begin(), moved.begin(), moved.end());
        log.lines.insert(log.lines.begin(), movedLines.begin(), movedLines.end());
        // Cuts from the front, where the oldest are: 900 moved and 300 logged make 1200, and with
        // 1000 kept the first 200 go, from both lists so that their indexes still match.
        if (log.lines.size() > keptEventCount_) {
            const auto cut = static_cast<std::ptrdiff_t>(log.lines.size() - keptEventCount_);
            log.events.erase(log.events.begin(), log.events.begin() + cut);
            log.lines.erase(log.lines.begin(), log.lines.begin() + cut);
        }
        if (auto folder = platform::ensurePrivateDirectory(QFileInfo(path_).path()); !folder) {
            qWarning("signals: %s", qPrintable(folder.error()));
            return; // the document stays for the next start
        }
        if (auto written = platform::writeFileAtomically(path_, joinedLines(log.lines));
            !written) {
            qWarning("signals: %s", qPrintable(written.error()));
            return;
        }
        log.needsRewrite = false;
    }
    legacyDefaults_->removeObject(key);
}

std::vector<ObservabilitySignalEvent> JsonLinesObservabilitySignalEventStore::loadSignalEvents()
{
    // After the first load the file is the source, so the queue is written out first; records
    // still waiting in it would otherwise be missing from the answer.
    if (loaded_) {
        flush();
        return readLog(path_, keptEventCount_);
    }
    ReadLog log = read(path_);
    // Copied before the move of old records, which can replace the file and the damaged bytes with
    // it.
    if (log.damaged) {
        keepDamagedCopy(path_);
    }
    migrateLegacyDocument(log);
    loaded_ = true;
    // The writer starts from here; it is not running yet.
    const std::size_t count = std::min(keptEventCount_, log.lines.size());
    keptLines_.assign(log.lines.end() - static_cast<std::ptrdiff_t>(count), log.lines.end());
    linesInFile_ = log.lines.size();
    rewriteWanted_ = log.needsRewrite;
    return std::vector<ObservabilitySignalEvent>(
        log.events.rbegin(), log.events.rbegin() + static_cast<std::ptrdiff_t>(count));
}

// The caller's own list goes unused, since the writer has its tail to rewrite from. Loading and
// appending both use loaded_ outside the lock, so they belong on one thread.
void JsonLinesObservabilitySignalEventStore::appendSignalEvent(
    const ObservabilitySignalEvent& event, const std::deque<ObservabilitySignalEvent>&)
{
    if (!loaded_) {
        (void)loadSignalEvents();
    }
    {
        std::lock_guard guard(lock_);
        queued_.push_back(event);
        // Started on the first append, after loading has filled the writer's fields; the new
        // thread waits at lock_ until this block ends.
        if (!writer_.joinable()) {
            writer_ = std::thread([this] { runWriter(); });
        }
    }
    wake_.notify_one();
}

bool JsonLinesObservabilitySignalEventStore::flush()
{
    std::unique_lock guard(lock_);
    // An empty queue alone is not enough: the writer empties it before writing, and writing_
    // covers that gap. The result speaks of the latest batch, and is true when no batch was
    // written yet.
    written_.wait(guard, [&] { return queued_.empty() && !writing_; });
    return !failed_;
}

void JsonLinesObservabilitySignalEventStore::runWriter()
{
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !queued_.empty(); });
        if (queued_.empty()) {
            return; // stopping, with everything written
        }
        std::vector<ObservabilitySignalEvent> batch;
        batch.swap(queued_);
        writing_ = true;
        guard.unlock();
        std::vector<QByteArray> lines;
        lines.reserve(batch.size());
        for (const ObservabilitySignalEvent& event : batch) {
            lines.push_back(encodedLine(event));
            keptLines_.push_back(lines.back());
            if (keptLines_.size() > keptEventCount_) {
                keptLines_.pop_front();
            }
        }
        // The batch is already in the tail, so a rewrite includes it. With 1000 kept and 2000
        // lines in the file, one more makes 2001 and the file shrinks to 1000 lines.
        const bool rewrite = rewriteWanted_ || linesInFile_ + lines.size() > 2 * keptEventCount_;
        const bool written = writeLines(lines, rewrite);
        guard.lock();
        writing_ = false;
        failed_ = !written;
        written_.notify_all();
    }
}

// On the writer thread.
bool JsonLinesObservabilitySignalEventStore::writeLines(const std::vector<QByteArray>& lines,
                                                        bool rewrite)
{
    if (auto folder = platform::ensurePrivateDirectory(QFileInfo(path_).path()); !folder) {
        qWarning("signals: %s", qPrintable(folder.error()));
        // The tail keeps the lines that could not be written, so asking for a rewrite lets the
        // next batch carry them, up to the kept count.
        rewriteWanted_ = true;
        return false;
    }
    if (rewrite) {
        if (auto written = platform::writeFileAtomically(path_, joinedLines(keptLines_));
            !written) {
            qWarning("signals: %s", qPrintable(written.error()));
            return false;
        }
        linesInFile_ = keptLines_.size();
        rewriteWanted_ = false;
        return true;
    }
    const QByteArray native = QFile::encodeName(path_);
    // O_APPEND puts the bytes at the end of the file, O_NOFOLLOW refuses a path whose last part is
    // a symbolic link, and the mode 0600 applies only when the file is created.
    const int descriptor =
        ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        rewriteWanted_ = true;
        return false;
    }
    const bool written = platform::writeWhole(descriptor, joinedLines(lines));
    ::close(descriptor);
    if (!written) {
        // Part of a line may be in the file: the next write makes it whole again.
        rewriteWanted_ = true;
        return false;
    }
    linesInFile_ += lines.size();
    return true;
}

} // namespace rezuror
