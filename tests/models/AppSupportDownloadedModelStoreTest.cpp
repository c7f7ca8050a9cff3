/*
 * Exercises the model store on real temporary folders: registering a download, reading the
 * registry back, removing a model, and taking in files a user placed in the folder. A typical case
 * writes a file into the downloads folder, hands it to markModelDownloaded, then checks that the
 * returned record, the registry JSON and the file on disk agree. Cases where an operation must
 * fail or change nothing copy the registry's bytes first and compare afterwards, so that a
 * half-done change shows. The last tests leave the shared fixture and cover the file checker, the
 * default data folder and the saved active model id.
 */
#include "models/AppSupportDownloadedModelStore.h"
#include "models/DownloadedModelHealth.h"
#include "models/FileSystemModelAvailabilityChecker.h"
#include "models/UserDefaultsActiveModelStore.h"
#include "models/WhisperModelAvailabilityChecker.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "support/FileSizeCap.h"
#include "support/TemporaryHome.h"
#include "support/TestWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace rezuror {
namespace {

// A missing or unreadable file gives an empty array, just as an empty file does, so tests that
// care about absence ask QFileInfo::exists instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macros need a function returning void. When one fails it ends this helper alone: the
// failure is recorded and the calling test goes on. The file closes on return, so the bytes are
// flushed before the caller looks at them.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// googletest builds a new fixture for each test, so every case starts with empty folders and no
// registry.
class ModelStoreTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a store
    // rooted in an empty path.
    void SetUp() override { ASSERT_TRUE(base.isValid()); }

    // These paths are spelled out from the base folder, not asked of the store, so a change to the
    // layout on disk makes the tests fail.
    QString modelsFolder() const { return base.path() + "/rezuror/models"; }
    QString registryPath() const { return modelsFolder() + "/registry.json"; }
    // A missing or unparsable registry comes back as an empty object, so callers check the keys or
    // the array size before they look at single records.
    QJsonObject registryDocument() const
    {
        return QJsonDocument::fromJson(readAll(registryPath())).object();
    }

    // A downloaded file as the downloader leaves it in the temporary folder.
    DownloadedModelArtifact artifact(const QString& name, const QByteArray& bytes)
    {
        // The file lies outside the models folder, so registration has to bring it over. The
        // reported size is the true byte count, for example 1000 for QByteArray(1000, 'a').
        const QString path = downloads.path() + "/" + name;
        writeBytes(path, bytes);
        return {QUrl::fromLocalFile(path), QUrl("https://example.org/ggml-tiny.en.bin"),
                bytes.size()};
    }

    // Members are built in this order and destroyed in reverse: the store needs the path of base,
    // and both folders outlast the store.
    QTemporaryDir base;
    QTemporaryDir downloads;
    AppSupportDownloadedModelStore store{base.path()};
    FileSystemModelAvailabilityChecker checker;
};

// Having no registry is a success with an empty list, not an error. The folder is checked after
// the load, so a read that created it as a side effect would be caught.
TEST_F(ModelStoreTest, WithoutARegistryTheListIsEmptyAndNothingIsCreated)
{
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
    EXPECT_FALSE(QFileInfo::exists(modelsFolder()));
}

