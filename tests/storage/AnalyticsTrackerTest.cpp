/*
 * Runs the analytics client and its tracker against a local HTTP server and judges them by the
 * batches that arrive there, by the queue length and by the consent value in an in-memory defaults
 * store. Events pass from the tracker into the client's queue and leave it as a POST to /batch/,
 * set off by a full batch, the interval, an explicit flush or a change of consent. The client has
 * to be set up before it takes events. Two further groups of tests need no server: one reads and
 * stores consent, the other looks up the project key in the environment.
 */
#include "platform/defaults/InMemoryUserDefaults.h"
#include "storage/AnalyticsConsentSettingsStoring.h"
#include "storage/PostHogAnalyticsTracker.h"
#include "storage/PostHogEnvironment.h"
#include "support/LocalHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

using namespace rezuror;
using namespace std::chrono_literals;
using rezuror::test::HttpRequest;
using rezuror::test::HttpResponse;
using rezuror::test::LocalHttpServer;

namespace {

// The same value goes into the client's configuration and into the check on each received body, so
// a batch sent under another key fails wherever the events are read back.
const QString projectKey = QStringLiteral("phc_TestProjectKey0123456789abcdefghijklmnopqrstu");

// Members are destroyed in reverse order, so the tracker and the client go before the defaults
// they use and before the server. Keep the server declared first when adding members.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fetch_sub returns the value before the subtraction. With failuresLeft_ at 1, the first
        // request sees 1 and gets a 503, the second sees 0 and gets the JSON answer. Later
        // requests push the counter below zero, which still counts as success.
        server_.route("POST", QStringLiteral("/batch/"), [this](const HttpRequest&) {
            return failuresLeft_.fetch_sub(1) > 0 ? HttpResponse::withStatus(503)
                                                  : HttpResponse::json(R"({"status":1})");
        });
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // listening server.
        ASSERT_TRUE(server_.listen()) << server_.errorString().toStdString();
    }

    QString host() const { return server_.url(QStringLiteral("/")).toString(); }

    // Every event the service received, in arrival order.
    std::vector<QJsonObject> receivedEvents() const
    {
        // Reads back every recorded request, including those answered with 503, so the events of a
        // refused batch that is sent again show up twice. A body that is not a JSON object parses
        // to an empty one and fails the key check.
        std::vector<QJsonObject> events;
        for (const HttpRequest& request : server_.requests()) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            EXPECT_EQ(body.value(QStringLiteral("api_key")).toString(), projectKey);
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
            for (const QJsonValue& event : body.value(QStringLiteral("batch")).toArray()) {
                events.push_back(event.toObject());
            }
        }
        return events;
    }
    QStringList receivedNames() const
    {
        QStringList names;
        for (const QJsonObject& event : receivedEvents()) {
            names.append(event.value(QStringLiteral("event")).toString());
        }
        return names;
    }

    LocalHttpServer server_;
    std::atomic<int> failuresLeft_{0};
    platform::InMemoryUserDefaults defaults_;
    AnalyticsClient client_{defaults_};
    // Only passes events on. Its own setup is not called here; tests that use it first call
    // client_.setup with a configuration that carries host(), which has an address to give only
    // once SetUp has run.
    PostHogAnalyticsTracker tracker_{client_, projectKey, QString()};
};

