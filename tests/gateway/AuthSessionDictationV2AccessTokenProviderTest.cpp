// The gateway's bearer token comes from the sign-in manager on the GUI thread; the gateway
// thread that asks waits for it, never forever.
#include "gateway/AuthSessionDictationV2AccessTokenProvider.h"

#include "account/AuthSessionManaging.h"
#include "account/DevelopmentBypassAuthSessionManager.h"
#include "support/EventLoopWait.h"

#include <QObject>

#include <gtest/gtest.h>

#include <future>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

std::future<std::optional<QString>> askFromAnotherThread(DictationV2AccessTokenProviding& provider)
{
    return std::async(std::launch::async, [&provider] { return provider.currentAccessToken(); });
}

std::optional<QString> answerWhileTheEventLoopRuns(std::future<std::optional<QString>>& asked)
{
    EXPECT_TRUE(test::waitUntil(
        [&] { return asked.wait_for(0s) == std::future_status::ready; }, 20s));
    return asked.get();
}

TEST(AuthSessionDictationV2AccessTokenProviderTest, GivesTheManagersTokenUnchangedOrNoneSignedOut)
{
    QObject gui;
    DevelopmentBypassAuthSessionManager signedIn(DevelopmentBypassAuthSessionManager::developmentUser(),
                                                 QStringLiteral(" tok-with-spaces "));
    AuthSessionDictationV2AccessTokenProvider provider(signedIn, &gui);
    auto asked = askFromAnotherThread(provider);
    EXPECT_EQ(answerWhileTheEventLoopRuns(asked), QStringLiteral(" tok-with-spaces "));

    NoOpAuthSessionManager signedOut;
    AuthSessionDictationV2AccessTokenProvider none(signedOut, &gui);
    auto unanswered = askFromAnotherThread(none);
    EXPECT_EQ(answerWhileTheEventLoopRuns(unanswered), std::nullopt);
    // The GUI thread itself never waits for its own answer.
    EXPECT_EQ(provider.currentAccessToken(), std::nullopt);
}

TEST(AuthSessionDictationV2AccessTokenProviderTest, AWaitEndsWhenTheProgramStopsWaiting)
{
    QObject gui;
    DevelopmentBypassAuthSessionManager signedIn(DevelopmentBypassAuthSessionManager::developmentUser(),
                                                 QStringLiteral("tok"));
    AuthSessionDictationV2AccessTokenProvider provider(signedIn, &gui, 60s);
    // This thread runs no events now, as when it is busy ending the program: the answer
    // cannot come, and without the stop the ask would wait its whole minute.
    auto asked = askFromAnotherThread(provider);
    provider.stopWaiting();
    ASSERT_EQ(asked.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(asked.get(), std::nullopt);
    auto later = askFromAnotherThread(provider);
    ASSERT_EQ(later.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(later.get(), std::nullopt) << "no token once stopped";
}

} // namespace
} // namespace rezuror
