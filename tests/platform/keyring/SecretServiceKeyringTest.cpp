#include "platform/keyring/SecretServiceKeyring.h"
#include "platform/keyring/InMemoryKeyring.h"

#include "support/TestServices.h"

#include "SlowSecretService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>

using namespace rezuror::platform;

namespace {

const QString service = QStringLiteral("com.rezuror.tests.keychain");

QString uniqueAccount(const char* name)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
}

// What the keyring holds for an item, asked through another client (secret-tool), so the
// test does not only trust our own reading of it.
QByteArray lookUpWithSecretTool(const QString& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                               service, QStringLiteral("account"), account});
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

} // namespace

TEST(SecretServiceKeyring, SaveReadUpdateDelete)
{
    REZUROR_REQUIRE_SECRET_SERVICE();
    SecretServiceKeyring keychain;
    const QString account = uniqueAccount("roundtrip");

    const auto missing = keychain.readPassword(service, account);
    ASSERT_TRUE(missing.has_value()) << missing.error().description().toStdString();
    EXPECT_FALSE(missing->has_value());

    ASSERT_TRUE(keychain.savePassword(service, account, "first-secret").has_value());
    EXPECT_EQ(keychain.readPassword(service, account)->value(), QByteArray("first-secret"));
    EXPECT_EQ(lookUpWithSecretTool(account), QByteArray("first-secret"));

    ASSERT_TRUE(keychain.savePassword(service, account, "second-secret").has_value());
    EXPECT_EQ(keychain.readPassword(service, account)->value(), QByteArray("second-secret"));

    // Another account under the same service is a separate item.
    const QString other = uniqueAccount("other");
    ASSERT_TRUE(keychain.savePassword(service, other, "other-secret").has_value());
    EXPECT_EQ(keychain.readPassword(service, account)->value(), QByteArray("second-secret"));

    ASSERT_TRUE(keychain.deletePassword(service, account).has_value());
    EXPECT_FALSE(keychain.readPassword(service, account)->has_value());
    EXPECT_TRUE(lookUpWithSecretTool(account).isEmpty());
    EXPECT_TRUE(keychain.deletePassword(service, account).has_value()) << "deleting twice succeeds";
    EXPECT_EQ(keychain.readPassword(service, other)->value(), QByteArray("other-secret"));
    keychain.deletePassword(service, other);
}

TEST(SecretServiceKeyring, BinarySecretsSurvive)
{
    REZUROR_REQUIRE_SECRET_SERVICE();
    SecretServiceKeyring keychain;
    const QString account = uniqueAccount("binary");
    const QByteArray secret("{\"access_token\":\"\xc3\xa9\",\"n\":\"\x01\x02\"}");
    ASSERT_TRUE(keychain.savePassword(service, account, secret).has_value());
    EXPECT_EQ(keychain.readPassword(service, account)->value(), secret);
    keychain.deletePassword(service, account);
}

// Several items come back from one read, each with its own secret; what was not asked for,
// or does not exist, is not in the answer.
TEST(SecretServiceKeyring, OneReadReturnsEveryItemAskedForThatExists)
{
    REZUROR_REQUIRE_SECRET_SERVICE();
    SecretServiceKeyring keychain;
    const QString otherService = service + QStringLiteral(".other");
    const QString first = uniqueAccount("many-first");
    const QString second = uniqueAccount("many-second");
    const QString missing = uniqueAccount("many-missing");
    const QString notAsked = uniqueAccount("many-not-asked");
    const QByteArray binary("\x00\xc3\xa9\x01", 4);
    ASSERT_TRUE(keychain.savePassword(service, first, "first-secret").has_value());
    ASSERT_TRUE(keychain.savePassword(service, second, binary).has_value());
    ASSERT_TRUE(keychain.savePassword(otherService, first, "other-service-secret").has_value());
    ASSERT_TRUE(keychain.savePassword(service, notAsked, "not-asked").has_value());

    const auto read = keychain.readPasswords({{service, first},
                                              {service, second},
                                              {service, missing},
                                              {otherService, first},
                                              {otherService, second},
                                              {service, first}});
    ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
    const std::map<KeyringItemName, QByteArray> expected{
        {{service, first}, "first-secret"},
        {{service, second}, binary},
        {{otherService, first}, "other-service-secret"},
    };
    EXPECT_EQ(*read, expected);
    // The same answers as reading the items one by one, and as another client reads them.
    EXPECT_EQ(keychain.readPassword(service, second)->value(), binary);
    EXPECT_EQ(lookUpWithSecretTool(first), QByteArray("first-secret"));

    // A deleted item is gone from the next read; nothing asked for is an empty answer.
    ASSERT_TRUE(keychain.deletePassword(service, first).has_value());
    const auto after = keychain.readPasswords({{service, first}, {service, second}});
    ASSERT_TRUE(after.has_value()) << after.error().description().toStdString();
    EXPECT_EQ(*after, (std::map<KeyringItemName, QByteArray>{{{service, second}, binary}}));
    const auto none = keychain.readPasswords({});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    keychain.deletePassword(service, second);
    keychain.deletePassword(service, notAsked);
    keychain.deletePassword(otherService, first);
}

