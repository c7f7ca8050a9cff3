// The support diagnostics in the real program on the test desktop: "Copy Diagnostics" in
// the main window puts the report on the clipboard (read back with xclip), in its sections'
// order and without the keys the user saved in the settings or the clipboard history's text;
// on the development channel "Copy Signal CSV" puts the signal events there as CSV that
// Python's csv module reads; "Export Diagnostics…" saves the same report to the file the save
// dialog takes, and "Observability Settings" opens the pane whose switches the program stores.
#include "cloud/KeyringProviderAPIKeyStore.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "e2e/XTestKeyboard.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::RezurorUnderTest;

const QString providerKey = QStringLiteral("dg-e2e-diagnostics-key-5b1f0c9e");
const QString translationKey = QStringLiteral("AIzaE2EDiagnosticsTranslationKey77");
const QString translationService = QStringLiteral("com.rezuror.translation.api.key");
const QString translationAccount = QStringLiteral("dictation.translation.api.key.google");
const QString clipboardEntryText = QStringLiteral("the private words in clipboard history");

class DiagnosticsEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        for (const char* tool : {"xclip", "python3"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is needed";
        }
        ASSERT_TRUE(home.isValid());
        // The keys are saved in the window as a new user saves them: none may be there yet.
        RezurorUnderTest::forgetStoredKeys();
    }

    void TearDown() override
    {
        if (program.isRunning()) {
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             program.errorOutput().constData());
            EXPECT_TRUE(program.quit().has_value());
        }
        RezurorUnderTest::forgetStoredKeys();
    }

    static QRegularExpression exactly(const QString& name)
    {
        return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(name) +
                                  QLatin1Char('$'));
    }

    // The program started with text in its clipboard history, and the user's secrets put
    // where the user puts them: Deepgram taken as the provider and its key saved in the
    // Models settings, the Google key in the Translation settings, and the clipboard history
    // switched on in the Dictation settings.
    void startWithTheUsersSecrets()
    {
        // A history entry is what a dictation leaves, and this suite dictates nothing: the
        // entry is written as an earlier run's dictation left it.
        {
            // Closed before the start, which adds the earlier run's finished first-run setup.
            platform::JsonFileUserDefaults settings(RezurorUnderTest::settingsDocumentPath());
            ClipboardHistoryEntry entry;
            entry.id = QUuid::createUuid();
            entry.text = clipboardEntryText;
            entry.timestamp = QDateTime::currentDateTimeUtc();
            UserDefaultsClipboardHistoryStore(settings).saveClipboardHistoryEntries({entry});
        }
        ASSERT_TRUE(program.start().has_value());

        test::SettingsThroughTheWindow window(program, keyboard);
        ASSERT_TRUE(test::done(window.saveTranslationKeys(providerKey, translationKey)));
        ASSERT_TRUE(test::done(window.turnSwitch(QStringLiteral("Dictation"),
                                                 QStringLiteral("Clipboard History"), true)));
        // Stored where the program keeps them, as a later run would find them.
        EXPECT_EQ(
            storedKey(RezurorUnderTest::providerKeyKeyringService(),
                      KeyringProviderAPIKeyStore::keychainAccount(CloudSTTProvider::deepgram)),
            providerKey.toUtf8());
        EXPECT_EQ(storedKey(translationService, translationAccount), translationKey.toUtf8());
    }

    QByteArray storedKey(const QString& service, const QString& account)
    {
        const auto stored = keyring.readPassword(service, account);
        return stored && *stored ? **stored : QByteArray();
    }

    static void expectNoSecretIn(const QString& report)
    {
        for (const QString& secret : {providerKey, translationKey, clipboardEntryText})
            EXPECT_FALSE(report.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("dg-e2e")));
        EXPECT_FALSE(report.contains(QStringLiteral("AIza")));
    }

    // Opens the Support tab as the user does, from the sidebar.
    static void openSupport(test::AccessibleControls& window)
    {
        EXPECT_TRUE(test::waitUntil(
            [&] { return window.press(exactly(QStringLiteral("Support"))).has_value(); }, 60s))
            << window.describe().join(QLatin1Char('\n')).toStdString();
    }

    // Presses a button of the Support panel once it shows, then waits for the clipboard to
    // hold text that starts with `start`.
    QString pressAndReadClipboard(const QString& button, const QString& start)
    {
        test::AccessibleControls window(program.processIdentifier());
        openSupport(window);
        const QRegularExpression name = exactly(button);
        EXPECT_TRUE(test::waitUntil([&] { return window.press(name).has_value(); }, 60s))
            << window.describe().join(QLatin1Char('\n')).toStdString();
        QString text;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                text = test::clipboardText();
                return text.startsWith(start);
            },
            20s))
            << "clipboard: " << text.toStdString();
        return text;
    }

    test::TemporaryHome home;
    RezurorUnderTest program;
    test::XTestKeyboard keyboard;
    platform::SecretServiceKeyring keyring;
};

