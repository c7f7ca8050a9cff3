/*
 * Drives one child process of the built program through QProcess and reads back the files it
 * leaves, with folders and keyring names resolved by the program's own AppLaunchConfiguration.
 * `start` prepares the settings document and the variables, then spawns the child; `quit` or
 * `kill` ends it, and the destructor ends one still running. Error output from the child collects
 * in `errors_`, which `waitForOutput` searches and `quit` quotes on failure. The environment of
 * the latest start is kept in `environment_` so that `runCommandLine` launches under the same one.
 * The static readers need no running program: they open the files anew on a call, and those that
 * depend on a channel use the production one.
 */
#include "e2e/RezurorUnderTest.h"

#include "app/AppLaunchConfiguration.h"
#include "cloud/CloudSTTProvider.h"
#include "cloud/KeyringProviderAPIKeyStore.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "storage/LocalStorageLocations.h"
#include "storage/JsonLinesObservabilitySignalEventStore.h"
#include "storage/ObservabilitySignalEventStoring.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "storage/UserDefaultsDictationEventLogStore.h"
#include "support/EventLoopWait.h"
#include "translation/KeyringTranslationAPIKeyStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace rezuror::test {

namespace {

// A new object per call, so a reader does not work from a document opened before the program's
// latest write. It is always the production channel's document: after a start on another channel,
// `setting`, `eventLog` and `clipboardHistory` still read this one.
platform::JsonFileUserDefaults openSettings()
{
    return platform::JsonFileUserDefaults(RezurorUnderTest::settingsDocumentPath());
}

// The program's identity decides its folders: the one of the build under test, which may
// be a development build while this process is not.
std::optional<QString> programApplicationIdentifier()
{
    return QStringLiteral(REZUROR_E2E_BUNDLE_IDENTIFIER);
}

// The program under test may be a development build; on the production channel it keeps
// the folders, defaults and sign-in choice of the program users run.
const QString channelVariable = QStringLiteral("REZUROR_KEYCHAIN_CHANNEL");
const QString productionChannel = QStringLiteral("prod");

// This process's environment with the channel replaced, whatever it held before. It only serves to
// resolve names and paths; the child's own variables are put together in `start`.
AppLaunchConfiguration::Environment programEnvironment(const QString& channel = productionChannel)
{
    AppLaunchConfiguration::Environment environment = AppLaunchConfiguration::currentEnvironment();
    environment.insert(channelVariable, channel);
    return environment;
}

} // namespace

RezurorUnderTest::RezurorUnderTest()
{
    // Before a start, a launch runs as a start would (the same channel, so the same socket).
    environment_.insert(channelVariable, productionChannel);
    // Reading takes the bytes out of QProcess, so this handler and the direct reads in `quit`,
    // `kill` and `errorOutput` can all append to the same buffer without doubling any text.
    QObject::connect(&process_, &QProcess::readyReadStandardError,
                     [this] { errors_.append(process_.readAllStandardError()); });
}

RezurorUnderTest::~RezurorUnderTest()
{
    // The child has to end here, while `errors_` still exists: members are destroyed in reverse
    // order, so `errors_` goes before `process_`, and the handler set in the constructor appends
    // to it when output arrives.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString RezurorUnderTest::providerKeyKeyringService()
{
    return AppLaunchConfiguration::resolvedKeyringService(
        KeyringProviderAPIKeyStore::defaultKeyringBaseService, programApplicationIdentifier(),
        programEnvironment());
}

QString RezurorUnderTest::translationKeyKeyringService()
{
    return AppLaunchConfiguration::resolvedKeyringService(
        KeyringTranslationAPIKeyStore::defaultKeyringBaseService, programApplicationIdentifier(),
        programEnvironment());
}

void RezurorUnderTest::forgetStoredKeys()
{
    platform::SecretServiceKeyring keyring;
    // Results are dropped so that one key that cannot be deleted does not keep the rest from being
    // tried.
    for (const CloudSTTProvider provider : allCloudSTTProviders)
        (void)keyring.deletePassword(providerKeyKeyringService(),
                                     KeyringProviderAPIKeyStore::keychainAccount(provider));
    (void)keyring.deletePassword(translationKeyKeyringService(),
                                 KeyringTranslationAPIKeyStore::keychainAccount);
}

std::expected<void, QString> RezurorUnderTest::writeSettings(const QVariantMap& values)
{
    const QString path = settingsDocumentPath();
    if (path.isEmpty()) {
        return std::unexpected(QStringLiteral("the home has no settings folder"));
    }
    platform::JsonFileUserDefaults settings(path);
    // Stops at the first value that cannot be written; those set before it in key order are not
    // taken back.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!settings.set(it.key(), it.value())) {
            return std::unexpected(QStringLiteral("cannot write the setting %1: %2")
                                       .arg(it.key(), settings.lastError()));
        }
    }
    return {};
}