// The child tests below run on a private session bus without service activation, so
// they can take the keyring away or lock it without touching the shared test keyring.
static bool runChildOnPrivateBus(const char* filter, QByteArray* output)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("REZUROR_KEYCHAIN_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--config-file=") + QStringLiteral(REZUROR_PRIVATE_BUS_CONFIG),
                 QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=") + QLatin1String(filter),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!child.waitForStarted() || !child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        *output = "dbus-run-session did not finish";
        return false;
    }
    *output = child.readAllStandardOutput() + child.readAllStandardError();
    return child.exitCode() == 0 && output->contains("[  PASSED  ] 1 test");
}

static bool isKeyringChild()
{
    return qEnvironmentVariable("REZUROR_KEYCHAIN_CHILD") == QLatin1String("1");
}

// Starts a keyring daemon of this child's own, on its private bus, unlocked, and waits
// until it owns its name there.
// A new daemon's first save creates and unlocks its login keyring, whose key derivation is
// work for the processor: on a machine loaded to twice its cores it took longer than the
// program's three seconds. The cases' set-up waits for it; what they test keeps the program's
// time-out.
constexpr std::chrono::milliseconds settingUpTimeout{60000};

static testing::AssertionResult startOwnKeyringDaemon(const QTemporaryDir& home)
{
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    // Its own runtime folder: otherwise the daemon finds the shared test keyring's control
    // socket there and hands the password to that one instead of starting its own.
    QDir(home.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    daemon.setProcessEnvironment(environment);
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                  QStringLiteral("--daemonize")});
    if (!daemon.waitForStarted()) {
        return testing::AssertionFailure() << "gnome-keyring-daemon did not start";
    }
    daemon.write("child-password");
    daemon.closeWriteChannel();
    if (!daemon.waitForFinished(10000)) {
        return testing::AssertionFailure() << "gnome-keyring-daemon did not daemonize";
    }
    // The daemon forks before it owns its name on the bus.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QDeadlineTimer registered(10000);
    while (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value() &&
           !registered.hasExpired()) {
        QThread::msleep(20);
    }
    if (!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value()) {
        return testing::AssertionFailure() << "the keyring daemon took no name on the bus";
    }
    return testing::AssertionSuccess();
}

static pid_t keyringDaemonPid()
{
    return pid_t(QDBusConnection::sessionBus().interface()->servicePid(
        QStringLiteral("org.freedesktop.secrets")));
}

// Without a Secret Service every call fails and says so; nothing is kept anywhere else.
TEST(SecretServiceKeyring, FailsClosedWithoutTheDaemon)
{
    REZUROR_REQUIRE_SESSION_BUS();
    QByteArray output;
    EXPECT_TRUE(runChildOnPrivateBus(
        "SecretServiceKeyringChild.DISABLED_EveryCallFailsAsUnavailable", &output))
        << output.toStdString();
}

