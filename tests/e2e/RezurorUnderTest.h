#pragma once

#include "delivery/ClipboardHistoryEntry.h"
#include "storage/DictationEventLogEntry.h"
#include "storage/LocalTranscriptionHistoryRecord.h"
#include "storage/ObservabilitySignalEvent.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <expected>
#include <vector>

namespace rezuror::test {

// The built `rezuror` program, run as a user runs it, in the home the caller set up (a
// TemporaryHome: HOME, the XDG folders and TMPDIR of this process are the program's).
// Everything the test reads back comes from the program's own files, through the same
// stores the program writes them with.
class RezurorUnderTest {
public:
    RezurorUnderTest();
    ~RezurorUnderTest();
    RezurorUnderTest(const RezurorUnderTest&) = delete;
    RezurorUnderTest& operator=(const RezurorUnderTest&) = delete;

    // Settings the user chose in an earlier run, written to the settings document before
    // the program starts (it reads them at start). Values by key, as the stores keep them.
    static std::expected<void, QString> writeSettings(const QVariantMap& values);

    // Whether the program starts as on a first launch, with the permission setup wizard over
    // its main window. By default it starts as a returning user's, the wizard completed
    // (unless the settings already hold the wizard's progress).
    void setShowsPermissionSetupWizard(bool shows) { showsPermissionSetupWizard_ = shows; }
    // Starts the program with the environment of this process plus `environment`; a null
    // value takes the variable away.
    std::expected<void, QString> start(const QMap<QString, QString>& environment = {});
    // When the latest start asked for the process: the zero of its start-up times.
    std::chrono::steady_clock::time_point startedAt() const { return startedAt_; }
    // Asks the program to quit as the desktop does at log-out (SIGTERM) and waits for it.
    std::expected<void, QString> quit();
    // After a crash: the stack of each of its threads, read from the core it left.
    QString crashBacktrace() const;
    // Ends the program at once (SIGKILL), as a crash or the out-of-memory killer does.
    void kill();

    // A second launch of the program, as a key the user bound in the desktop runs it: the
    // same binary with `arguments`, in the environment of the latest start (before any, of
    // a start without extra variables); waits for its end.
    struct CommandLineRun {
        int exitCode = -1; // -1: it crashed or did not end in time
        QString errorOutput;
        std::chrono::milliseconds took{0};
    };
    CommandLineRun runCommandLine(const QStringList& arguments) const;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processIdentifier() const { return process_.processId(); }
    // Everything the program wrote to its error output so far.
    QByteArray errorOutput();
    // Waits until a line of the error output matches.
    bool waitForOutput(const QRegularExpression& line, std::chrono::milliseconds timeout);

    // Folders and files of the program in the current home.
    static QString settingsDocumentPath();
    // The document of a program started with REZUROR_KEYCHAIN_CHANNEL set to `channel`.
    static QString settingsDocumentPath(const QString& channel);
    static QString applicationSupportRoot(); // the channel's folder (retained audio)
    static QString localStoreRoot();         // the database and the models folder
    static QString privateTemporaryFolder(); // temporary recordings and downloads
    // The keyring service under which the program keeps the user's provider keys.
    static QString providerKeyKeyringService();
    // The keyring service of the translation key.
    static QString translationKeyKeyringService();
    // Removes every provider key and the translation key the program keeps in the keyring.
    // The keyring outlives a case (one per test desktop): a case that saves keys in the window
    // leaves them for the next one unless it removes them, and a case that starts from a new
    // user's keyring removes them first.
    static void forgetStoredKeys();

    // What the program recorded, read afresh from its files.
    static std::vector<LocalTranscriptionHistoryRecord> transcriptionHistory();
    static std::vector<DictationEventLogEntry> eventLog();
    static QList<ClipboardHistoryEntry> clipboardHistory();
    static std::vector<ObservabilitySignalEvent> signalEvents();
    // The program's signal log, a line a record.
    static QString signalLogPath();
    static QVariant setting(const QString& key);
    // Temporary recordings still on disk.
    static QStringList temporaryRecordings();
    // Model files in the program's models folder.
    static QStringList modelFiles();

    // The program file started, as the lines the program offers to paste name it.
    static QString binary();

private:

    QProcess process_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();  // the latest start's
    QByteArray errors_;
    std::chrono::steady_clock::time_point startedAt_;
    bool showsPermissionSetupWizard_ = false;
};

} // namespace rezuror::test
