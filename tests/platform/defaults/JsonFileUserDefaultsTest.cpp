#include "platform/defaults/JsonFileUserDefaults.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rezuror::platform;

namespace {

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readRaw(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(JsonFileUserDefaults, DocumentPathsPerChannelAndSuite)
{
    EXPECT_EQ(JsonFileUserDefaults::documentPath(QStringLiteral("/c"), QStringLiteral("rezuror-dev")).toStdString(),
              "/c/rezuror-dev/defaults.json");
    EXPECT_EQ(JsonFileUserDefaults::documentPath(QStringLiteral("/c"), QStringLiteral("rezuror"),
                                                 QStringLiteral("group.rezuror/../x"))
                  .toStdString(),
              "/c/rezuror/group.rezuror_.._x.defaults.json");
}

TEST(JsonFileUserDefaults, CreatesPrivateFolderAndFile)
{
    QTemporaryDir root;
    const QString path = JsonFileUserDefaults::documentPath(root.path(), QStringLiteral("rezuror"));
    JsonFileUserDefaults defaults(path);
    EXPECT_EQ(defaults.loadOutcome(), JsonFileUserDefaults::LoadOutcome::missing);
    ASSERT_TRUE(defaults.setString(QStringLiteral("dictation.hotkey"), QStringLiteral("x")));
    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(modeOf(QDir(root.path()).filePath(QStringLiteral("rezuror"))), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    const QJsonDocument document = QJsonDocument::fromJson(readRaw(path));
    EXPECT_EQ(document.object().value(QStringLiteral("values")).toObject().value(QStringLiteral("dictation.hotkey")),
              QJsonValue(QJsonObject{{QStringLiteral("string"), QStringLiteral("x")}}));
}

TEST(JsonFileUserDefaults, DamagedDocumentsAreMovedAsideNotOverwritten)
{
    const QByteArray damaged[] = {
        QByteArrayLiteral("{\"version\": 1, \"values\": {\"a\": {\"string\": "), // cut off mid-write
        QByteArrayLiteral("[1, 2, 3]"),                                           // wrong shape
        QByteArrayLiteral("{\"version\": 99, \"values\": {}}"),                   // unknown version
        QByteArrayLiteral("{\"version\": 1, \"values\": {\"a\": {\"colour\": 1}}}"), // unknown kind
        QByteArray("\xff\xfe\x00garbage", 10),
    };
    for (const QByteArray& bytes : damaged) {
        QTemporaryDir root;
        const QString path = QDir(root.path()).filePath(QStringLiteral("defaults.json"));
        writeRaw(path, bytes);
        JsonFileUserDefaults defaults(path);
        EXPECT_EQ(defaults.loadOutcome(), JsonFileUserDefaults::LoadOutcome::movedAside) << bytes.constData();
        EXPECT_TRUE(defaults.keys().isEmpty());
        EXPECT_EQ(readRaw(defaults.movedAsidePath()), bytes);
        EXPECT_TRUE(defaults.movedAsidePath().startsWith(path + QStringLiteral(".corrupt-")));
        ASSERT_TRUE(defaults.setBool(QStringLiteral("fresh"), true));
        ASSERT_TRUE(defaults.flush());
        EXPECT_EQ(JsonFileUserDefaults(path).boolValue(QStringLiteral("fresh")), true);
    }
}

// A write that fails keeps the document on disk as it was and says so; the value stays in
// memory and goes out with the next write that succeeds.
TEST(JsonFileUserDefaults, AFailedWriteIsReportedAndRetriedWithTheNextOne)
{
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("rezuror"));
    const QString path = QDir(folder).filePath(QStringLiteral("defaults.json"));
    auto defaults = std::make_unique<JsonFileUserDefaults>(path);
    ASSERT_TRUE(defaults->setInteger(QStringLiteral("kept"), 1));
    ASSERT_TRUE(defaults->flush());
    QSignalSpy failures(defaults.get(), &JsonFileUserDefaults::writeFailed);

    // A plain file where the folder should be makes every later write fail.
    QFile::remove(path);
    QDir().rmdir(folder);
    writeRaw(folder, "not a folder");
    EXPECT_TRUE(defaults->setInteger(QStringLiteral("kept"), 2));
    EXPECT_FALSE(defaults->flush());
    EXPECT_FALSE(defaults->lastError().isEmpty());
    EXPECT_EQ(readRaw(folder), QByteArray("not a folder"));
    EXPECT_TRUE(failures.wait(5000));
    EXPECT_EQ(defaults->integerValue(QStringLiteral("kept")), 2);

    // Once the folder can be made again, the pending value is written.
    QFile::remove(folder);
    EXPECT_TRUE(defaults->flush());
    EXPECT_TRUE(defaults->lastError().isEmpty());
    defaults.reset();
    EXPECT_EQ(JsonFileUserDefaults(path).integerValue(QStringLiteral("kept")), 2);
}

namespace {

// Counts the times the document was replaced (the atomic write renames a finished
// temporary file over it).
class DocumentReplacements {
public:
    explicit DocumentReplacements(const QString& folder)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~DocumentReplacements() { ::close(descriptor_); }

    int count(const QString& name)
    {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            if (length <= 0) {
                return count_;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0 && QFile::decodeName(event->name) == name) {
                    ++count_;
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int descriptor_;
    int count_ = 0;
};

} // namespace

// Changes take effect at once and are written behind: none of them waits for the disk,
// and all the changes of one turn of the event loop go out in one write.
TEST(JsonFileUserDefaults, ChangesOfOneTurnAreWrittenBehindInOneWrite)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("defaults.json"));
    JsonFileUserDefaults defaults(path);
    ASSERT_TRUE(defaults.setInteger(QStringLiteral("record"), 0));
    ASSERT_TRUE(defaults.flush());
    DocumentReplacements replacements(root.path());

    for (int record = 1; record <= 50; ++record) {
        ASSERT_TRUE(defaults.setInteger(QStringLiteral("record"), record));
        EXPECT_EQ(defaults.integerValue(QStringLiteral("record")), record);
    }
    // Nothing was written while the turn ran.
    EXPECT_EQ(replacements.count(QStringLiteral("defaults.json")), 0);
    EXPECT_EQ(JsonFileUserDefaults(path).integerValue(QStringLiteral("record")), 0);

    ASSERT_TRUE(rezuror::test::waitUntil(
        [&] { return JsonFileUserDefaults(path).integerValue(QStringLiteral("record")) == 50; },
        std::chrono::seconds(20)));
    EXPECT_EQ(replacements.count(QStringLiteral("defaults.json")), 1);
}

// The program's end writes what the last turns changed.
TEST(JsonFileUserDefaults, PendingChangesAreWrittenWhenTheStoreGoes)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("defaults.json"));
    {
        JsonFileUserDefaults defaults(path);
        ASSERT_TRUE(defaults.setString(QStringLiteral("last"), QStringLiteral("words")));
    }
    EXPECT_EQ(JsonFileUserDefaults(path).stringValue(QStringLiteral("last")),
              QStringLiteral("words"));
}