TEST(SecretServiceKeyring, LockedKeyringRefusesEveryCall)
{
    REZUROR_REQUIRE_SESSION_BUS();
    QByteArray output;
    EXPECT_TRUE(runChildOnPrivateBus(
        "SecretServiceKeyringChild.DISABLED_LockedKeyringRefusesEveryCall", &output))
        << output.toStdString();
}

// A keyring daemon that stopped answering (here stopped with SIGSTOP) holds no caller longer
// than the time-out, and says that the keyring is not answering.
TEST(SecretServiceKeyring, AStoppedKeyringIsReportedAsNotAnsweringWithinTheTimeout)
{
    REZUROR_REQUIRE_SESSION_BUS();
    QByteArray output;
    EXPECT_TRUE(runChildOnPrivateBus(
        "SecretServiceKeyringChild.DISABLED_StoppedKeyringIsNotAnswering", &output))
        << output.toStdString();
}

TEST(SecretServiceKeyringChild, DISABLED_EveryCallFailsAsUnavailable)
{
    if (!isKeyringChild()) {
        GTEST_SKIP();
    }
    SecretServiceKeyring keychain;
    const auto saved = keychain.savePassword(service, QStringLiteral("x"), "secret");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, KeyringError::Kind::unavailable);
    EXPECT_FALSE(saved.error().description().isEmpty());
    const auto read = keychain.readPassword(service, QStringLiteral("x"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, KeyringError::Kind::unavailable);
    const auto readMany =
        keychain.readPasswords({{service, QStringLiteral("x")}, {service, QStringLiteral("y")}});
    ASSERT_FALSE(readMany.has_value());
    EXPECT_EQ(readMany.error().kind, KeyringError::Kind::unavailable);
    EXPECT_FALSE(keychain.deletePassword(service, QStringLiteral("x")).has_value());
}

TEST(SecretServiceKeyringChild, DISABLED_LockedKeyringRefusesEveryCall)
{
    if (!isKeyringChild()) {
        GTEST_SKIP();
    }
    QTemporaryDir home;
    ASSERT_TRUE(startOwnKeyringDaemon(home));
    {
        SecretServiceKeyring settingUp(settingUpTimeout);
        ASSERT_TRUE(
            settingUp.savePassword(service, QStringLiteral("before"), "secret").has_value());
    }

    SecretServiceKeyring keychain;

    QProcess lock;
    lock.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.secrets"),
                QStringLiteral("/org/freedesktop/secrets"),
                QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("array:objpath:/org/freedesktop/secrets/aliases/default")});
    ASSERT_TRUE(lock.waitForFinished(10000));
    ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();

    const auto saved = keychain.savePassword(service, QStringLiteral("after"), "secret");
    const auto read = keychain.readPassword(service, QStringLiteral("before"));
    const auto readMany = keychain.readPasswords({{service, QStringLiteral("before")}});
    const auto removed = keychain.deletePassword(service, QStringLiteral("before"));

    if (const pid_t daemonPid = keyringDaemonPid(); daemonPid > 0) {
        ::kill(daemonPid, SIGTERM);
    }
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, KeyringError::Kind::locked);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, KeyringError::Kind::locked);
    ASSERT_FALSE(readMany.has_value());
    EXPECT_EQ(readMany.error().kind, KeyringError::Kind::locked);
    EXPECT_FALSE(removed.has_value());
}