TEST_F(AnalyticsTest, nothingLeavesBeforeConsentAndTheOptInEventLeavesAfterIt)
{
    PostHogAnalyticsTracker tracker(client_, projectKey, host());
    UserDefaultsAnalyticsConsentSettingsStore consent(defaults_);
    // The store holds no value yet, so this sets the tracker up with consent off.
    tracker.setup(consent.loadAnalyticsEnabled()); // first launch: nothing stored
    tracker.capture(QStringLiteral("dictation_completed"),
                    QVariantMap{{QStringLiteral("latency_ms"), 812}});
    // The event is dropped, not held back for later: the queue stays empty, and after the opt-in
    // below only analytics_opted_in arrives.
    EXPECT_EQ(client_.queuedEventCount(), 0);
    // With nothing queued the flush succeeds at once and makes no request.
    EXPECT_TRUE(client_.flushAndWait(5s));
    EXPECT_EQ(server_.requestCount(), 0);

    // Holds the currently published consent, which the call compares with the new value and
    // updates. It starts as false so that the first call is a real change.
    bool published = false;
    EXPECT_TRUE(changeAnalyticsConsent(true, published, tracker, consent));
    EXPECT_TRUE(client_.flushAndWait(5s));
    EXPECT_EQ(receivedNames(), QStringList{QStringLiteral("analytics_opted_in")});
    EXPECT_EQ(defaults_.boolValue(UserDefaultsAnalyticsConsentSettingsStore::consentKey), true);

    // The same value again sends and stores nothing.
    defaults_.removeObject(UserDefaultsAnalyticsConsentSettingsStore::consentKey);
    // The stored value was removed just before, so a write by this second call would make the key
    // reappear.
    EXPECT_FALSE(changeAnalyticsConsent(true, published, tracker, consent));
    EXPECT_FALSE(defaults_.contains(UserDefaultsAnalyticsConsentSettingsStore::consentKey));
    EXPECT_EQ(client_.queuedEventCount(), 0);
}

TEST_F(AnalyticsTest, optingOutSendsItsEventAndThenStops)
{
    PostHogAnalyticsTracker tracker(client_, projectKey, host());
    tracker.setup(true);
    UserDefaultsAnalyticsConsentSettingsStore consent(defaults_);
    // Starts as true to match the setup above; otherwise switching to false would count as no
    // change and send nothing.
    bool published = true;
    EXPECT_TRUE(changeAnalyticsConsent(false, published, tracker, consent));
    tracker.capture(QStringLiteral("processing_mode_changed"));
    // No flush has been asked for yet and only two events exist, so this request has to come from
    // the opt-out itself.
    ASSERT_TRUE(server_.waitForRequests(1));
    EXPECT_TRUE(client_.flushAndWait(5s));
    // The first name comes from the lifecycle capture during setup, the second from the consent
    // change. processing_mode_changed is missing because it was captured after the opt-out.
    EXPECT_EQ(receivedNames(), (QStringList{QStringLiteral("Application Opened"),
                                            QStringLiteral("analytics_opted_out")}));
    EXPECT_EQ(defaults_.boolValue(UserDefaultsAnalyticsConsentSettingsStore::consentKey), false);
}

TEST_F(AnalyticsTest, eventsCarryOutcomesButNeverText)
{
    AnalyticsClientConfiguration configuration =
        PostHogAnalyticsTracker::configuration(projectKey, host(), true);
    // Without this, setup would queue Application Opened as well, and the event under test would
    // no longer be at index 0.
    configuration.captureApplicationLifecycleEvents = false;
    client_.setup(configuration);
    // Mixes properties that must arrive (two numbers and a short mode string) with two that carry
    // dictated text and one nested map, which must not.
    tracker_.capture(
        QStringLiteral("dictation_completed"),
        QVariantMap{{QStringLiteral("latency_ms"), 812},
                    {QStringLiteral("mode"), QStringLiteral("offline")},
                    {QStringLiteral("transcript"), QStringLiteral("my bank password is hunter2")},
                    {QStringLiteral("cleanedText"), QStringLiteral("hunter2")},
                    {QStringLiteral("text_length"), 26},
                    {QStringLiteral("nested"), QVariantMap{{QStringLiteral("a"), 1}}}});
    ASSERT_TRUE(client_.flushAndWait(5s));
    ASSERT_EQ(server_.requestCount(), 1);
    // Searches the raw body instead of single properties, so the text is found wherever in the
    // request it might turn up.
    EXPECT_FALSE(server_.requests()[0].body.contains("hunter2"));
    const QJsonObject properties =
        receivedEvents().at(0).value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(properties.value(QStringLiteral("latency_ms")).toInt(), 812);
    EXPECT_EQ(properties.value(QStringLiteral("mode")).toString(), QStringLiteral("offline"));
    EXPECT_EQ(properties.value(QStringLiteral("text_length")).toInt(), 26);
    EXPECT_FALSE(properties.contains(QStringLiteral("nested")));
    // No user has been identified, so the event must not ask for a person profile. toBool gives
    // false for an absent value too, so leaving the property out also passes.
    EXPECT_FALSE(properties.value(QStringLiteral("$process_person_profile")).toBool());
}

