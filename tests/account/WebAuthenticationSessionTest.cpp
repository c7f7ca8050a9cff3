/*
 * Checks how a browser sign-in hands its callback URL back to the program. The table-driven part
 * asks the static matcher which URLs count as the callback; the other tests drive whole sessions,
 * with a lambda in place of the browser opener whose return value says whether the page opened. A
 * callback URL, a failed open, a timeout and a newer start each end a session by handing a Result
 * to the handler given to start.
 */
#include "platform/websession/WebAuthenticationSession.h"

#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using platform::WebAuthenticationSession;
using Result = std::expected<QUrl, platform::WebAuthenticationSessionError>;

const QUrl callback(QStringLiteral("rezuror://auth/callback"));

// The name becomes the suffix of the generated test's name, so it must be unique in the table and
// hold only letters, digits and underscores.
struct CallbackCase {
    const char* name;
    const char* url;
    bool accepted;
};

class CallbackMatchTest : public testing::TestWithParam<CallbackCase> {};

TEST_P(CallbackMatchTest, TakesOnlyTheExactCallbackWithACode)
{
    EXPECT_EQ(WebAuthenticationSession::matchesCallback(QUrl(QString::fromLatin1(GetParam().url)),
                                                        callback),
              GetParam().accepted);
}

// Scheme and host ignore case but the path does not: "Auth" as host passes while "Callback" as
// path fails. A provider error is accepted like a code, so that a denied sign-in also ends the
// wait, while an empty code counts as none. A user, a port or a fragment spoils a URL even when it
// carries a code.
INSTANTIATE_TEST_SUITE_P(
    Urls, CallbackMatchTest,
    testing::Values(CallbackCase{"code", "rezuror://auth/callback?code=abc", true},
                    CallbackCase{"caseOfSchemeAndHost", "REZUROR://Auth/callback?code=abc", true},
                    CallbackCase{"providerError", "rezuror://auth/callback?error=access_denied",
                                 true},
                    CallbackCase{"noCode", "rezuror://auth/callback", false},
                    CallbackCase{"emptyCode", "rezuror://auth/callback?code=", false},
                    CallbackCase{"trailingSlash", "rezuror://auth/callback/?code=abc", false},
                    CallbackCase{"longerPath", "rezuror://auth/callbackx?code=abc", false},
                    CallbackCase{"pathCase", "rezuror://auth/Callback?code=abc", false},
                    CallbackCase{"user", "rezuror://evil@auth/callback?code=abc", false},
                    CallbackCase{"port", "rezuror://auth:99/callback?code=abc", false},
                    CallbackCase{"fragmentTokens",
                                 "rezuror://auth/callback#access_token=x&refresh_token=y", false},
                    CallbackCase{"codeAndFragment", "rezuror://auth/callback?code=abc#x", false},
                    CallbackCase{"otherScheme", "https://auth/callback?code=abc", false},
                    CallbackCase{"otherHost", "rezuror://other/callback?code=abc", false},
                    CallbackCase{"other", "rezuror://other", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebAuthenticationSessionTest, CompletesOnlyTheWaitingSignInOnce)
{
    std::vector<QUrl> opened;
    WebAuthenticationSession session([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const QUrl code(QStringLiteral("rezuror://auth/callback?code=abc"));
    EXPECT_FALSE(session.handleOpenedURL(code)) << "nothing waits yet";

    std::vector<Result> results;
    session.start(QUrl(QStringLiteral("https://project.example/auth/v1/authorize")), callback,
                  [&](const Result& result) { results.push_back(result); });
    // The opener has already run when start returns; no event loop turns in between.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(session.isPending());
    // A URL that is not the callback is refused without ending the wait, so the real one can still
    // arrive.
    EXPECT_FALSE(session.handleOpenedURL(QUrl(QStringLiteral("rezuror://other"))));
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(session.handleOpenedURL(code));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value(), code);
    EXPECT_FALSE(session.handleOpenedURL(code)) << "a replayed callback is refused";
    EXPECT_EQ(results.size(), 1u);
}

TEST(WebAuthenticationSessionTest, FailsWhenTheBrowserCannotOpenOrNothingComesBack)
{
    WebAuthenticationSession refused([](const QUrl&) { return false; });
    std::optional<Result> result;
    refused.start(QUrl(QStringLiteral("https://x.example")), callback,
                  [&](const Result& r) { result = r; });
    // A failed open is reported from within start, so there is nothing to wait for here.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error().kind,
              platform::WebAuthenticationSessionError::Kind::browserUnavailable);
    EXPECT_FALSE(refused.isPending());

    WebAuthenticationSession slow([](const QUrl&) { return true; }, std::chrono::milliseconds(50));
    // Cleared so that the wait below cannot be satisfied by the refused session's result.
    result.reset();
    slow.start(QUrl(QStringLiteral("https://x.example")), callback,
               [&](const Result& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error().kind, platform::WebAuthenticationSessionError::Kind::timedOut);
    // The timeout has ended the session, so even a well-formed callback comes too late.
    EXPECT_FALSE(slow.handleOpenedURL(QUrl(QStringLiteral("rezuror://auth/callback?code=late"))));

    // A second sign-in replaces the first, which ends as superseded.
    std::vector<Result> results;
    WebAuthenticationSession twice([](const QUrl&) { return true; });
    twice.start(QUrl(QStringLiteral("https://x.example/1")), callback,
                [&](const Result& r) { results.push_back(r); });
    twice.start(QUrl(QStringLiteral("https://x.example/2")), callback,
                [&](const Result& r) { results.push_back(r); });
    // Both handlers append to the same list: one superseded entry together with a pending session
    // means the first sign-in ended and the second still waits.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error().kind, platform::WebAuthenticationSessionError::Kind::superseded);
    EXPECT_TRUE(twice.isPending());
}

} // namespace
} // namespace rezuror