TEST(SecretServiceKeyringChild, DISABLED_StoppedKeyringIsNotAnswering)
{
    if (!isKeyringChild()) {
        GTEST_SKIP();
    }
    QTemporaryDir home;
    ASSERT_TRUE(startOwnKeyringDaemon(home));
    const pid_t daemon = keyringDaemonPid();
    ASSERT_GT(daemon, 0);
    {
        SecretServiceKeyring answering(settingUpTimeout);
        ASSERT_TRUE(
            answering.savePassword(service, QStringLiteral("before"), "secret").has_value());
    }

    ::kill(daemon, SIGSTOP);
    using namespace std::chrono;
    SecretServiceKeyring keychain(milliseconds(1000), minutes(1));
    const auto started = steady_clock::now();
    const auto saved = keychain.savePassword(service, QStringLiteral("after"), "secret");
    const auto saveTook = steady_clock::now() - started;
    // Once it did not answer, the next calls do not wait again.
    const auto readStarted = steady_clock::now();
    const auto read = keychain.readPassword(service, QStringLiteral("before"));
    const auto readTook = steady_clock::now() - readStarted;
    const auto readMany = keychain.readPasswords({{service, QStringLiteral("before")}});
    ::kill(daemon, SIGCONT);

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, KeyringError::Kind::notResponding);
    EXPECT_TRUE(saved.error().description().contains(QStringLiteral("not answering")))
        << saved.error().description().toStdString();
    EXPECT_LT(saveTook, seconds(8))
        << "the save waited " << duration_cast<milliseconds>(saveTook).count() << " ms";
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, KeyringError::Kind::notResponding);
    EXPECT_LT(readTook, milliseconds(500));
    ASSERT_FALSE(readMany.has_value());
    EXPECT_EQ(readMany.error().kind, KeyringError::Kind::notResponding);

    // Running again, the keyring answers a new client as before.
    SecretServiceKeyring resumed;
    const auto again = resumed.readPassword(service, QStringLiteral("before"));
    ASSERT_TRUE(again.has_value()) << again.error().description().toStdString();
    EXPECT_EQ(again->value_or(QByteArray()), QByteArray("secret"));
    const auto againMany = resumed.readPasswords({{service, QStringLiteral("before")}});
    ASSERT_TRUE(againMany.has_value()) << againMany.error().description().toStdString();
    EXPECT_EQ(againMany->size(), 1u);
    ::kill(daemon, SIGTERM);
}

// A keyring that sleeps on a call is not waited for long past the time-out, however long
// the bus would let the call wait.
TEST(SecretServiceKeyring, AKeyringAsleepOnTheCallIsNotAnsweringSoonAfterTheTimeout)
{
    REZUROR_REQUIRE_SESSION_BUS();
    QByteArray output;
    EXPECT_TRUE(runChildOnPrivateBus(
        "SecretServiceKeyringChild.DISABLED_AsleepKeyringIsNotAnswering", &output))
        << output.toStdString();
}

// A keyring still at work on a call when the time-out comes (the machine is loaded) is waited
// for, and its own answer is the call's.
TEST(SecretServiceKeyring, AKeyringAtWorkPastTheTimeoutIsWaitedForAndItsAnswerGiven)
{
    REZUROR_REQUIRE_SESSION_BUS();
    QByteArray output;
    EXPECT_TRUE(runChildOnPrivateBus("SecretServiceKeyringChild.DISABLED_BusyKeyringIsWaitedFor",
                                     &output))
        << output.toStdString();
}

namespace {

constexpr char slowKeyringVariable[] = "REZUROR_SLOW_KEYRING";
constexpr char slowKeyringReady[] = "slow keyring ready";

// Runs this executable again as a slow keyring on the child's bus; gone with the object.
class SlowKeyringProcess {
public:
    explicit SlowKeyringProcess(const QString& manner)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(slowKeyringVariable), manner);
        process_.setProcessEnvironment(environment);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=SecretServiceKeyringSlowDaemon.DISABLED_Serve"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
        QByteArray seen;
        const QDeadlineTimer deadline(30000);
        while (!seen.contains(slowKeyringReady) && process_.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            process_.waitForReadyRead(100);
            seen += process_.readAllStandardOutput();
        }
        ready_ = seen.contains(slowKeyringReady);
    }
    ~SlowKeyringProcess()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool isReady() const { return ready_; }

private:
    QProcess process_;
    bool ready_ = false;
};

} // namespace

