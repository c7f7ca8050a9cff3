// The kit's light or dark appearance follows the desktop's preference as the Settings portal
// tells it, over a real session bus: a stand-in portal on a connection of its own answers
// Read and sends SettingChanged as the desktop's portal does.
#include "ui/kit/PortalColorSchemeFollower.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "ui/kit/ZanCalmAppearance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace rezuror {
namespace {

using Scheme = ZanCalmAppearance::Scheme;

// Answers the Settings interface's Read of the appearance's color-scheme; any other call is
// refused as an unknown method.
class StandInSettingsPortal final : public QDBusVirtualObject {
public:
    uint colorScheme = 0;
    int reads = 0;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            message.member() != QLatin1String("Read") || arguments.size() != 2 ||
            arguments[0].toString() != QLatin1String("org.freedesktop.appearance") ||
            arguments[1].toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                     QStringLiteral("not served here")));
            return true;
        }
        ++reads;
        // The portal's Read answers the value's variant inside a variant.
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme))))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class PortalColorSchemeFollowerTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_SESSION_BUS();
        ZanCalmAppearance::shared().setScheme(Scheme::light);
        ASSERT_TRUE(portalBus.isConnected());
        // Under a name of its own: the test desktop's bus may run the real portal frontend.
        ASSERT_TRUE(portalBus.registerService(standInService));
        ASSERT_TRUE(portalBus.registerVirtualObject(
            QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    }
    void TearDown() override
    {
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        portalBus.unregisterService(standInService);
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in portal"));
        ZanCalmAppearance::shared().setScheme(Scheme::light);
    }

    void changeSetting(const QString& group, uint value)
    {
        portal.colorScheme = value;
        QDBusMessage changed = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        changed << group << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalBus.send(changed));
    }

    const QString standInService = QStringLiteral("org.rezuror.test.SettingsPortal");
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                              QStringLiteral("stand-in portal"));
    StandInSettingsPortal portal;
};

TEST_F(PortalColorSchemeFollowerTest, TheStartReadsThePreferenceAndAChangeIsFollowed)
{
    portal.colorScheme = 1;
    ZanCalmAppearance& appearance = ZanCalmAppearance::shared();
    PortalColorSchemeFollower follower(appearance, standInService);
    ASSERT_TRUE(test::waitUntil([&] { return appearance.isDark(); }))
        << "the portal's dark preference was not read (" << portal.reads << " reads)";
    EXPECT_EQ(portal.reads, 1);

    changeSetting(QStringLiteral("org.freedesktop.appearance"), 2);
    EXPECT_TRUE(test::waitUntil([&] { return appearance.scheme() == Scheme::light; }));
    changeSetting(QStringLiteral("org.freedesktop.appearance"), 1);
    EXPECT_TRUE(test::waitUntil([&] { return appearance.isDark(); }));
    // No preference: the toolkit's palette decides, which is light on the test desktop.
    ASSERT_EQ(PortalColorSchemeFollower::schemeOfToolkitPalette(), Scheme::light);
    changeSetting(QStringLiteral("org.freedesktop.appearance"), 0);
    EXPECT_TRUE(test::waitUntil([&] { return appearance.scheme() == Scheme::light; }));
    // Another group's key of the same name is not the appearance's.
    changeSetting(QStringLiteral("org.example.other"), 1);
    changeSetting(QStringLiteral("org.freedesktop.appearance"), 2);
    test::waitUntil([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(appearance.scheme(), Scheme::light);
}

TEST(PortalColorSchemeValue, EachValueStandsForItsScheme)
{
    struct Case {
        const char* name;
        QVariant value;
        std::optional<Scheme> scheme;
    };
    const std::vector<Case> cases{
        {"no preference", QVariant(0u), std::nullopt},
        {"prefers dark", QVariant(1u), Scheme::dark},
        {"prefers light", QVariant(2u), Scheme::light},
        {"unknown", QVariant(7u), std::nullopt},
        {"not a number", QVariant(QStringLiteral("dark")), std::nullopt},
        {"wrapped twice", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))),
         Scheme::dark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortalColorSchemeFollower::schemeOf(c.value), c.scheme) << c.name;
}

} // namespace
} // namespace rezuror
