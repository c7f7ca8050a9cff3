// The paste shortcut through the desktop portal's RemoteDesktop interface, against the real
// portal frontend of the headless Wayland desktop in front of the tests' stand-in backend,
// whose recorded calls show what the desktop was asked and which keys it was handed: the
// session is asked for once and its keys go out in order, a refused grant is not asked again,
// and a desktop that never answers holds nothing up beyond the time limit; the delivery's
// paste tells a refused grant from keys that did not go out for another reason. The grant is
// also asked for without waiting: the asker's event loop turns while the user answers, a
// second request waits for the same answer, and an asker gone before the answer hears nothing.
#include "platform/input/RemoteDesktopPortalPasteKeystrokeSynthesizer.h"

#include "delivery/SystemTranscriptionOutputHandler.h"
#include "platform/pasteboard/InMemoryPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/PortalStandIn.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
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

        // Lets the event loop turn until a timer of the test's fired ten times, so that whatever
    // another thread queued for it meanwhile has run.
    static bool aTimerFiredTenTimes()
    {
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        return test::waitUntil([&] { return ticks >= 10; }, 30s);
    }

    // Waits until the desktop has been asked to start a session (its dialog is up).
    bool desktopAskedToStart(int starts = 1)
    {
        return test::waitUntil(
            [&] { return standIn.requests(QStringLiteral("RemoteDesktop.Start")).size() == starts; },
            30s);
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

// What the delivery does on a desktop that asks its user: through the output handler the
// program builds over these keys, the grant is asked for without waiting, and the paste goes
// out once it came.
TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, TheDeliverysPasteAsksForTheGrantWithoutWaitingAndGoesOutOnceGiven)
{
    standIn.setStartAnswered(false);
    auto keys = makeKeys();
    InMemoryPasteboard pasteboard;
    SystemTranscriptionOutputHandler output(pasteboard, *keys);
    ASSERT_TRUE(output.copyToClipboard(QStringLiteral("dictated words")));
    ASSERT_TRUE(output.autoPasteNeedsGrant());
    QObject delivery;
    bool answered = false;
    output.requestAutoPasteGrant(&delivery, [&] { answered = true; });
    ASSERT_TRUE(desktopAskedToStart());
    ASSERT_TRUE(aTimerFiredTenTimes()) << "the delivery's event loop stood still";
    EXPECT_FALSE(answered);
    EXPECT_TRUE(keysHanded().isEmpty());

    EXPECT_EQ(standIn.answerStarts(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, 30s));
    EXPECT_FALSE(output.autoPasteNeedsGrant());
    EXPECT_TRUE(output.attemptAutoPaste());
    EXPECT_FALSE(output.wasAutoPasteRefused());
    EXPECT_EQ(keysHanded().size(), 4);
    EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, TheGrantIsAskedForWhileTheAskersEventLoopTurnsAndTheKeysGoOutOnceGiven)
{
    standIn.setStartAnswered(false);
    auto keys = makeKeys();
    ASSERT_TRUE(keys->needsGrant());
    QObject asker;
    int answers = 0;
    keys->requestGrant(&asker, [&] { ++answers; });
    ASSERT_TRUE(desktopAskedToStart()) << "the desktop was not asked";

    // The user takes their time over the dialog: the asker's timers fire meanwhile.
    ASSERT_TRUE(aTimerFiredTenTimes()) << "the asker's event loop stood still";
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(keys->needsGrant());
    // A second paste meanwhile waits for the same answer: the user sees one dialog.
    keys->requestGrant(&asker, [&] { ++answers; });

    EXPECT_EQ(standIn.answerStarts(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return answers == 2; }, 30s)) << answers << " answers";
    EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
    EXPECT_FALSE(keys->needsGrant());
    EXPECT_EQ(keys->grant(), Synthesizer::Grant::granted);
    EXPECT_TRUE(keys->postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_EQ(keysHanded(),
              (QStringList{key(KEY_LEFTCTRL, 1), key(KEY_V, 1), key(KEY_V, 0),
                           key(KEY_LEFTCTRL, 0)}));
    // Granted once, asked no more.
    QObject later;
    bool answeredAgain = false;
    keys->requestGrant(&later, [&] { answeredAgain = true; });
    EXPECT_TRUE(test::waitUntil([&] { return answeredAgain; }, 30s));
    EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, AnAnswerThatGrantsNothingIsToldOnceAndSendsNoKeys)
{
    struct Case {
        const char* name;
        uint response;
        bool answered;
        bool refused;
    };
    const Case cases[] = {
        {"the user refused", 1, true, true},
        {"the desktop failed the start", 2, true, true},
        {"the desktop never answered within the limit", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn.reset();
        standIn.setStartResponse(c.response);
        standIn.setStartAnswered(c.answered);
        Synthesizer::Timing timing;
        timing.grantLimit = 3s;
        auto keys = makeKeys(timing);
        QObject asker;
        int answers = 0;
        keys->requestGrant(&asker, [&] { ++answers; });
        ASSERT_TRUE(test::waitUntil([&] { return answers > 0; }, 60s));
        // Nothing else comes for the same request.
        ASSERT_TRUE(aTimerFiredTenTimes());
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(keys->wasRefused(), c.refused);
        // A refusal is final for the run; a desktop that said nothing is asked again.
        EXPECT_EQ(keys->needsGrant(), !c.refused);
        EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
        EXPECT_TRUE(keysHanded().isEmpty());
    }
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, AnAskerGoneBeforeTheAnswerHearsNothingAndTheGrantIsKept)
{
    standIn.setStartAnswered(false);
    auto keys = makeKeys();
    int answers = 0;
    {
        QObject asker;
        keys->requestGrant(&asker, [&] { ++answers; });
        ASSERT_TRUE(desktopAskedToStart());
    }
    EXPECT_EQ(standIn.answerStarts(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return !keys->needsGrant(); }, 30s));
    ASSERT_TRUE(aTimerFiredTenTimes());
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(keysHanded().isEmpty()) << "keys went out without a paste";
    // The next paste has the grant without asking.
    EXPECT_TRUE(keys->postPasteKeystroke(PasteShortcut::controlV));
    EXPECT_EQ(standIn.requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
    EXPECT_EQ(keysHanded().size(), 4);
}

TEST_F(RemoteDesktopPortalPasteKeystrokeSynthesizerTest, ThePasteKeysEndedWhileTheDesktopAsksSendNothingAndHoldNothingUp)
{
    standIn.setStartAnswered(false);
    auto keys = makeKeys();
    QObject asker;
    int answers = 0;
    keys->requestGrant(&asker, [&] { ++answers; });
    ASSERT_TRUE(desktopAskedToStart());
    // The program quits while the dialog is up: its keys end within one call's limit.
    QElapsedTimer clock;
    clock.start();
    keys.reset();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(standIn.answerStarts(), 1u);
    ASSERT_TRUE(aTimerFiredTenTimes());
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(keysHanded().isEmpty());
}

} // namespace
} // namespace rezuror::platform
