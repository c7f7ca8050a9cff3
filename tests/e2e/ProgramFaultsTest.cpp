// The real program started over damaged or stalled parts of the user's desktop: a model file
// damaged in any header field or cut short, and a keyring daemon that stopped answering.
#include "e2e/AccessibleControls.h"
#include "e2e/LocalModelsSheet.h"
#include "e2e/RezurorUnderTest.h"

#include "models/AppSupportDownloadedModelStore.h"
#include "support/EventLoopWait.h"
#include "support/LocalNotificationServer.h"
#include "support/ProcessSleep.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <sys/syscall.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::RezurorUnderTest;

const QString modelID = QStringLiteral("whisper-tiny-en");
const QRegularExpression modelName(QStringLiteral("^Whisper Tiny \\(English\\)$"));

// Registers `modelFile` as the downloaded model, as a finished download leaves it.
std::expected<void, QString> installModel(const QString& modelFile)
{
    AppSupportDownloadedModelStore store(std::nullopt);
    const auto installed = store.markModelDownloaded(
        modelID, DownloadedModelArtifact{QUrl::fromLocalFile(modelFile), std::nullopt,
                                         QFileInfo(modelFile).size()});
    if (!installed) {
        return std::unexpected(installed.error().description());
    }
    return {};
}

struct ModelCase {
    std::string name;
    std::optional<test::TestWhisperModelDamage> damage; // none: the sound model
};

void PrintTo(const ModelCase& modelCase, std::ostream* out)
{
    *out << modelCase.name;
}

std::vector<ModelCase> modelCases()
{
    std::vector<ModelCase> cases{{"soundModel", std::nullopt}};
    for (const test::TestWhisperModelDamage& damage : test::testWhisperModelDamages()) {
        cases.push_back({damage.name, damage});
    }
    return cases;
}

class DamagedModelAtStartTest : public testing::TestWithParam<ModelCase> {
protected:
    // The sound model is written once, outside every case's home (a home goes with its
    // case, and its temporary folder with it).
    static void SetUpTestSuite() { ASSERT_FALSE(test::cachedTestWhisperModelPath().isEmpty()); }

    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(home.isValid());
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::fprintf(stderr, "--- rezuror output ---\n%s\n", program.errorOutput().constData());
        }
    }

    test::TemporaryHome home;
    RezurorUnderTest program;
};

// The installed model is damaged in one header field, or cut: the program starts, its model
// list says the model is damaged, and it keeps running (whisper.cpp is never handed the file)
// until it is asked to quit. The sound model, as a control, shows as the active one.
TEST_P(DamagedModelAtStartTest, TheProgramStartsAndSaysTheModelIsDamaged)
{
    const QString file = QDir(home.tempDir()).filePath(QStringLiteral("downloaded.bin"));
    if (GetParam().damage) {
        const auto written = GetParam().damage->write(test::cachedTestWhisperModelPath(), file);
        ASSERT_TRUE(written.has_value()) << written.error().toStdString();
    } else {
        ASSERT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), file));
    }
    const auto installed = installModel(file);
    ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();

    auto started = program.start();
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    ASSERT_TRUE(
        program.waitForOutput(QRegularExpression(QStringLiteral("^\\[rezuror\\] ready")), 60s))
        << "the program did not get ready";

    // A damaged model is offered again (a health badge, or among the available models with
    // Re-download); a sound one is listed as downloaded, with its Delete.
    const QRegularExpression damaged(QStringLiteral(
        "^(Corrupt|Needs re-download|Re-download Whisper Tiny \\(English\\))$"));
    const QRegularExpression deletable(QStringLiteral("^Delete Whisper Tiny \\(English\\)$"));
    AccessibleControls window(program.processIdentifier());
    // The model list is in the Local Models sheet of the Models settings.
    EXPECT_TRUE(test::openLocalModelsSheet(window))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.shows(GetParam().damage ? damaged : deletable); }, 30s))
        << "the model list shows:\n"
        << window.describe().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(window.shows(modelName));
    if (!GetParam().damage) {
        EXPECT_FALSE(window.shows(damaged));
    }

    // The first warm-up of the active model runs shortly after the start; a damaged model
    // that reached the engine would take the program down about now.
    EXPECT_FALSE(
        program.waitForOutput(QRegularExpression(QStringLiteral("GGML_ASSERT|abort")), 3s));
    EXPECT_TRUE(program.isRunning());
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, DamagedModelAtStartTest, testing::ValuesIn(modelCases()),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                             return info.param.name;
                         });