TEST_F(AnalyticsTest, identifyTiesLaterEventsToTheUserUntilReset)
{
    AnalyticsClientConfiguration configuration =
        PostHogAnalyticsTracker::configuration(projectKey, host(), true);
    configuration.captureApplicationLifecycleEvents = false;
    client_.setup(configuration);
    tracker_.capture(QStringLiteral("app_started"));
    // Queues an event of its own, $identify, which is why four captures and one identify make five
    // events.
    tracker_.identify(QStringLiteral("user-42"),
                      QVariantMap{{QStringLiteral("plan"), QStringLiteral("pro")}});
    tracker_.capture(QStringLiteral("sign_in_completed"),
                     QVariantMap{{QStringLiteral("provider"), QStringLiteral("google")}});
    tracker_.capture(QStringLiteral("sign_out_completed"));
    // Changes the identity for later events only. The four already queued keep the id they were
    // captured with and are still sent.
    tracker_.reset();
    tracker_.capture(QStringLiteral("after_reset"));
    ASSERT_TRUE(client_.flushAndWait(5s));

    const std::vector<QJsonObject> events = receivedEvents();
    // Fatal on purpose, since the checks below index up to events[4].
    ASSERT_EQ(events.size(), 5u);
    const QString anonymous = events[0].value(QStringLiteral("distinct_id")).toString();
    EXPECT_FALSE(anonymous.isEmpty());
    EXPECT_EQ(events[1].value(QStringLiteral("event")).toString(), QStringLiteral("$identify"));
    const QJsonObject identify = events[1].value(QStringLiteral("properties")).toObject();
    // Links the two identities: the id used before sign-in travels with the event that introduces
    // user-42.
    EXPECT_EQ(identify.value(QStringLiteral("$anon_distinct_id")).toString(), anonymous);
    EXPECT_EQ(
        identify.value(QStringLiteral("$set")).toObject().value(QStringLiteral("plan")).toString(),
        QStringLiteral("pro"));
    // Covers $identify itself and both events captured before the reset.
    for (int index : {1, 2, 3}) {
        EXPECT_EQ(events[index].value(QStringLiteral("distinct_id")).toString(),
                  QStringLiteral("user-42"));
    }
    EXPECT_TRUE(events[2]
                    .value(QStringLiteral("properties"))
                    .toObject()
                    .value(QStringLiteral("$process_person_profile"))
                    .toBool());
    // The reset must produce a fresh anonymous id. Going back to the first one would tie the next
    // user's events to the previous user.
    const QString afterReset = events[4].value(QStringLiteral("distinct_id")).toString();
    EXPECT_NE(afterReset, anonymous);
    EXPECT_NE(afterReset, QStringLiteral("user-42"));
}

TEST_F(AnalyticsTest, twentyQueuedEventsLeaveInOneBatch)
{
    AnalyticsClientConfiguration configuration =
        PostHogAnalyticsTracker::configuration(projectKey, host(), true);
    configuration.captureApplicationLifecycleEvents = false;
    client_.setup(configuration);
    // Nineteen events are one short of a batch, so they must all still be queued with nothing
    // sent. The batch size is not set here, so the test also pins the default from
    // configuration().
    for (int index = 0; index < 19; ++index) {
        tracker_.capture(QStringLiteral("event_%1").arg(index));
    }
    EXPECT_EQ(client_.queuedEventCount(), 19);
    EXPECT_EQ(server_.requestCount(), 0);
    tracker_.capture(QStringLiteral("event_19"));
    ASSERT_TRUE(server_.waitForRequests(1));
    // Waits for the batch already on its way and shows that nothing was left over: the request
    // count stays at 1.
    EXPECT_TRUE(client_.flushAndWait(5s));
    EXPECT_EQ(server_.requestCount(), 1);
    EXPECT_EQ(receivedEvents().size(), 20u);
}