TEST_F(DiagnosticsEndToEndTest, CopyDiagnosticsPutsTheReportWithoutSecretsOnTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheUsersSecrets());

    const QString report = pressAndReadClipboard(QStringLiteral("Copy Diagnostics"),
                                                 QStringLiteral("rezuror Diagnostics\n"));
    ASSERT_FALSE(report.isEmpty());
    const QStringList lines = report.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Generated: ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("App: ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("OS: ")));
    qsizetype previous = 3;
    for (const char* heading : {"Status", "Desktop", "Microphone", "Model", "Ready Check", "Dictation Events",
                                "Observability", "Meeting Session"}) {
        const qsizetype at = lines.indexOf(QLatin1String(heading));
        EXPECT_GT(at, previous) << heading << "\n" << report.toStdString();
        if (at > 0) {
            EXPECT_TRUE(lines[at - 1].isEmpty()) << heading;
        }
        previous = std::max(previous, at);
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("- Cloud provider: Deepgram (Nova 3)")))
        << report.toStdString();
    expectNoSecretIn(report);
}

TEST_F(DiagnosticsEndToEndTest, ExportDiagnosticsSavesTheReportWithoutSecretsToTheChosenFile)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheUsersSecrets());
    test::AccessibleControls window(program.processIdentifier());
    openSupport(window);
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.press(exactly(QStringLiteral("Export Diagnostics\u2026"))).has_value(); },
        60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    // The save dialog proposes a dated name in the home folder (there is no Documents
    // folder in this home); the user takes it.
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.press(exactly(QStringLiteral("Save"))).has_value(); }, 30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    const QRegularExpression saved(
        QStringLiteral("^Saved to (rezuror-diagnostics-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.txt)$"));
    std::optional<QString> message;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            message = window.nameMatching(saved);
            return message.has_value();
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();

    const QString path = QDir(home.path()).filePath(saved.match(*message).captured(1));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString report = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(report.startsWith(QStringLiteral("rezuror Diagnostics\nGenerated: ")))
        << report.toStdString();
    EXPECT_TRUE(report.split(QLatin1Char('\n')).contains(QStringLiteral("Meeting Session")));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    expectNoSecretIn(report);
}

TEST_F(DiagnosticsEndToEndTest, ObservabilitySettingsSwitchIsStoredByTheProgram)
{
    ASSERT_TRUE(program.start({{QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"), QStringLiteral("dev")}})
                    .has_value());
    test::AccessibleControls window(program.processIdentifier());
    openSupport(window);
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.press(exactly(QStringLiteral("Observability Settings"))).has_value(); },
        60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return window.press(exactly(QStringLiteral("Save last dictation audio locally")))
                .has_value();
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window.shows(exactly(QStringLiteral("Offline Latency"))));
    EXPECT_TRUE(window.shows(exactly(QStringLiteral("Samples collected: 0 / 30"))));
    ASSERT_TRUE(program.quit().has_value());

    const platform::JsonFileUserDefaults settings(
        RezurorUnderTest::settingsDocumentPath(QStringLiteral("dev")));
    EXPECT_EQ(settings.boolValue(QStringLiteral("dictation.audio.retention.dictation.enabled")),
              true);
}

TEST_F(DiagnosticsEndToEndTest, CopySignalCSVOnTheDevelopmentChannelGivesReadableCSV)
{
    ASSERT_TRUE(program.start({{QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"), QStringLiteral("dev")}})
                    .has_value());
    const QString csv =
        pressAndReadClipboard(QStringLiteral("Copy Signal CSV"), QStringLiteral("timestamp,kind,"));
    ASSERT_FALSE(csv.isEmpty());

    // Python's csv module reads it back: a header and rows of the same width, among them
    // the start-up microphone route refresh.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, sys\n"
                                 "rows = list(csv.reader(sys.stdin))\n"
                                 "header = rows[0]\n"
                                 "assert header[:2] == ['timestamp', 'kind'], header\n"
                                 "assert len(rows) > 1, rows\n"
                                 "assert all(len(r) == len(header) for r in rows), rows\n"
                                 "kinds = {r[1] for r in rows[1:]}\n"
                                 "assert 'microphone' in kinds, kinds\n"
                                 "print(len(rows) - 1)\n")});
    ASSERT_TRUE(python.waitForStarted(10000));
    python.write(csv.toUtf8());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_GE(python.readAllStandardOutput().trimmed().toInt(), 1);
}

} // namespace
} // namespace rezuror