// A session bus of the test's own with a keyring daemon on it, so that the daemon can be
// stopped without touching the keyring other tests use.
class PrivateKeyringBus {
public:
    ~PrivateKeyringBus()
    {
        if (daemonPid_ > 0) {
            ::kill(daemonPid_, SIGCONT);
            ::kill(daemonPid_, SIGTERM);
        }
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished(5000);
        }
    }

    std::expected<void, QString> start(const QString& folder)
    {
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + QStringLiteral(REZUROR_PRIVATE_BUS_CONFIG),
                    QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
        if (!bus_.waitForStarted(5000) || !bus_.waitForReadyRead(10000)) {
            return std::unexpected(QStringLiteral("dbus-daemon did not start"));
        }
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QProcess daemon;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        environment.insert(QStringLiteral("HOME"), folder);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder);
        const QString runtime = QDir(folder).filePath(QStringLiteral("keyring-runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        daemon.setProcessEnvironment(environment);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                      QStringLiteral("--daemonize")});
        if (!daemon.waitForStarted(5000)) {
            return std::unexpected(QStringLiteral("gnome-keyring-daemon did not start"));
        }
        daemon.write("test-password");
        daemon.closeWriteChannel();
        daemon.waitForFinished(10000);
        QDBusConnection connection =
            QDBusConnection::connectToBus(address_, QStringLiteral("private-keyring"));
        const QString name = QStringLiteral("org.freedesktop.secrets");
        if (!test::waitUntil(
                [&] { return connection.interface()->isServiceRegistered(name).value(); }, 10s)) {
            return std::unexpected(QStringLiteral("the keyring daemon took no name on the bus"));
        }
        daemonPid_ = pid_t(connection.interface()->servicePid(name).value());
        return {};
    }

    void stopTheKeyring() { ::kill(daemonPid_, SIGSTOP); }
    QString address() const { return address_; }

private:
    QProcess bus_;
    QString address_;
    pid_t daemonPid_ = 0;
};

// Whether the running program answers the single-instance socket as a later launch asks.
bool instanceAnswers(const QString& socketPath)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(200)) {
        return false;
    }
    socket.write("reopen\n");
    socket.waitForBytesWritten(200);
    return socket.waitForReadyRead(300) && socket.readAll() == "ok\n";
}