std::expected<void, QString> RezurorUnderTest::start(const QMap<QString, QString>& environment)
{
    // A returning user completed the first-run wizard in an earlier run; only a test of the
    // wizard meets it, or one whose earlier run said otherwise.
    if (!showsPermissionSetupWizard_) {
        // The wizard's progress must go to the document the program will read. With
        // REZUROR_KEYCHAIN_CHANNEL set to "dev" in `environment`, that is the document of "dev",
        // not the production one.
        const QString channel = environment.value(channelVariable, productionChannel);
        const QString path = settingsDocumentPath(channel);
        if (path.isEmpty())
            return std::unexpected(QStringLiteral("the home has no settings folder"));
        platform::JsonFileUserDefaults settings(path);
        const QString key = QLatin1String(UserDefaultsPermissionSetupWizardProgressStore::key);
        // Progress already in the document wins, finished or not, so a restart in the same home
        // keeps what the earlier run stored.
        if (!settings.contains(key) &&
            !settings.setData(key, PermissionSetupWizardProgress{true}.encoded()))
            return std::unexpected(
                QStringLiteral("cannot write the setting %1: %2").arg(key, settings.lastError()));
    }
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    variables.insert(channelVariable, productionChannel);
    // Its audio diagnostics (printed lines only) explain a failed run.
    variables.insert(QStringLiteral("REZUROR_DEBUG_AUDIO"), QStringLiteral("1"));
    // The caller's values come last and so override the defaults above, the channel and the
    // display platform included. Null and empty differ here: `QString()` removes the variable,
    // while an empty but non-null string sets it to nothing.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (it.value().isNull())
            variables.remove(it.key());
        else
            variables.insert(it.key(), it.value());
    }
    process_.setProcessEnvironment(variables);
    environment_ = variables;
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    // As the desktop starts it: in the home. A crash leaves its core there, so that the test
    // can say where the program was (only a crash writes one; a kill does not).
    process_.setWorkingDirectory(QDir::homePath());
    // `crashBacktrace` takes any file of this name for the crash of the latest run, so one left by
    // an earlier run must go first.
    QFile::remove(QDir::home().filePath(QStringLiteral("core")));
    // Runs in the child between fork and exec, so the test process keeps its own limit. A process
    // may raise its soft limit up to the hard one without privileges: soft 0 with hard unlimited
    // becomes unlimited, while a hard limit of 0 stays 0 and no core is written.
    process_.setChildProcessModifier([] {
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        if (::getrlimit(RLIMIT_CORE, &unlimited) == 0) {
            unlimited.rlim_cur = unlimited.rlim_max;
            ::setrlimit(RLIMIT_CORE, &unlimited);
        }
    });
    // Taken before the spawn, so times measured from it include creating the process.
    startedAt_ = std::chrono::steady_clock::now();
    process_.start(binary(), {});
    // Success means only that the binary was executed; a test that needs the program ready has to
    // wait for a sign of it, for instance with `waitForOutput`.
    if (!process_.waitForStarted(10000)) {
        return std::unexpected(QStringLiteral("rezuror did not start: ") + process_.errorString());
    }
    return {};
}

QString RezurorUnderTest::binary()
{
    // Another build of the program may be run in its place, to set it beside this one.
    return qEnvironmentVariableIsSet("REZUROR_E2E_PROGRAM")
               ? qEnvironmentVariable("REZUROR_E2E_PROGRAM")
               : QStringLiteral(REZUROR_BINARY);
}

