// The paste shortcut through the desktop portal's RemoteDesktop interface, against the real
// portal frontend of the headless Wayland desktop in front of the tests' stand-in backend,
// whose recorded calls show what the desktop was asked and which keys it was handed: the
// session is asked for once and its keys go out in order, a refused grant is not asked again,
// and a desktop that never answers holds nothing up beyond the time limit; the delivery's
// paste tells a refused grant from keys that did not go out for another reason.
#include "platform/input/RemoteDesktopPortalPasteKeystrokeSynthesizer.h"

#include "delivery/SystemTranscriptionOutputHandler.h"
#include "platform/pasteboard/InMemoryPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/PortalStandIn.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <linux/input-event-codes.h>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;
using Synthesizer = RemoteDesktopPortalPasteKeystrokeSynthesizer;
using test::PortalStandIn;

class RemoteDesktopPortalPasteKeystrokeSynthesizerTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DESKTOP_PORTAL();
        standIn.reset();
        // The bus hands signals on only once the program's event loop has run, as it has in
        // the program by the time anything is pasted.
        QCoreApplication::processEvents();
    }
    void TearDown() override { standIn.reset(); }

    std::unique_ptr<Synthesizer> makeKeys(Synthesizer::Timing timing = {})
    {
        return std::make_unique<Synthesizer>(
            QDBusConnection::sessionBus(),
            Synthesizer::Storage{[this] { return storedToken; },
                                 [this](const QString& token) { storedToken = token; }},
            timing);
    }

    // The keys the desktop was handed, as "code:state" in order.
    QStringList keysHanded()
    {
        QStringList keys;
        for (const auto& request : standIn.requests(QStringLiteral("RemoteDesktop.NotifyKeyboardKeycode"))) {
            const QJsonArray values = request.toObject().value(QStringLiteral("values")).toArray();
            keys << QStringLiteral("%1:%2").arg(values.at(0).toInt()).arg(values.at(1).toInt());
        }
        return keys;
    }

    PortalStandIn standIn;
    QString storedToken;
};

QString key(int code, int state)
{
    return QStringLiteral("%1:%2").arg(code).arg(state);
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, TheDesktopIsAskedOnceAndHandedEachShortcutInOrder)
{
    auto keys = makeKeys();
    ASSERT_TRUE(keys->isAvailable()) << "the portal offers no keyboard";
    int fenced = 0;
    keys->setSyntheticKeyFence({[&] { ++fenced; }, [&] { ++fenced; }});
    ASSERT_TRUE(keys->postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_EQ(keys->grant(), Synthesizer::Grant::granted);
    ASSERT_TRUE(keys->postPasteKeystroke(PasteShortcut::controlShiftV));
    EXPECT_EQ(fenced, 4);

    EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
    const QJsonArray selected = standIn.requests(QStringLiteral("RemoteDesktop.SelectDevices"));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).toObject().value(QStringLiteral("options")).toObject()
                  .value(QStringLiteral("types")).toInt(),
              1)
        << "only the keyboard is asked for";
    EXPECT_EQ(keysHanded(),
              (QStringList{key(KEY_LEFTCTRL, 1), key(KEY_V, 1), key(KEY_V, 0),
                           key(KEY_LEFTCTRL, 0), key(KEY_LEFTCTRL, 1), key(KEY_LEFTSHIFT, 1),
                           key(KEY_V, 1), key(KEY_V, 0), key(KEY_LEFTSHIFT, 0),
                           key(KEY_LEFTCTRL, 0)}));
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, AGrantTheUserRefusedIsNotAskedAgain)
{
    struct Case {
        const char* name;
        uint response;
    };
    const Case cases[] = {{"the user refused", 1}, {"the desktop failed the start", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.reset();
        standIn.setStartResponse(c.response);
        auto keys = makeKeys();
        EXPECT_FALSE(keys->postPasteKeystroke(PasteShortcut::controlV));
        EXPECT_EQ(keys->grant(), Synthesizer::Grant::refused);
        EXPECT_FALSE(keys->isAvailable());
        EXPECT_FALSE(keys->postPasteKeystroke(PasteShortcut::controlV));
        EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
        EXPECT_TRUE(keysHanded().isEmpty());
        EXPECT_TRUE(storedToken.isEmpty());
    }
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, ADesktopThatNeverAnswersHoldsThePasteNoLongerThanItsLimit)
{
    standIn.setStartAnswered(false);
    Synthesizer::Timing timing;
    timing.grantLimit = 3s;
    auto keys = makeKeys(timing);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(keys->postPasteKeystroke(PasteShortcut::controlV));
    // The grant's limit and one call's, with room for a busy machine.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(keys->grant(), Synthesizer::Grant::noAnswer);
    EXPECT_TRUE(keysHanded().isEmpty());
    // Not taken for a refusal: asked again once the desktop answers.
    standIn.setStartAnswered(true);
    EXPECT_TRUE(keys->postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_EQ(keys->grant(), Synthesizer::Grant::granted);
    EXPECT_EQ(keysHanded().size(), 4);
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, TheDeliverysPasteTellsARefusedGrantFromKeysThatDidNotGoOut)
{
    struct Case {
        const char* name;
        uint response;
        bool answered;
        bool pasted;
        bool refused;
    };
    const Case cases[] = {
        {"the user granted the keyboard", 0, true, true, false},
        {"the user refused", 1, true, false, true},
        {"the desktop failed the start", 2, true, false, true},
        {"the desktop never answered", 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.reset();
        standIn.setStartResponse(c.response);
        standIn.setStartAnswered(c.answered);
        Synthesizer::Timing timing;
        timing.grantLimit = 3s;
        auto keys = makeKeys(timing);
        InMemoryPasteboard pasteboard;
        SystemTranscriptionOutputHandler output(pasteboard, *keys);
        ASSERT_TRUE(output.copyToClipboard(QStringLiteral("dictated words")));
        EXPECT_EQ(output.attemptAutoPaste(), c.pasted);
        EXPECT_EQ(output.wasAutoPasteRefused(), c.refused);
        EXPECT_EQ(keysHanded().size(), c.pasted ? 4 : 0);
        EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
    }
}

} // namespace
} // namespace rezuror::platform