// Start-up reads the provider keys from the keyring. With the keyring daemon stopped it is
// ready within seconds: a later launch is answered, and the program quits normally.
TEST(StalledKeyringAtStartTest, TheProgramIsReadyInSecondsAndAnswersALaterLaunch)
{
    REZUROR_REQUIRE_DISPLAY();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    PrivateKeyringBus bus;
    const auto busStarted = bus.start(home.path());
    if (!busStarted) {
        GTEST_SKIP() << busStarted.error().toStdString();
    }
    bus.stopTheKeyring();

    RezurorUnderTest program;
    QElapsedTimer clock;
    clock.start();
    auto started = program.start({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address()}});
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    const QString socketPath = QDir(RezurorUnderTest::privateTemporaryFolder())
                                   .filePath(QStringLiteral("rezuror.instance"));
    // Generous for a busy machine; a start that waits on the keyring's bus time-outs takes
    // minutes.
    const bool answered = test::waitUntil([&] { return instanceAnswers(socketPath); }, 20s);
    const qint64 readyAfter = clock.elapsed();
    EXPECT_TRUE(answered) << "no answer within 20 s; output:\n"
                          << program.errorOutput().constData();
    std::printf("[ MEASURED ] ready and answering after %lld ms with a stopped keyring\n",
                static_cast<long long>(readyAfter));
    EXPECT_TRUE(
        program.waitForOutput(QRegularExpression(QStringLiteral("^\\[rezuror\\] ready")), 5s));
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Whether the process waits in a sleep system call: /proc/<pid>/syscall starts with the
// number of the call it is blocked in ("running" while it runs).
// The program runs xdg-mime at every start. A stand-in for it on the PATH stays running, so
// that the test can look at what it was given: only the minimal environment (none of the
// program's keys and addresses), no descriptors beyond 0-2; and past the time-out its whole
// process group, a helper it started in the background included, is gone.
TEST(ChildProcessAtStartTest, XdgMimeGetsAMinimalEnvironmentNoDescriptorsAndItsGroupEnds)
{
    REZUROR_REQUIRE_DISPLAY();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString tools = QDir(home.path()).filePath(QStringLiteral("tools"));
    ASSERT_TRUE(QDir().mkpath(tools));
    const QString fake = QDir(tools).filePath(QStringLiteral("xdg-mime"));
    {
        QFile script(fake);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            "#!/bin/sh\n"
            "here=$(dirname \"$0\")\n"
            "sleep 300 &\n"
            "echo $! > \"$here/helper.pid\"\n"
            "echo $$ > \"$here/tool.pid.new\" && mv \"$here/tool.pid.new\" \"$here/tool.pid\"\n"
            "exec sleep 300\n");
    }
    ASSERT_TRUE(QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));

    RezurorUnderTest program;
    auto started = program.start(
        {{QStringLiteral("PATH"), tools + QLatin1Char(':') + qEnvironmentVariable("PATH")},
         {QStringLiteral("REZUROR_TRANSLATION_API_KEY"), QStringLiteral("translation-secret")},
         {QStringLiteral("DEEPGRAM_API_KEY"), QStringLiteral("deepgram-secret")},
         {QStringLiteral("REZUROR_ANALYTICS_PROJECT_KEY"), QStringLiteral("analytics-secret")}});
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    const QString pidFile = QDir(tools).filePath(QStringLiteral("tool.pid"));
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(pidFile); }, 60s))
        << "the program never ran xdg-mime; output:\n"
        << program.errorOutput().constData();
    const QString pid = QString::fromLatin1(contentsOf(pidFile)).trimmed();
    const QString helper =
        QString::fromLatin1(contentsOf(QDir(tools).filePath(QStringLiteral("helper.pid"))))
            .trimmed();

    // The stand-in writes its number before it turns into `sleep`; until then the shell's own
    // descriptor on the script is open. Once `sleep` runs, its dynamic loader still opens the
    // C library for a moment (descriptor 3, closed again before main), which a busy machine
    // stretches: what the child was given is read once it waits in its sleep.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QByteArray name = contentsOf(QStringLiteral("/proc/%1/comm").arg(pid));
            return name.trimmed() == "sleep" && test::sleepsInTheKernel(pid.toLongLong());
        },
        30s))
        << "the stand-in never went to sleep; /proc/" << pid.toStdString()
        << "/syscall: " << contentsOf(QStringLiteral("/proc/%1/syscall").arg(pid)).constData();
    const QByteArray environ = contentsOf(QStringLiteral("/proc/%1/environ").arg(pid));
    QStringList names;
    for (const QByteArray& entry : environ.split('\0')) {
        if (!entry.isEmpty()) {
            names << QString::fromLocal8Bit(entry.left(entry.indexOf('=')));
        }
    }
    EXPECT_FALSE(environ.contains("secret")) << QByteArray(environ).replace('\0', '\n').constData();
    EXPECT_FALSE(names.contains(QStringLiteral("DEEPGRAM_API_KEY")));
    for (const QString& name : names) {
        EXPECT_FALSE(name.startsWith(QStringLiteral("REZUROR_"))) << name.toStdString();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("PATH")));
    EXPECT_TRUE(names.contains(QStringLiteral("HOME")));
    const QStringList descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList targets;
    for (const QString& descriptor : descriptors) {
        targets << descriptor + QStringLiteral(" -> ") +
                       QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid, descriptor));
    }
    EXPECT_EQ(descriptors, (QStringList{"0", "1", "2"}))
        << targets.join(QStringLiteral(", ")).toStdString();

    // Ten seconds after its start the program gives up on the tool and ends its group.
    const auto gone = [](const QString& process) {
        return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(process)) ||
               contentsOf(QStringLiteral("/proc/%1/stat").arg(process)).contains(") Z ");
    };
    EXPECT_TRUE(test::waitUntil([&] { return gone(pid) && gone(helper); }, 30s))
        << "still running: tool " << pid.toStdString() << ", helper " << helper.toStdString();
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral("xdg-mime did not finish in time")), 10s));
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
}