TEST(SecretServiceKeyringSlowDaemon, DISABLED_Serve)
{
    const QString manner = qEnvironmentVariable(slowKeyringVariable);
    if (manner.isEmpty()) {
        GTEST_SKIP();
    }
    rezuror::test::SlowSecretService keyring(manner == QLatin1String("busy")
                                                 ? rezuror::test::SlowSecretService::Manner::busy
                                                 : rezuror::test::SlowSecretService::Manner::asleep,
                                             std::chrono::milliseconds(800));
    ASSERT_TRUE(keyring.publish());
    std::printf("%s\n", slowKeyringReady);
    std::fflush(stdout);
    // Serves, asleep between calls, until the test that started it kills it.
    QEventLoop serving;
    QTimer::singleShot(120000, &serving, &QEventLoop::quit);
    serving.exec();
}

TEST(SecretServiceKeyringChild, DISABLED_AsleepKeyringIsNotAnswering)
{
    if (!isKeyringChild()) {
        GTEST_SKIP();
    }
    SlowKeyringProcess keyring(QStringLiteral("asleep"));
    ASSERT_TRUE(keyring.isReady());
    using namespace std::chrono;
    SecretServiceKeyring keychain(milliseconds(300), minutes(1));
    const auto started = steady_clock::now();
    const auto saved = keychain.savePassword(service, QStringLiteral("after"), "secret");
    const auto saveTook = steady_clock::now() - started;
    const auto readStarted = steady_clock::now();
    const auto read = keychain.readPassword(service, QStringLiteral("after"));
    const auto readTook = steady_clock::now() - readStarted;

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, KeyringError::Kind::notResponding);
    // The time-out, one look at the daemon over a second, and room for a loaded machine; the
    // bus alone would have waited 25 seconds.
    EXPECT_LT(saveTook, seconds(6))
        << "the save waited " << duration_cast<milliseconds>(saveTook).count() << " ms";
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, KeyringError::Kind::notResponding);
    EXPECT_LT(readTook, milliseconds(500));
}

TEST(SecretServiceKeyringChild, DISABLED_BusyKeyringIsWaitedFor)
{
    if (!isKeyringChild()) {
        GTEST_SKIP();
    }
    SlowKeyringProcess keyring(QStringLiteral("busy"));
    ASSERT_TRUE(keyring.isReady());
    using namespace std::chrono;
    // Each call to it takes 800 ms of the processor, well past this time-out.
    SecretServiceKeyring keychain(milliseconds(300), minutes(1));
    const auto started = steady_clock::now();
    const auto saved = keychain.savePassword(service, QStringLiteral("after"), "secret");
    const auto saveTook = steady_clock::now() - started;

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, KeyringError::Kind::unavailable)
        << saved.error().detail.toStdString();
    EXPECT_TRUE(saved.error().detail.contains(QStringLiteral("too busy to keep secrets")))
        << saved.error().detail.toStdString();
    EXPECT_GE(saveTook, milliseconds(800));
    // It answered, so the next call asks it again rather than failing at once.
    const auto read = keychain.readPassword(service, QStringLiteral("after"));
    ASSERT_FALSE(read.has_value());
    EXPECT_NE(read.error().kind, KeyringError::Kind::notResponding)
        << read.error().description().toStdString();
}

TEST(InMemoryKeyring, BehavesLikeAKeyringAndFailsOnRequest)
{
    InMemoryKeyring keychain;
    ASSERT_TRUE(keychain.savePassword(service, QStringLiteral("a"), "1").has_value());
    ASSERT_TRUE(keychain.savePassword(service, QStringLiteral("a"), "2").has_value());
    EXPECT_EQ(keychain.itemCount(), 1u);
    EXPECT_EQ(keychain.readPassword(service, QStringLiteral("a"))->value(), QByteArray("2"));
    keychain.failWith(KeyringError{KeyringError::Kind::locked, {}});
    EXPECT_FALSE(keychain.savePassword(service, QStringLiteral("b"), "x").has_value());
    EXPECT_FALSE(keychain.readPasswords({{service, QStringLiteral("a")}}).has_value());
    keychain.failWith(std::nullopt);
    EXPECT_FALSE(keychain.readPassword(service, QStringLiteral("b"))->has_value());
    const auto read = keychain.readPasswords({{service, QStringLiteral("a")}, {service, QStringLiteral("b")}});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (std::map<KeyringItemName, QByteArray>{{{service, QStringLiteral("a")}, "2"}}));
}