TEST_F(AnalyticsTest, theIntervalSendsAPartialBatch)
{
    AnalyticsClientConfiguration configuration =
        PostHogAnalyticsTracker::configuration(projectKey, host(), true);
    // A single event is far below a full batch and the test never flushes, so only this timer can
    // send it.
    configuration.flushInterval = 20ms;
    client_.setup(configuration);
    ASSERT_TRUE(server_.waitForRequests(1));
    EXPECT_EQ(receivedNames(), QStringList{QStringLiteral("Application Opened")});
}

// The program quits right after the user's last dictation: an opted-in user's last events
// leave before it does, within a bound that a slow service cannot stretch; an opted-out
// user's quit waits for nothing.
TEST_F(AnalyticsTest, theQuitWaitsABoundedMomentForAnOptedInUsersLastEvents)
{
    // Read by the handler at each request, so storing a new delay affects the answers to requests
    // that come after it.
    std::atomic<int> answerDelayMs{300};
    server_.route("POST", QStringLiteral("/batch/"), [&](const HttpRequest&) {
        HttpResponse response = HttpResponse::json(R"({"status":1})");
        response.delayBeforeResponse = std::chrono::milliseconds(answerDelayMs.load());
        return response;
    });
    AnalyticsClientConfiguration configuration = PostHogAnalyticsTracker::configuration(projectKey, host(), true);
    configuration.captureApplicationLifecycleEvents = false;
    client_.setup(configuration);
    client_.optIn();
    tracker_.capture(QStringLiteral("dictation_completed"));
    // The answer takes 300 ms, well inside the 5 s bound, so the call has to wait until the event
    // is taken and the queue is empty.
    client_.flushBeforeQuit(5s);
    EXPECT_EQ(receivedNames(), QStringList{QStringLiteral("dictation_completed")}) << "the last event was lost";
    EXPECT_EQ(client_.queuedEventCount(), 0);

    // A service that does not answer in time costs the quit no more than the bound.
    answerDelayMs = 10'000;
    tracker_.capture(QStringLiteral("second"));
    auto started = std::chrono::steady_clock::now();
    client_.flushBeforeQuit(500ms);
    // The bound is 500 ms and the answer takes 10 s. The limit of 3 s leaves room for a slow
    // machine and still fails if the quit waits for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    // Opted out, the quit does not wait at all.
    client_.optOut();
    started = std::chrono::steady_clock::now();
    // Passes a generous bound, so that waiting it out would break the 1 s limit below.
    client_.flushBeforeQuit(5s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(AnalyticsTest, batchesTheServiceDidNotTakeAreSentAgain)
{
    failuresLeft_ = 1;
    AnalyticsClientConfiguration configuration =
        PostHogAnalyticsTracker::configuration(projectKey, host(), true);
    configuration.captureApplicationLifecycleEvents = false;
    client_.setup(configuration);
    tracker_.capture(QStringLiteral("first"));
    // The 503 makes the flush report failure, and the event goes back to the queue instead of
    // being lost.
    EXPECT_FALSE(client_.flushAndWait(5s));
    EXPECT_EQ(client_.queuedEventCount(), 1);
    tracker_.capture(QStringLiteral("second"));
    EXPECT_TRUE(client_.flushAndWait(5s));
    // One refused request and one accepted. The second carries both events, with the older one
    // still in front.
    ASSERT_EQ(server_.requestCount(), 2);
    const QJsonArray retried = QJsonDocument::fromJson(server_.requests()[1].body)
                                   .object()
                                   .value(QStringLiteral("batch"))
                                   .toArray();
    ASSERT_EQ(retried.size(), 2);
    EXPECT_EQ(retried[0].toObject().value(QStringLiteral("event")).toString(),
              QStringLiteral("first"));
}

TEST_F(AnalyticsTest, theQueueKeepsTheNewestThousandEvents)
{
    AnalyticsClientConfiguration configuration =
        PostHogAnalyticsTracker::configuration(projectKey, host(), true);
    configuration.captureApplicationLifecycleEvents = false;
    // Above the 1005 events captured, so no batch leaves early and shrinks the queue before the
    // cap is reached.
    configuration.flushAt = 5000; // only the cap decides here
    client_.setup(configuration);
    for (int index = 0; index < 1005; ++index) {
        tracker_.capture(QStringLiteral("event_%1").arg(index));
    }
    EXPECT_EQ(client_.queuedEventCount(), 1000);
    EXPECT_TRUE(client_.flushAndWait(10s));
    const QStringList names = receivedNames();
    ASSERT_EQ(names.size(), 1000);
    // Five events too many push out the five oldest, event_0 to event_4, so event_5 is now the
    // first.
    EXPECT_EQ(names.front(), QStringLiteral("event_5"));
    EXPECT_EQ(names.back(), QStringLiteral("event_1004"));
}

TEST(AnalyticsConsentTest, onlyABooleanTrueCountsAsConsent)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsAnalyticsConsentSettingsStore store(defaults);
    EXPECT_FALSE(store.loadAnalyticsEnabled());
    defaults.setString(UserDefaultsAnalyticsConsentSettingsStore::consentKey,
                       QStringLiteral("true"));
    // The text "true" is not converted: a value of another type counts as no consent.
    EXPECT_FALSE(store.loadAnalyticsEnabled());
    store.saveAnalyticsEnabled(true);
    EXPECT_TRUE(store.loadAnalyticsEnabled());

    // Without a project key the no-op tracker still lets the consent be stored.
    NoOpAnalyticsTracker tracker;
    // Starts opposite to the new value, so that the call is a change and stores false.
    bool published = true;
    EXPECT_TRUE(changeAnalyticsConsent(false, published, tracker, store));
    EXPECT_FALSE(published);
    EXPECT_EQ(defaults.boolValue(UserDefaultsAnalyticsConsentSettingsStore::consentKey), false);
}

TEST(AnalyticsClientWithoutSetupTest, quitFlushDoesNothing)
{
    platform::InMemoryUserDefaults defaults;
    AnalyticsClient client(defaults);
    // Setup was never called, so the event is dropped instead of queued, and the flush below
    // succeeds with nothing to send.
    client.capture(QStringLiteral("ignored"), std::nullopt);
    EXPECT_EQ(client.queuedEventCount(), 0);
    EXPECT_TRUE(client.flushAndWait(1s));
}

} // namespace

