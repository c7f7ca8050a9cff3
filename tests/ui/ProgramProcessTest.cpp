#include "../app/FakeStatusNotifierWatcher.h"
#include "app/CarbonGlobalHotkeyRegistrar.h"
#include "app/DictationHotkey.h"
#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace rezuror {
namespace {

struct MenuItem {
    QString label;
    bool enabled = true;
};

// Reads one (ia{sv}av) node of a dbusmenu layout and its children, depth first.
void collectMenuItems(const QDBusArgument& node, std::vector<MenuItem>& items)
{
    int id = 0;
    QVariantMap properties;
    node.beginStructure();
    node >> id >> properties;
    if (properties.contains(QStringLiteral("label"))) {
        items.push_back({properties.value(QStringLiteral("label")).toString(),
                         properties.value(QStringLiteral("enabled"), true).toBool()});
    }
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        collectMenuItems(child.variant().value<QDBusArgument>(), items);
    }
    node.endArray();
    node.endStructure();
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The built program in a home of its own: addresses given to a later launch reach the
// running one.
class ProgramProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess* process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    void start(QProcess& process, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("REZUROR_KEYCHAIN_CHANNEL");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(REZUROR_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    bool listening() const
    {
        QDirIterator it(runtime.path(), {QStringLiteral("*.instance")}, QDir::System | QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext();
    }

    // The entries of the tray menu the program exports over the bus, or none yet.
    std::vector<MenuItem> trayMenuOf(const QProcess& process) const
    {
        for (const auto& registration : watcher.registrations()) {
            if (registration.pid != static_cast<quint32>(process.processId()))
                continue;
            QDBusMessage get = QDBusMessage::createMethodCall(
                registration.service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                "Get");
            get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
            const QDBusMessage path = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
            if (path.type() != QDBusMessage::ReplyMessage)
                return {};
            const QString menuPath = qvariant_cast<QDBusObjectPath>(
                                         path.arguments().value(0).value<QDBusVariant>().variant())
                                         .path();
            QDBusMessage layout = QDBusMessage::createMethodCall(
                registration.service, menuPath, "com.canonical.dbusmenu", "GetLayout");
            layout << 0 << -1 << QStringList();
            const QDBusMessage reply = QDBusConnection::sessionBus().call(layout, QDBus::Block, 5000);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
                return {};
            std::vector<MenuItem> items;
            collectMenuItems(reply.arguments().at(1).value<QDBusArgument>(), items);
            return items;
        }
        return {};
    }

    test::TemporaryHome home;
    QTemporaryDir runtime;
    test::FakeStatusNotifierWatcher watcher;
    QProcess first;
    QProcess second;
    QByteArray firstErrors;
};

TEST_F(ProgramProcessTest, StartsWithTheControllersTrayMenuAndItsDictationShortcut)
{
    REZUROR_REQUIRE_SESSION_BUS();
    ASSERT_TRUE(watcher.publish());
    start(first, {});
    std::vector<MenuItem> menu;
    auto entry = [&](const QString& label) -> const MenuItem* {
        for (const MenuItem& item : menu)
            if (item.label == label)
                return &item;
        return nullptr;
    };
    // A first launch has no model: the menu offers one and start entries wait for it.
    ASSERT_TRUE(waitFor([&] {
        menu = trayMenuOf(first);
        return entry(QStringLiteral("Choose Model")) != nullptr;
    })) << "the program exported no tray menu built from its controller; "
        << first.readAllStandardError().toStdString();
    ASSERT_NE(entry(QStringLiteral("Start Dictation")), nullptr);
    EXPECT_FALSE(entry(QStringLiteral("Start Dictation"))->enabled);
    EXPECT_NE(entry(QStringLiteral("Quit")), nullptr);

    // The controller took the dictation shortcut from the desktop: another client cannot.
    platform::X11GlobalHotKeys otherClient;
    CarbonGlobalHotkeyRegistrar registrar(otherClient);
    const auto outcome =
        registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), [] {}, [] {});
    EXPECT_EQ(outcome.kind, HotkeyRegistrationOutcome::Kind::alreadyInUse) << outcome.message.toStdString();
    registrar.unregister();

    // After a clean exit the shortcut is free again.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    const auto freed =
        registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), [] {}, [] {});
    EXPECT_TRUE(freed.isSuccess()) << freed.message.toStdString();
    registrar.unregister();
}

TEST_F(ProgramProcessTest, AddressReachesTheRunningInstanceAndIsIgnoredWithoutASignIn)
{
    start(first, {});
    ASSERT_TRUE(waitFor([&] { return listening(); })) << "the program did not start listening";

    // No sign-in was started by this process, so even the callback address is ignored.
    start(second, {QStringLiteral("rezuror://auth/callback?code=abc")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] {
        firstErrors += first.readAllStandardError();
        return firstErrors.contains("ignored an unexpected address");
    })) << firstErrors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The desktop now knows where to send rezuror:// addresses.
    QDirIterator entries(home.dataHome() + QStringLiteral("/applications"),
                         {QStringLiteral("*.desktop")}, QDir::Files);
    ASSERT_TRUE(entries.hasNext());
    QFile entry(entries.next());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("MimeType=x-scheme-handler/rezuror;"));
}

} // namespace
} // namespace rezuror