TEST_F(ModelStoreTest, PartialDownloadsLiveInAPrivateFolderBesideTheModels)
{
    const auto partial = store.partialDownloadsDirectoryURL();
    ASSERT_TRUE(partial.has_value()) << partial.error().description().toStdString();
    EXPECT_EQ(*partial, modelsFolder() + "/.partial");
    // Qt's permission flags hold one hex digit each for owner, user, group and other. The mask
    // 0x7077 drops the user digit, which repeats the current user's rights, and keeps the rest.
    // The expected 0x7000 therefore means full rights for the owner and none for group or other.
    EXPECT_EQ(QFileInfo(*partial).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The folder is no model and no registry entry.
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
}

// The folder holds a plain file and a link that points outside it. The link has to go as a link:
// following it would delete or empty a file that is not the store's.
TEST_F(ModelStoreTest, DiscardingPartialDownloadsEmptiesOnlyThatFolder)
{
    // A registered model gives the cleanup something it must spare, both the model file and the
    // registry beside the partial folder.
    ASSERT_TRUE(store.markModelDownloaded("whisper-tiny-en", std::nullopt).has_value());
    const QString partial = *store.partialDownloadsDirectoryURL();
    writeBytes(partial + "/rezuror-download-1.tmp", QByteArray(4096, 'p'));
    writeBytes(downloads.path() + "/outside.bin", "keep");
    ASSERT_TRUE(QFile::link(downloads.path() + "/outside.bin", partial + "/link.bin"));

    store.discardPartialDownloads();

    // Hidden and System widen the listing to dot files and dangling links, which a default listing
    // leaves out, so leftovers of those kinds would be seen too.
    EXPECT_TRUE(QDir(partial).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                        QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(readAll(downloads.path() + "/outside.bin"), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo::exists(modelsFolder() + "/whisper-tiny-en-v1.bin"));
    EXPECT_TRUE(QFileInfo::exists(registryPath()));
}

// A rename cannot cross file systems, so here the store has to copy the bytes and then remove the
// source itself. The result must look the same as after a plain move: whole contents, no source
// left, owner-only rights.
TEST_F(ModelStoreTest, ADownloadOnAnotherFileSystemIsCopiedWholeAndItsFileRemoved)
{
    // /dev/shm is a memory file system on Linux, unlike the temporary folder of the test.
    QTemporaryDir memoryFolder(QStringLiteral("/dev/shm/rezuror-store-test-XXXXXX"));
    // Without a second file system the test would just repeat the ordinary move, so it is skipped,
    // not passed.
    if (!memoryFolder.isValid()) {
        GTEST_SKIP() << "no /dev/shm on this machine";
    }
    const QString source = memoryFolder.path() + "/rezuror-1-whisper-base-en.bin";
    const QByteArray body(2'000'000, 'b');
    writeBytes(source, body);
    const auto record = store.markModelDownloaded(
        "whisper-base-en",
        DownloadedModelArtifact{QUrl::fromLocalFile(source), std::nullopt, body.size()});
    ASSERT_TRUE(record.has_value()) << record.error().description().toStdString();
    EXPECT_EQ(readAll(record->filePath), body);
    EXPECT_FALSE(QFileInfo::exists(source));
    // A copy is a newly created file, so its rights do not come from the download. The expected
    // 0x6000 is read and write for the owner alone.
    EXPECT_EQ(QFileInfo(record->filePath).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Pins the registry format that other runs of the program read back. Changing a key, the date form
// or the version here means registries already on disk no longer match.
TEST_F(ModelStoreTest, RegistrationMovesTheFileAndWritesTheRegistryFormat)
{
    const QByteArray body(300'000, 'm');
    const auto download = artifact("rezuror-1234-whisper-tiny-en.bin", body);
    const auto record = store.markModelDownloaded("whisper-tiny-en", download);
    ASSERT_TRUE(record.has_value()) << record.error().description().toStdString();

    EXPECT_EQ(record->filePath, modelsFolder() + "/whisper-tiny-en-v1.bin");
    EXPECT_EQ(record->size, body.size());
    EXPECT_EQ(record->modelVersion, 1);
    EXPECT_EQ(readAll(record->filePath), body);
    EXPECT_FALSE(QFileInfo::exists(download.temporaryFileURL.toLocalFile()))
        << "moved, not copied";
    EXPECT_EQ(QFileInfo(record->filePath).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(modelsFolder()).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QJsonObject document = registryDocument();
    // QJsonObject returns its keys sorted, so comparing the whole list also catches an extra or a
    // missing key. The record's keys are compared the same way further down.
    EXPECT_EQ(document.keys(), (QStringList{"records", "schema_version"}));
    // With -1 as the default, a missing or non-numeric version reads as -1, so it can't be
    // mistaken for a real number.
    EXPECT_EQ(document.value("schema_version").toInt(-1), 1);
    const QJsonArray records = document.value("records").toArray();
    ASSERT_EQ(records.size(), 1);
    const QJsonObject stored = records.at(0).toObject();
    EXPECT_EQ(stored.keys(),
              (QStringList{"download_date", "file_path", "model_id", "model_version", "size"}));
    EXPECT_EQ(stored.value("model_id").toString(), "whisper-tiny-en");
    EXPECT_EQ(stored.value("file_path").toString(), record->filePath);
    EXPECT_EQ(stored.value("size").toDouble(), 300'000.0);
    EXPECT_EQ(stored.value("model_version").toInt(), 1);
    // The date is UTC in whole seconds with a Z, such as 2026-03-04T05:06:07Z. The undecodable
    // cases below show that a fraction of a second makes the registry unreadable, so the writer
    // must not add one.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(stored.value("download_date").toString())
                    .hasMatch())
        << stored.value("download_date").toString().toStdString();

    const auto loaded = store.loadDownloadedModelRecords();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 1u);
    // The record handed out at registration has to survive the trip through the file unchanged.
    // Since the file holds whole seconds, a returned date with milliseconds would not come back
    // the same.
    EXPECT_EQ(loaded->front(), *record);
}

// Medium is registered last but must land in the middle: base, medium, tiny. A list kept in order
// of registration would end with medium.
TEST_F(ModelStoreTest, RecordsAreSortedByIdNotByTime)
{
    ASSERT_TRUE(store.markModelDownloaded("whisper-base-en", std::nullopt));
    ASSERT_TRUE(store.markModelDownloaded("whisper-tiny-en", std::nullopt));
    ASSERT_TRUE(store.markModelDownloaded("whisper-medium", std::nullopt));
    const QJsonArray records = registryDocument().value("records").toArray();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records.at(0).toObject().value("model_id").toString(), "whisper-base-en");
    EXPECT_EQ(records.at(1).toObject().value("model_id").toString(), "whisper-medium");
    EXPECT_EQ(records.at(2).toObject().value("model_id").toString(), "whisper-tiny-en");
}

// Registering without an artifact writes a stand-alone placeholder: two header lines with id and
// version, then zero bytes up to 256 * 1024 = 262,144.
TEST_F(ModelStoreTest, PlaceholderIsExactly256KiBWithItsHeader)
{
    const auto record = store.markModelDownloaded("whisper-small-en", std::nullopt);
    ASSERT_TRUE(record.has_value());
    const QByteArray contents = readAll(record->filePath);
    EXPECT_EQ(contents.size(), 262'144);
    EXPECT_TRUE(contents.startsWith("model_id=whisper-small-en\nmodel_version=1\n"));
    EXPECT_EQ(contents.mid(43).count('\0'), contents.size() - 43);
    EXPECT_EQ(record->size, 262'144);

    // Apart from the id the header takes 26 bytes: 9 for "model_id=", 1 for the line break and 16
    // for "model_version=1" with its own. An id of 300,000 characters alone exceeds 262,144, so
    // the padding must come out as none, not as a negative count.
    const QString longID(300'000, 'x');
    EXPECT_EQ(AppSupportDownloadedModelStore::placeholderModelData(longID, 1).size(), 300'000 + 26)
        << "a header longer than the size is written without padding";
}

// Both registrations map to the same stored name, so the second has to overwrite the first. Length
// and contents both differ (1000 times a, 2500 times b), so a stale file or a stale record would
// show. One record afterwards means it was replaced, not appended.
TEST_F(ModelStoreTest, ReRegistrationWithAnArtifactReplacesFileAndRecord)
{
    const auto first =
        store.markModelDownloaded("whisper-tiny-en", artifact("a.bin", QByteArray(1000, 'a')));
    ASSERT_TRUE(first.has_value());
    const auto second =
        store.markModelDownloaded("whisper-tiny-en", artifact("b.bin", QByteArray(2500, 'b')));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->size, 2500);
    EXPECT_EQ(readAll(second->filePath), QByteArray(2500, 'b'));
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().size, 2500);
}

// Without an artifact a new model gets a 262,144-byte placeholder. Here a download of 1000 bytes
// already exists, and writing the placeholder over it would destroy it, so the call has to return
// the existing record and change nothing.
TEST_F(ModelStoreTest, ReRegistrationWithoutAnArtifactKeepsAnExistingModel)
{
    const auto first =
        store.markModelDownloaded("whisper-tiny-en", artifact("a.bin", QByteArray(1000, 'a')));
    ASSERT_TRUE(first.has_value());
    const QByteArray registryBefore = readAll(registryPath());
    const auto again = store.markModelDownloaded("whisper-tiny-en", std::nullopt);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(readAll(first->filePath), QByteArray(1000, 'a'));
    EXPECT_EQ(readAll(registryPath()), registryBefore);
}

// The id becomes part of a file name, so separators and dots in it must not lead out of the models
// folder. The name is the cleaned id, "-v", the version and the extension.
TEST_F(ModelStoreTest, FileNamesComeFromTheSanitisedIdAndTheResolvedExtension)
{
    struct Case {
        QString id;
        QString expected;
    } cases[] = {
        {"whisper-tiny-en", "whisper-tiny-en-v1.bin"},
        {"a/b c", "a_b_c-v1.bin"},
        {QString::fromUtf8("caf\u00e9\U0001F600_x"), QString::fromUtf8("caf\u00e9__x-v1.bin")},
        {"../../etc/passwd", "______etc_passwd-v1.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppSupportDownloadedModelStore::modelFileName(c.id, 1, "bin"), c.expected)
            << c.id.toStdString();
    }
    // The same rule seen through a real registration: the parent of the stored file must be the
    // models folder itself, although the id starts with "../".
    const auto weird = store.markModelDownloaded("../up one", std::nullopt);
    ASSERT_TRUE(weird.has_value());
    EXPECT_EQ(QFileInfo(weird->filePath).path(), modelsFolder());

    // Neither the local path nor the URL has an extension, so "bin" is the fallback. The files
    // named here don't exist, as the extension is taken from the names alone.
    DownloadedModelArtifact noExtension{QUrl::fromLocalFile("/tmp/download"),
                                        QUrl("https://h/x/model"), 1};
    EXPECT_EQ(AppSupportDownloadedModelStore::resolvedFileExtension(noExtension), "bin");
    noExtension.sourceURL = QUrl("https://h/x/model.gguf");
    EXPECT_EQ(AppSupportDownloadedModelStore::resolvedFileExtension(noExtension), "gguf");
    EXPECT_EQ(AppSupportDownloadedModelStore::resolvedFileExtension(
                  DownloadedModelArtifact{QUrl::fromLocalFile("/tmp/d.tmp"), std::nullopt, 1}),
              "tmp");
    EXPECT_EQ(AppSupportDownloadedModelStore::resolvedFileExtension(std::nullopt), "bin");
}

// A well-formed registry of another version is treated as empty, unlike a broken one, which is an
// error. Reading it or removing from it must leave its bytes alone; the next registration replaces
// it with a version 1 document and drops its records.
TEST_F(ModelStoreTest, AnotherSchemaVersionReadsAsEmptyAndIsReplacedOnRegistration)
{
    // The store makes its folder on demand, so a test that plants a registry by hand has to create
    // the folder first.
    ASSERT_TRUE(QDir().mkpath(modelsFolder()));
    const QByteArray foreign =
        R"({"records":[{"download_date":"2026-01-01T00:00:00Z","file_path":"/x",)"
        R"("model_id":"whisper-tiny-en","model_version":1,"size":1}],"schema_version":2})";
    writeBytes(registryPath(), foreign);
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
    // The id does occur in the file's text, but the record counts as absent under version 2, so
    // there is nothing to remove.
    EXPECT_EQ(store.removeDownloadedModel("whisper-tiny-en"), false);
    EXPECT_EQ(readAll(registryPath()), foreign);

    ASSERT_TRUE(store.markModelDownloaded("whisper-base-en", std::nullopt));
    const QJsonObject document = registryDocument();
    EXPECT_EQ(document.value("schema_version").toInt(), 1);
    ASSERT_EQ(document.value("records").toArray().size(), 1);
    EXPECT_EQ(document.value("records").toArray().at(0).toObject().value("model_id").toString(),
              "whisper-base-en");
}

// The cases are, in order: no JSON at all, no schema version, a record without a date, a date with
// a fraction, a date without T and Z, and a size given as a string. Treating one of them as empty
// would let the next registration overwrite records that might still be recovered by hand.
TEST_F(ModelStoreTest, AnUndecodableRegistryFailsEveryOperationAndIsLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(modelsFolder()));
    const QByteArray cases[] = {
        "not json",
        R"({"records":[]})",
        R"({"records":[{"file_path":"/x","model_id":"m","model_version":1,"size":1}],"schema_version":1})",
        R"({"records":[{"download_date":"2026-01-01T00:00:00.250Z","file_path":"/x","model_id":"m","model_version":1,"size":1}],"schema_version":1})",
        R"({"records":[{"download_date":"2026-01-01 00:00:00","file_path":"/x","model_id":"m","model_version":1,"size":1}],"schema_version":1})",
        R"({"records":[{"download_date":"2026-01-01T00:00:00Z","file_path":"/x","model_id":"m","model_version":1,"size":"1"}],"schema_version":1})",
    };
    for (const QByteArray& contents : cases) {
        writeBytes(registryPath(), contents);
        const auto loaded = store.loadDownloadedModelRecords();
        ASSERT_FALSE(loaded.has_value()) << contents.toStdString();
        EXPECT_EQ(loaded.error().kind, ModelStoreError::Kind::undecodableRegistry);
        EXPECT_FALSE(store.markModelDownloaded("whisper-tiny-en", std::nullopt).has_value());
        EXPECT_FALSE(store.removeDownloadedModel("m").has_value());
        EXPECT_EQ(readAll(registryPath()), contents);
        // Registration fails because of the registry, so it must not leave a model file that no
        // record mentions.
        EXPECT_FALSE(QFileInfo::exists(modelsFolder() + "/whisper-tiny-en-v1.bin"));
    }
}

// Extra keys are skipped both at the top level and inside a record. A missing or mistyped known
// key is still an error, as the test above shows.
TEST_F(ModelStoreTest, UnknownKeysAreIgnoredOnRead)
{
    ASSERT_TRUE(QDir().mkpath(modelsFolder()));
    writeBytes(
        registryPath(),
        R"({"extra":true,"records":[{"download_date":"2026-03-04T05:06:07Z","file_path":"/x",)"
        R"("model_id":"m","model_version":1,"size":12,"note":"hi"}],"schema_version":1})");
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().size, 12);
    // QDateTime compares instants, so this also proves that the stored time was read as UTC and
    // not as local time.
    EXPECT_EQ(records->front().downloadDate, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
}

// A removal that cannot finish (here the registry cannot be written) leaves the model as it
// was: its record and its file, still healthy, never a record whose file is gone.
TEST_F(ModelStoreTest, ARemovalCutShortNeverLeavesARecordWithoutItsFile)
{
    const auto tiny =
        store.markModelDownloaded("whisper-tiny-en", artifact("t.bin", QByteArray(4096, 't')));
    ASSERT_TRUE(tiny.has_value());
    const QByteArray registryBefore = readAll(registryPath());
    {
        // The cap makes the registry write fail. It sits in its own block so that it is lifted
        // before the second removal, which has to write the registry to succeed.
        test::FileSizeCap cap(16);
        EXPECT_FALSE(store.removeDownloadedModel("whisper-tiny-en").has_value());
    }
    EXPECT_EQ(readAll(registryPath()), registryBefore);
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    // An unchanged registry is not enough: the record's file must also still be there at its 4096
    // bytes, or health would not be downloaded.
    EXPECT_EQ(downloadedModelHealth(records->front(), store, checker),
              DownloadedModelHealth::downloaded);

    // With room again the removal completes.
    EXPECT_EQ(store.removeDownloadedModel("whisper-tiny-en"), true);
    EXPECT_FALSE(QFileInfo::exists(tiny->filePath));
}

// Makes a file immutable (no one, root included, may unlink it) until it goes.
class ImmutableFile {
public:
    // The system calls below take a byte path, so the name is encoded once here. Setting the flag
    // can fail, for want of privilege or of support in the file system; applied() tells the
    // caller.
    explicit ImmutableFile(const QString& path) : path_(QFile::encodeName(path))
    {
        applied_ = setImmutable(true);
    }
    // The flag has to be cleared again, or the temporary folder could not be deleted. The object
    // is local to the test body and goes before the fixture removes its folders.
    ~ImmutableFile()
    {
        if (applied_) {
            setImmutable(false);
        }
    }
    bool applied() const { return applied_; }

private:
    // Reads the flags, changes the one bit and writes them back, so other flags of the file are
    // kept.
    bool setImmutable(bool on)
    {
        // Read access is enough for these calls, and clearing the flag depends on it: an immutable
        // file can't be opened for writing.
        const int descriptor = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The write is skipped when the read failed. The flags would then still be 0 plus or minus
        // the one bit, and writing that would wipe the file's other flags.
        done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(descriptor);
        return done;
    }

    QByteArray path_;
    bool applied_ = false;
};

// A model file that cannot be deleted fails the removal and keeps the record registered, as
// before the attempt.
TEST_F(ModelStoreTest, AFileThatCannotBeDeletedKeepsItsRecord)
{
    const auto tiny =
        store.markModelDownloaded("whisper-tiny-en", artifact("t.bin", QByteArray(64, 't')));
    ASSERT_TRUE(tiny.has_value());
    const QByteArray registryBefore = readAll(registryPath());
    // Pinned after the registration, which has to put the file in place and set its rights first.
    ImmutableFile pinned(tiny->filePath);
    if (!pinned.applied()) {
        GTEST_SKIP() << "this file system cannot make a file immutable";
    }

    // Together with the test above, this covers both halves of a removal: there the registry can't
    // be written, here the file can't be unlinked. In both the record and the file must remain as
    // a pair.
    EXPECT_FALSE(store.removeDownloadedModel("whisper-tiny-en").has_value());
    EXPECT_EQ(readAll(registryPath()), registryBefore);
    EXPECT_TRUE(QFileInfo::exists(tiny->filePath));
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().modelID, "whisper-tiny-en");
}

TEST_F(ModelStoreTest, RemovalDeletesFileAndRecordAndAnUnknownIdWritesNothing)
{
    const auto tiny = store.markModelDownloaded("whisper-tiny-en", std::nullopt);
    const auto base = store.markModelDownloaded("whisper-base-en", std::nullopt);
    ASSERT_TRUE(tiny && base);
    const QByteArray before = readAll(registryPath());
    // Comparing with false tells an unknown id apart from a failure, since a result that holds an
    // error has no value to equal false.
    EXPECT_EQ(store.removeDownloadedModel("whisper-small-en"), false);
    EXPECT_EQ(readAll(registryPath()), before);

    EXPECT_EQ(store.removeDownloadedModel("whisper-tiny-en"), true);
    EXPECT_FALSE(QFileInfo::exists(tiny->filePath));
    EXPECT_TRUE(QFileInfo::exists(base->filePath));
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(records->front().modelID, "whisper-base-en");

    // Removed again, then downloaded again: a fresh record.
    EXPECT_EQ(store.removeDownloadedModel("whisper-tiny-en"), false);
    // The size of 77 shows that the new artifact was used, with nothing kept over from the
    // 262,144-byte placeholder removed above.
    const auto again =
        store.markModelDownloaded("whisper-tiny-en", artifact("t.bin", QByteArray(77, 't')));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->size, 77);
}

// The path in a record is data from an editable file, so the store has to check it before it
// deletes or opens anything. The loop plants a bad path, expects it to be judged corrupt, removes
// the record and checks that the foreign files survived.
TEST_F(ModelStoreTest, AnEditedRegistryCannotMakeTheStoreDeleteOrUseAnotherFile)
{
    const auto tiny = store.markModelDownloaded("whisper-tiny-en", std::nullopt);
    ASSERT_TRUE(tiny.has_value());
    const QString victim = downloads.path() + "/precious.txt";
    writeBytes(victim, "keep me");
    const QString linkInside = modelsFolder() + "/whisper-base-en-v1.bin";
    ASSERT_TRUE(QFile::link(victim, linkInside));

    const QString paths[] = {
        victim, // outside the folder
        modelsFolder() + "/../../../" + QFileInfo(downloads.path()).fileName() + "/precious.txt",
        tiny->filePath, // another model's file
        registryPath(), // the registry itself
        linkInside,     // a link inside pointing out
        "relative/whisper-base-en-v1.bin",
    };
    for (const QString& path : paths) {
        // The size 7 is the length of "keep me", so for the paths that lead to the victim a size
        // check alone would find nothing wrong. The registry is rewritten in each round because
        // the removal takes the bad record out.
        QJsonObject record{{"download_date", "2026-01-01T00:00:00Z"},
                           {"file_path", path},
                           {"model_id", "whisper-base-en"},
                           {"model_version", 1},
                           {"size", 7}};
        // A correct neighbour in the same registry: removing the bad record must not cost this
        // model its file, even when the bad record claims that very file.
        QJsonObject tinyRecord{{"download_date", "2026-01-01T00:00:00Z"},
                               {"file_path", tiny->filePath},
                               {"model_id", "whisper-tiny-en"},
                               {"model_version", 1},
                               {"size", tiny->size}};
        writeBytes(registryPath(),
                   QJsonDocument(QJsonObject{{"records", QJsonArray{record, tinyRecord}},
                                             {"schema_version", 1}})
                       .toJson());

        const auto records = store.loadDownloadedModelRecords();
        ASSERT_TRUE(records.has_value());
        ASSERT_EQ(records->size(), 2u);
        const auto resolved = store.modelFilePath(records->at(0));
        ASSERT_FALSE(resolved.has_value()) << path.toStdString();
        EXPECT_EQ(resolved.error().kind, ModelStoreError::Kind::corruptRecord);
        EXPECT_EQ(downloadedModelHealth(records->at(0), store, checker),
                  DownloadedModelHealth::corrupt);

        // A record whose path is refused can still be removed, otherwise it would block the model
        // for good. The record goes and the file it names is left alone.
        EXPECT_EQ(store.removeDownloadedModel("whisper-base-en"), true) << "the bad record goes";
        EXPECT_EQ(readAll(victim), "keep me") << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(tiny->filePath)) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(registryPath()));
    }
    // The link carries the name a real download of this model would have, yet the link itself must
    // remain, not just its target.
    EXPECT_TRUE(QFileInfo(linkInside).isSymLink());
}

// One record is kept while the file under it changes. A size other than the recorded 4096 is
// corrupt, a missing file needs a new download, and changed contents of the same size still pass,
// as this checker reports existence and size alone.
TEST_F(ModelStoreTest, HealthFollowsTheFileOnDisk)
{
    const auto tiny =
        store.markModelDownloaded("whisper-tiny-en", artifact("a.bin", QByteArray(4096, 'a')));
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(downloadedModelHealth(*tiny, store, checker), DownloadedModelHealth::downloaded);

    struct Case {
        const char* name;
        std::function<void()> change;
        DownloadedModelHealth expected;
    } cases[] = {
        {"truncated", [&] { writeBytes(tiny->filePath, QByteArray(4000, 'a')); },
         DownloadedModelHealth::corrupt},
        {"longer", [&] { writeBytes(tiny->filePath, QByteArray(5000, 'a')); },
         DownloadedModelHealth::corrupt},
        {"same size", [&] { writeBytes(tiny->filePath, QByteArray(4096, 'z')); },
         DownloadedModelHealth::downloaded},
        {"missing", [&] { QFile::remove(tiny->filePath); }, DownloadedModelHealth::needsRedownload},
    };
    // The changes build on each other, so their order matters: "same size" brings the file back to
    // 4096 bytes and "missing" comes last.
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(downloadedModelHealth(*tiny, store, checker), c.expected) << c.name;
    }
}

// A file the user put in the models folder himself: registered when it is a sound model under
// the catalogue's name or the stored one, for a model without a usable download; never a
// damaged file, a link, a file a record already judged damaged, or over a sound download.
TEST_F(ModelStoreTest, AModelFilePlacedInTheFolderIsRegisteredOnlyWhenItIsSoundAndNeeded)
{
    const QString model = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(model.isEmpty());
    const QByteArray sound = readAll(model);
    // Half a model stands for an interrupted copy. With no record there is no stored size to
    // compare with, so the damage has to be found in the file itself.
    const QByteArray damaged = sound.left(sound.size() / 2);
    const WhisperModelAvailabilityChecker whisperChecker;
    const std::vector<DownloadedModelStoring::PlacedModelFileName> catalogue = {
        {"whisper-tiny-en", "ggml-tiny.en.bin"}, {"whisper-base-en", "ggml-base.en.bin"}};
    const QString stored = "whisper-tiny-en-v1.bin";

    // What the store knows before the user's file appears: nothing, a sound download, a record
    // whose file was deleted, or a record whose file no longer has the recorded size.
    enum class Before { noRecord, downloaded, fileGone, recordedDamaged };
    struct Case {
        const char* name;
        Before before;
        QString placedName;
        QByteArray placed;
        bool asLink;
        bool registers;
    } cases[] = {
        {"the catalogue's name", Before::noRecord, "ggml-tiny.en.bin", sound, false, true},
        {"the stored name", Before::noRecord, stored, sound, false, true},
        {"a damaged file", Before::noRecord, "ggml-tiny.en.bin", damaged, false, false},
        {"a link to a model", Before::noRecord, "ggml-tiny.en.bin", sound, true, false},
        {"another name", Before::noRecord, "tiny.bin", sound, false, false},
        {"over a sound download", Before::downloaded, "ggml-tiny.en.bin", sound, false, false},
        {"for a download whose file is gone", Before::fileGone, "ggml-tiny.en.bin", sound, false,
         true},
        {"the stored file judged damaged", Before::recordedDamaged, stored, sound, false, false},
        {"beside the stored file judged damaged", Before::recordedDamaged, "ggml-tiny.en.bin",
         sound, false, true},
    };
    for (const Case& c : cases) {
        // Registry and files of the previous case would otherwise decide the outcome of the next
        // one.
        QDir(modelsFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(modelsFolder()));
        if (c.before != Before::noRecord) {
            // For recordedDamaged, 4096 bytes are registered and then cut to 4000 behind the
            // store's back, which makes the record corrupt by size. The other states start from
            // the sound model.
            const auto earlier = store.markModelDownloaded(
                "whisper-tiny-en", artifact("earlier.bin", c.before == Before::recordedDamaged
                                                               ? QByteArray(4096, 'e')
                                                               : sound));
            ASSERT_TRUE(earlier.has_value()) << c.name;
            if (c.before == Before::fileGone) {
                ASSERT_TRUE(QFile::remove(earlier->filePath)) << c.name;
            }
            if (c.before == Before::recordedDamaged) {
                writeBytes(earlier->filePath, QByteArray(4000, 'e'));
            }
        }
        const auto recordsBefore = store.loadDownloadedModelRecords();
        const QString placedPath = modelsFolder() + "/" + c.placedName;
        // A link points to a sound model outside the folder. When the stored name is already taken
        // by the damaged file of an earlier record, nothing is written: that file itself is the
        // one under test, and replacing it would repair it.
        if (c.asLink) {
            writeBytes(downloads.path() + "/elsewhere.bin", c.placed);
            ASSERT_TRUE(QFile::link(downloads.path() + "/elsewhere.bin", placedPath)) << c.name;
        } else if (c.placedName != stored || c.before == Before::noRecord) {
            writeBytes(placedPath, c.placed);
        }

        const auto registered = store.registerPlacedModelFiles(catalogue, whisperChecker);

        const auto records = store.loadDownloadedModelRecords();
        ASSERT_TRUE(records.has_value()) << c.name;
        if (!c.registers) {
            EXPECT_TRUE(registered.empty()) << c.name;
            EXPECT_EQ(*records, *recordsBefore) << c.name;
            // A refused file belongs to the user and has to stay where he put it. exists() follows
            // links, so isSymLink() is asked as well to recognise the link itself.
            EXPECT_TRUE(QFileInfo::exists(placedPath) || QFileInfo(placedPath).isSymLink())
                << c.name << ": the refused file was touched";
            continue;
        }
        ASSERT_EQ(registered.size(), 1u) << c.name;
        // One record also where an earlier one existed, so registration replaces the old record
        // and does not add a second.
        ASSERT_EQ(records->size(), 1u) << c.name;
        EXPECT_EQ(records->front(), registered.front()) << c.name;
        EXPECT_EQ(registered.front().modelID, "whisper-tiny-en") << c.name;
        EXPECT_EQ(registered.front().filePath, modelsFolder() + "/" + stored) << c.name;
        EXPECT_EQ(registered.front().size, sound.size()) << c.name;
        // In the last case a damaged file held the stored name, so equal contents prove that the
        // sound file took its place.
        EXPECT_EQ(readAll(registered.front().filePath), sound) << c.name;
        EXPECT_EQ(downloadedModelHealth(registered.front(), store, whisperChecker),
                  DownloadedModelHealth::downloaded)
            << c.name;
        if (c.placedName != stored) {
            EXPECT_FALSE(QFileInfo::exists(placedPath)) << c.name << ": not moved";
        }
    }
}

// A missing file has no size at all, not size 0, which keeps it apart from an empty file. A folder
// counts as existing too; its size is left open.
TEST(FileSystemModelAvailabilityChecker, ReportsExistenceAndSize)
{
    QTemporaryDir folder;
    const QString file = folder.path() + "/m.bin";
    writeBytes(file, QByteArray(123, 'x'));
    FileSystemModelAvailabilityChecker checker;
    EXPECT_EQ(checker.modelFileStatus(file), (ModelFileStatus{true, 123}));
    EXPECT_EQ(checker.modelFileStatus(folder.path() + "/none"),
              (ModelFileStatus{false, std::nullopt}));
    EXPECT_TRUE(checker.modelFileStatus(folder.path()).exists);
}

TEST(AppSupportDownloadedModelStoreDefaults, UsesTheProductFolderInTheDataHome)
{
    // Created before the store, whose default folder then falls inside this temporary data home
    // and not in the user's own.
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    AppSupportDownloadedModelStore store;
    EXPECT_EQ(store.modelsDirectoryURL(), home.dataHome() + "/rezuror/models");
    const auto record = store.markModelDownloaded("whisper-tiny-en", std::nullopt);
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + "/rezuror/models/registry.json"));
}

// Clearing the choice must delete the key, not store an empty text, so that a later load finds no
// id. The key is written out here because saved settings depend on it staying the same.
TEST(UserDefaultsActiveModelStore, SavingNothingRemovesTheKey)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsActiveModelStore store(defaults);
    EXPECT_EQ(store.loadActiveModelID(), std::nullopt);
    store.saveActiveModelID(QString("whisper-base-en"));
    EXPECT_EQ(defaults.stringValue("dictation.models.active.id"), "whisper-base-en");
    EXPECT_EQ(store.loadActiveModelID(), "whisper-base-en");
    store.saveActiveModelID(std::nullopt);
    EXPECT_FALSE(defaults.contains("dictation.models.active.id"));
    EXPECT_EQ(store.loadActiveModelID(), std::nullopt);
}

} // namespace
} // namespace rezuror