namespace {

TEST(PostHogEnvironmentTest, environmentKeyStandsInForAMissingBuildKey)
{
    // The environment matters only when the build has no key of its own. With one, the
    // expectations below would not hold.
    if (!QString::fromUtf8(REZUROR_TEST_BUILD_ANALYTICS_PROJECT_KEY).isEmpty()) {
        GTEST_SKIP() << "this build carries its own analytics key";
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore at the end relies on that difference.
    const QByteArray saved = qgetenv("POSTHOG_API_KEY");
    qunsetenv("POSTHOG_API_KEY");
    EXPECT_EQ(PostHogEnvironment::apiKey(), QString());
    EXPECT_FALSE(PostHogEnvironment::isConfigured());
    // The blanks and the line break around the key must be trimmed off.
    qputenv("POSTHOG_API_KEY", " phc_FromTheEnvironment \n");
    EXPECT_EQ(PostHogEnvironment::apiKey(), QStringLiteral("phc_FromTheEnvironment"));
    // A key alone is not enough, a host is needed too. Whether there is one depends on the build
    // and the environment, so the two are compared instead of expecting true.
    EXPECT_EQ(PostHogEnvironment::isConfigured(), !PostHogEnvironment::host().isEmpty());
    if (saved.isNull()) {
        qunsetenv("POSTHOG_API_KEY");
    } else {
        qputenv("POSTHOG_API_KEY", saved);
    }
}

} // namespace