// The data and settings folders on a disk that is full: the program starts, keeps the
// settings document and the model registry exactly as they were (nothing written half or
// empty over them) and tells the user once that settings cannot be saved.
TEST(FullDiskAtStartTest, TheOldFilesStayIntactAndTheUserIsTold)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_SESSION_BUS();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    test::SmallFileSystem disk;
    REZUROR_MOUNT_SMALL_FILE_SYSTEM(disk, 16 * 1024 * 1024);
    const QString data = QDir(disk.path()).filePath(QStringLiteral("data"));
    const QString config = QDir(disk.path()).filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));

    // An earlier run's settings (a stored "notes" mode is written back as "offline" at start)
    // and its downloaded model.
    ASSERT_TRUE(RezurorUnderTest::writeSettings(
                    {{QStringLiteral("dictation.processing.mode"), QStringLiteral("notes")}})
                    .has_value());
    const QString downloaded = QDir(home.tempDir()).filePath(QStringLiteral("downloaded.bin"));
    ASSERT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), downloaded));
    ASSERT_TRUE(installModel(downloaded).has_value());
    const QString settingsPath = RezurorUnderTest::settingsDocumentPath();
    const QString registryPath =
        QDir(RezurorUnderTest::localStoreRoot()).filePath(QStringLiteral("models/registry.json"));
    const QByteArray settingsBefore = contentsOf(settingsPath);
    const QByteArray registryBefore = contentsOf(registryPath);
    ASSERT_TRUE(settingsBefore.contains("notes"));
    ASSERT_TRUE(registryBefore.contains("whisper-tiny-en"));
    ASSERT_TRUE(disk.fill().has_value());

    test::LocalNotificationServer notifications;
    ASSERT_TRUE(notifications.isRegistered()) << "the notification service name is taken";
    RezurorUnderTest program;
    auto started = program.start(
        {{QStringLiteral("XDG_DATA_HOME"), data}, {QStringLiteral("XDG_CONFIG_HOME"), config}});
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    ASSERT_TRUE(
        program.waitForOutput(QRegularExpression(QStringLiteral("^\\[rezuror\\] ready")), 60s))
        << program.errorOutput().constData();
    const QString told = QStringLiteral("Settings cannot be saved");
    const auto toldCount = [&] {
        int count = 0;
        for (const auto& notification : notifications.notifications()) {
            count += notification.body.startsWith(told) ? 1 : 0;
        }
        return count;
    };
    EXPECT_TRUE(test::waitUntil([&] { return toldCount() > 0; }, 20s))
        << "no notification told the user; output:\n"
        << program.errorOutput().constData();
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
    EXPECT_EQ(toldCount(), 1) << "the user is told once, not at every write";

    EXPECT_EQ(contentsOf(settingsPath), settingsBefore);
    EXPECT_EQ(contentsOf(registryPath), registryBefore);
}

} // namespace
} // namespace rezuror