// A writer killed at any moment leaves either the old or the new document: the write goes
// to a temporary file that replaces the document only when complete.
TEST(JsonFileUserDefaults, KilledWriterNeverLeavesAHalfDocument)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("defaults.json"));
    {
        JsonFileUserDefaults seed(path);
        ASSERT_TRUE(seed.setString(QStringLiteral("payload"), QString(200000, QLatin1Char('a'))));
    }
    const QString self = QCoreApplication::applicationFilePath();
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("REZUROR_DEFAULTS_WRITER_PATH"), path);
        writer.setProcessEnvironment(environment);
        writer.start(self, {QStringLiteral("--gtest_filter=JsonFileUserDefaultsWriter.*"),
                            QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(writer.waitForStarted());
        writer.waitForReadyRead(5000); // it prints once it has begun writing
        QThread::msleep(10 * round);
        writer.kill();
        writer.waitForFinished();
        JsonFileUserDefaults reader(path);
        ASSERT_EQ(reader.loadOutcome(), JsonFileUserDefaults::LoadOutcome::loaded) << "round " << round;
        EXPECT_EQ(reader.stringValue(QStringLiteral("payload"))->size(), 200000);
    }
}

// Runs only as the child of the test above: rewrites a large document without end.
TEST(JsonFileUserDefaultsWriter, DISABLED_WritesUntilKilled)
{
    const QString path = qEnvironmentVariable("REZUROR_DEFAULTS_WRITER_PATH");
    if (path.isEmpty()) {
        GTEST_SKIP();
    }
    JsonFileUserDefaults defaults(path);
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    // A few changes per turn of the event loop, as the program makes them.
    for (int i = 0;; ++i) {
        defaults.setString(QStringLiteral("payload"), QString(200000, QLatin1Char('a' + i % 26)));
        if (i % 3 == 0) {
            QCoreApplication::processEvents();
        }
    }
}