RezurorUnderTest::CommandLineRun RezurorUnderTest::runCommandLine(const QStringList& arguments) const
{
    // A process of its own, so the state, the output and the exit code of the running program in
    // `process_` stay untouched.
    QProcess launch;
    launch.setProcessEnvironment(environment_);
    launch.setStandardInputFile(QProcess::nullDevice());
    launch.setStandardOutputFile(QProcess::nullDevice());
    const auto started = std::chrono::steady_clock::now();
    launch.start(binary(), arguments);
    CommandLineRun run;
    // Generous for a loaded machine; the launch itself answers in milliseconds.
    if (!launch.waitForFinished(60000)) {
        launch.kill();
        launch.waitForFinished(5000);
        run.errorOutput = QStringLiteral("the launch did not end within 60 s");
        return run;
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    run.errorOutput = QString::fromUtf8(launch.readAllStandardError());
    // QProcess gives a meaningful exit code only after a normal exit; after a crash the -1 from
    // the struct stays.
    if (launch.exitStatus() == QProcess::NormalExit)
        run.exitCode = launch.exitCode();
    return run;
}

QString RezurorUnderTest::crashBacktrace() const
{
    // QProcess reports any end by a signal as a crash, so after `kill` this passes as well and the
    // missing core is what tells the two apart. A normal exit, whatever its code, gives an empty
    // text.
    if (process_.exitStatus() != QProcess::CrashExit)
        return {};
    const QString core = QDir(process_.workingDirectory()).filePath(QStringLiteral("core"));
    if (!QFileInfo::exists(core))
        return QStringLiteral("(it left no core to read)");
    QProcess debugger;
    // What gdb complains about, such as a core that does not fit the binary, thus lands in the
    // trace itself.
    debugger.setProcessChannelMode(QProcess::MergedChannels);
    debugger.start(QStringLiteral("gdb"), {QStringLiteral("-batch"), QStringLiteral("-nx"),
                                           QStringLiteral("-ex"), QStringLiteral("thread apply all bt 25"),
                                           binary(), core});
    QString trace;
    if (!debugger.waitForStarted(10'000))
        trace = QStringLiteral("(gdb did not start: %1)").arg(debugger.errorString());
    else if (!debugger.waitForFinished(180'000))
        trace = QStringLiteral("(gdb did not finish reading the core)");
    else
        trace = QString::fromUtf8(debugger.readAll()).left(30'000);
    // Does nothing when gdb has already ended; it matters after the timeout, when gdb would still
    // be reading the core.
    debugger.kill();
    debugger.waitForFinished(5000);
    // The core is used up by the first call: a second one for the same crash finds none. After a
    // failed `quit` the trace is therefore in its error text.
    QFile::remove(core);
    return trace;
}

std::expected<void, QString> RezurorUnderTest::quit()
{
    // A program that ended before it was asked to counts as a failure, even with exit code 0. The
    // early return also keeps a process id of 0 from reaching the signal call below.
    if (process_.state() == QProcess::NotRunning) {
        return std::unexpected(QStringLiteral("rezuror was not running any more (exit code %1)%2")
                                   .arg(process_.exitCode())
                                   .arg(process_.exitStatus() == QProcess::CrashExit
                                            ? QStringLiteral("; it crashed:\n") + crashBacktrace()
                                            : QString()));
    }
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // The event loop runs meanwhile: the test's own bus services (the notification server,
    // a tray watcher) must answer the program's calls, blocking ones too, while it quits.
    if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; },
                   std::chrono::seconds(15))) {
        process_.kill();
        process_.waitForFinished(5000);
        return std::unexpected(QStringLiteral("rezuror did not quit within 15 s of SIGTERM"));
    }
    errors_.append(process_.readAllStandardError());
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
        // What the program said last is what tells a crash on the way out from a refusal.
        const QList<QByteArray> lines = errors_.trimmed().split('\n');
        // The last 40 lines: of 100 lines `mid` starts at 60, and of 10 lines the difference of
        // -30 is raised to 0, so all are kept.
        const QByteArray lastWords = lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join('\n');
        // The last two texts go in through one `arg` call, which fills both places at once; with
        // separate calls, a "%4" in the program's output would be taken for a placeholder.
        return std::unexpected(
            QStringLiteral("rezuror ended with status %1, code %2; its last output:\n%3\n%4")
                .arg(process_.exitStatus())
                .arg(process_.exitCode())
                .arg(QString::fromUtf8(lastWords), crashBacktrace()));
    }
    return {};
}

void RezurorUnderTest::kill()
{
    // QProcess gives 0 as the id of a process that is not running, and signalling id 0 reaches the
    // caller's whole process group, the test included.
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(15000);
    errors_.append(process_.readAllStandardError());
}

QByteArray RezurorUnderTest::errorOutput()
{
    errors_.append(process_.readAllStandardError());
    return errors_;
}

bool RezurorUnderTest::waitForOutput(const QRegularExpression& line,
                                     std::chrono::milliseconds timeout)
{
    // The output is searched before the deadline and the process state are looked at, so even a
    // timeout of zero searches once, and what the program wrote just before it ended is still
    // found.
    const QDeadlineTimer deadline(timeout);
    while (true) {
        // The whole buffer is split again on each pass, so a line printed before the call matches
        // too, also one from an earlier start of this object. The last piece may be a line still
        // being written; it is seen in full on a later pass.
        const QStringList lines = QString::fromUtf8(errorOutput()).split(QLatin1Char('\n'));
        for (const QString& candidate : lines) {
            if (line.match(candidate).hasMatch()) {
                return true;
            }
        }
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            return false;
        }
        // Events run between the reads, for the test's own bus services (see `quit`).
        process_.waitForReadyRead(50);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

QString RezurorUnderTest::settingsDocumentPath()
{
    return settingsDocumentPath(productionChannel);
}

QString RezurorUnderTest::settingsDocumentPath(const QString& channel)
{
    // An empty string stands for a folder that could not be resolved; `writeSettings` and `start`
    // turn it into an error.
    return AppLaunchConfiguration::standardUserDefaultsPath(programApplicationIdentifier(),
                                                            programEnvironment(channel))
        .value_or(QString());
}

QString RezurorUnderTest::applicationSupportRoot()
{
    return AppLaunchConfiguration::applicationSupportRoot(programApplicationIdentifier(),
                                                          programEnvironment())
        .value_or(QString());
}

QString RezurorUnderTest::localStoreRoot()
{
    // Neither the identifier nor the channel is passed here, unlike for the settings document and
    // the support folder.
    return LocalStorageLocations::rootDirectory(std::nullopt).value_or(QString());
}

QString RezurorUnderTest::privateTemporaryFolder()
{
    return platform::StandardLocations::privateTemporaryDirectory().value_or(QString());
}

std::vector<LocalTranscriptionHistoryRecord> RezurorUnderTest::transcriptionHistory()
{
    // Before the program has created its database there is nothing to read, and no store is
    // opened.
    if (!QFileInfo::exists(
            QDir(localStoreRoot()).filePath(LocalStorageLocations::databaseFileName))) {
        return {};
    }
    SQLiteLocalStorageStore store(std::nullopt);
    // At most 1000 records. A failed read also comes back empty, so an empty result alone does not
    // prove that nothing was recorded.
    return store.recentTranscriptionHistoryRecords(1000).value_or(
        std::vector<LocalTranscriptionHistoryRecord>{});
}

std::vector<DictationEventLogEntry> RezurorUnderTest::eventLog()
{
    auto settings = openSettings();
    return UserDefaultsDictationEventLogStore(settings).loadEventLogEntries();
}

QList<ClipboardHistoryEntry> RezurorUnderTest::clipboardHistory()
{
    auto settings = openSettings();
    return UserDefaultsClipboardHistoryStore(settings).loadClipboardHistoryEntries();
}

std::vector<ObservabilitySignalEvent> RezurorUnderTest::signalEvents()
{
    return JsonLinesObservabilitySignalEventStore::readLog(signalLogPath());
}

QString RezurorUnderTest::signalLogPath()
{
    return QDir(applicationSupportRoot()).filePath(JsonLinesObservabilitySignalEventStore::fileName);
}

QVariant RezurorUnderTest::setting(const QString& key)
{
    auto settings = openSettings();
    // A key that is not stored gives an invalid QVariant, which is not equal to `QVariant(false)`;
    // a test can thus wait for a switch to be stored as off.
    return settings.object(key).value_or(QVariant());
}

QStringList RezurorUnderTest::temporaryRecordings()
{
    QStringList found;
    // The private folder, and the plain temporary folder in case a recording went astray.
    for (const QString& folder : {privateTemporaryFolder(), QDir::tempPath()}) {
        if (folder.isEmpty()) {
            continue;
        }
        QDirIterator it(folder, {QStringLiteral("rezuror-recording-*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found.append(it.next());
        }
    }
    // The search goes into subfolders, so when the private folder lies inside the temporary one
    // the same recording is found twice.
    found.removeDuplicates();
    return found;
}

QStringList RezurorUnderTest::modelFiles()
{
    QStringList found;
    // Only files directly in the folder whose names end in ".bin" count: "base.bin" is listed,
    // "base.bin.part" is not. A folder that does not exist yet gives an empty list.
    QDirIterator it(QDir(localStoreRoot()).filePath(LocalStorageLocations::modelsFolderName),
                    {QStringLiteral("*.bin")}, QDir::Files);
    while (it.hasNext()) {
        found.append(it.next());
    }
    return found;
}

} // namespace rezuror::test
