// The real program started over damaged or stalled parts of the user's desktop: a model file
// damaged in any header field or cut short, and a keyring daemon that stopped answering.
#include "e2e/AccessibleControls.h"
#include "e2e/RezurorUnderTest.h"

#include "models/AppSupportDownloadedModelStore.h"
#include "support/EventLoopWait.h"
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

    const QRegularExpression expected(GetParam().damage
                                          ? QStringLiteral("^Damaged — download it again$")
                                          : QStringLiteral("^Active$"));
    AccessibleControls window(program.processIdentifier());
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(expected); }, 30s))
        << "the model list shows:\n"
        << window.describe().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(window.shows(modelName));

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

} // namespace
} // namespace rezuror
