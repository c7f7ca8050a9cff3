// The Updates settings pane over the real feed checker: the rows say what the checker knows,
// "Check now" runs a check against a feed served on 127.0.0.1 and the rows follow its
// result, and an install folder the user cannot write shows the permission rows.
#include "ui/settings/UpdatesSettingsPane.h"

#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace rezuror {
namespace {

using platform::SoftwareUpdateLastResult;
using platform::SoftwareUpdateStatus;
using Row = UpdatesSettingsPane::StatusRow;

// Checks the pane on two levels. The first tests hand a filled-in SoftwareUpdateStatus to the
// static statusRows and read the resulting rows by position, with no widget or network involved.
// The later ones serve a feed from a local https server, build a FeedSoftwareUpdateChecker over
// it, put the pane on top of that checker and read its labels and button back. The server has to
// listen before a checker's configuration takes the feed address from it, and the checker has to
// exist before the pane.
SoftwareUpdateStatus baseStatus()
{
    SoftwareUpdateStatus status;
    status.appVersion = QStringLiteral("1.2.0");
    status.feedURL = QUrl(QStringLiteral("https://updates.example/appcast.xml"));
    return status;
}

struct AutomaticChecksCase {
    const char* name;
    bool automatic;
    // Without a value an enabled row reads plain "On", with nothing said about how often.
    std::optional<double> interval;
    QString shown;
};

class AutomaticChecksRowTest : public testing::TestWithParam<AutomaticChecksCase> {};

TEST_P(AutomaticChecksRowTest, OffOnOrTheIntervalInItsLargestExactUnit)
{
    SoftwareUpdateStatus status = baseStatus();
    status.automaticallyChecksForUpdates = GetParam().automatic;
    status.updateCheckInterval = GetParam().interval;
    // Rows are read by position, and index 1 holds the automatic-check setting; a change in the
    // order of statusRows breaks this line.
    EXPECT_EQ(UpdatesSettingsPane::statusRows(status)[1].value, GetParam().shown);
}

// Intervals are in seconds and shown in the largest unit that divides them without a remainder:
// 14400 / 3600 gives 4 hours and 172800 / 86400 gives 2 days, but 3660 is no whole number of hours
// and stays 61 minutes, and 61 is no whole minute. A count of one takes the singular, "1 day". The
// Off case carries an interval as well, to show that the switch decides before the interval does.
INSTANTIATE_TEST_SUITE_P(
    Intervals, AutomaticChecksRowTest,
    testing::Values(
        AutomaticChecksCase{"Off", false, 14400, QStringLiteral("Off")},
        AutomaticChecksCase{"OnWithoutInterval", true, std::nullopt, QStringLiteral("On")},
        AutomaticChecksCase{"FourHours", true, 14400, QStringLiteral("On — every 4 hours")},
        AutomaticChecksCase{"OneDay", true, 86400, QStringLiteral("On — every 1 day")},
        AutomaticChecksCase{"TwoDays", true, 172800, QStringLiteral("On — every 2 days")},
        AutomaticChecksCase{"SixtyOneMinutes", true, 3660, QStringLiteral("On — every 61 minutes")},
        AutomaticChecksCase{"SixtyOneSeconds", true, 61, QStringLiteral("On — every 61 seconds")}),
    [](const testing::TestParamInfo<AutomaticChecksCase>& info) {
        return std::string(info.param.name);
    });

TEST(UpdatesStatusRowsTest, TheFeedAndPermissionRowsSayWhereTheyComeFrom)
{
    SoftwareUpdateStatus status = baseStatus();
    std::vector<Row> rows = UpdatesSettingsPane::statusRows(status);
    // An assertion and not an expectation, because the lines below index as far as rows[4].
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (Row{QStringLiteral("Feed URL"),
                            QStringLiteral("https://updates.example/appcast.xml"),
                            QStringLiteral("Stable Updater appcast.")}));
    EXPECT_EQ(rows[2], (Row{QStringLiteral("Last checked"), QStringLiteral("Not yet"),
                            QStringLiteral("No update check has run in this app session.")}));
    // baseStatus sets just the version and the feed, so these values are what an otherwise
    // untouched status must read as.
    EXPECT_EQ(rows[3].value, QStringLiteral("Never checked"));
    EXPECT_EQ(rows[4].value, QStringLiteral("Ready"));

    // The custom flag and the missing URL act on different parts of the feed row: the value
    // becomes "Unavailable", while the detail still says where the feed was set.
    status.isCustomFeed = true;
    status.feedURL.reset();
    status.isAppManagementPermissionGranted = false;
    status.lastResult = SoftwareUpdateLastResult::failed(QStringLiteral("The feed was empty."));
    rows = UpdatesSettingsPane::statusRows(status);
    EXPECT_EQ(rows[0], (Row{QStringLiteral("Feed URL"), QStringLiteral("Unavailable"),
                            QStringLiteral("Custom feed from REZUROR_UPDATE_FEED_URL.")}));
    // The failure's own message goes into the detail of the "Last checked" row; the row after it
    // just says that the check failed.
    EXPECT_EQ(rows[2].detail, QStringLiteral("The feed was empty."));
    EXPECT_EQ(rows[3].value, QStringLiteral("Check failed"));
    EXPECT_EQ(rows[4].value, QStringLiteral("Permission needed"));
}

class UpdatesSettingsPaneTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server or a folder.
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        ASSERT_TRUE(installDirectory.isValid());
        // A feed whose only release is older than the running version.
        const QByteArray signature = QByteArray(64, '\0').toBase64();
        // The signature is captured by value, because the handler answers requests after SetUp has
        // returned and its locals are gone.
        server.route("GET", QStringLiteral("/appcast.xml"), [signature](const test::HttpRequest&) {
            return test::HttpResponse::withBody(
                "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>rezuror</title>"
                "<item><title>Old</title><version>0.0.1</version><enclosure "
                "url=\"https://127.0.0.1/old.tar\" signature=\"" +
                    signature + "\"/></item></channel></rss>",
                "application/rss+xml");
        });
    }

    // Builds the checker and shows the pane over it but leaves the checker unstarted, so a test
    // can look at the rows before start() and after it. Without a folder the temporary directory
    // is used, which this process can write into.
    void makePane(bool customFeed, std::optional<QString> folder = std::nullopt)
    {
        platform::FeedSoftwareUpdateChecker::Configuration configuration;
        configuration.appVersion = QStringLiteral("1.2.0");
        configuration.feedURLString = server.url(QStringLiteral("/appcast.xml")).toString();
        configuration.isCustomFeed = customFeed;
        configuration.installDirectory = folder.value_or(installDirectory.path());
        // The feed comes over https from the local server, so the TLS settings for reaching it are
        // taken from that server too.
        configuration.sslConfiguration = server.clientSslConfiguration();
        checker = std::make_unique<platform::FeedSoftwareUpdateChecker>(configuration, network);
        pane = std::make_unique<UpdatesSettingsPane>(*checker);
        pane->show();
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisibleTo(pane.get()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    // Finds the button by its text even while it is hidden, and gives null if there is none.
    // Callers therefore check for null first and ask about visibility or the enabled state
    // separately.
    QAbstractButton* checkNow() const
    {
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Check now"))
                return button;
        return nullptr;
    }

    test::LocalHttpServer server{test::LocalHttpServer::Scheme::https};
    QTemporaryDir installDirectory;
    QNetworkAccessManager network;
    // Members are destroyed in reverse order of declaration, so the pane goes first, then the
    // checker it was built over, then the network manager the checker was given.
    std::unique_ptr<platform::FeedSoftwareUpdateChecker> checker;
    std::unique_ptr<UpdatesSettingsPane> pane;
};

TEST_F(UpdatesSettingsPaneTest, CheckNowAsksTheFeedAndTheRowsFollowTheResult)
{
    makePane(true);
    QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("rezuror 1.2.0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Custom feed")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Never checked")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Off")));
    // The install folder is the user's: no permission note.
    EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("install folder is writable.")));

    // The automatic row read "Off" until now. Starting the checker must change it to the interval
    // in the pane that is already open.
    checker->start();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("On — every 4 hours")));
    ASSERT_NE(checkNow(), nullptr);
    ASSERT_TRUE(checkNow()->isEnabled());
    checkNow()->click();
    // While the check runs no second one can start.
    EXPECT_FALSE(checkNow()->isEnabled());
    // The feed's one release, 0.0.1, is older than 1.2.0, so the check ends in "Up to date" and
    // not in an offer. The answer comes through the event loop, hence the wait.
    EXPECT_TRUE(test::waitUntil([&] { return shownTexts().contains(QStringLiteral("Up to date")); },
                                std::chrono::seconds(20)))
        << shownTexts().join('\n').toStdString();
    EXPECT_TRUE(checkNow()->isEnabled());
    // One request in all means that the click was the sole cause of a check: neither start() nor
    // showing the pane asked the feed.
    EXPECT_EQ(server.requests("GET").size(), 1u);
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Not yet")));
    EXPECT_TRUE(shownTexts().contains(UpdatesSettingsPane::lastCheckedText(checker->status())));
}

TEST_F(UpdatesSettingsPaneTest, AnInstallFolderThatCannotTakeAnUpdateShowsThePermissionRows)
{
    // Where the program runs from is no folder this process can write into (a file stands
    // there; permission bits alone would not stop a root test run).
    const QString blocked = installDirectory.filePath(QStringLiteral("rezuror"));
    QFile file(blocked);
    // Opening for writing creates the empty file whose path is then passed as the install folder.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    makePane(false, blocked);
    const QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Stable updates")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Permission needed")));
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Check Now can find updates, but Updater cannot install them until the install folder "
        "is writable.")))
        << texts.join('\n').toStdString();
}

// A copy that can never check (a build with no update feed, or one not run from an installed
// copy) says why where "Check now" would be, and offers no button that could do nothing.
struct UnavailableCase {
    const char* name;
    bool hasFeed;
    bool installed;
    const char* feedKind;
    const char* reason;
};

// The parameter is mixed in through WithParamInterface, because the base fixture already derives
// from testing::Test and TestWithParam would bring in a second one.
class UpdatesUnavailableTest : public UpdatesSettingsPaneTest,
                               public testing::WithParamInterface<UnavailableCase> {};

TEST_P(UpdatesUnavailableTest, SaysWhyAndOffersNoCheck)
{
    // makePane is not used here, since it fills in both the feed and the install folder, and each
    // case needs one of them left unset.
    const UnavailableCase& c = GetParam();
    platform::FeedSoftwareUpdateChecker::Configuration configuration;
    configuration.appVersion = QStringLiteral("1.2.0");
    if (c.hasFeed)
        configuration.feedURLString = server.url(QStringLiteral("/appcast.xml")).toString();
    if (c.installed)
        configuration.installDirectory = installDirectory.path();
    configuration.sslConfiguration = server.clientSslConfiguration();
    checker = std::make_unique<platform::FeedSoftwareUpdateChecker>(configuration, network);
    checker->start();
    pane = std::make_unique<UpdatesSettingsPane>(*checker);
    pane->show();

    const QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.feedKind))) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.reason))) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Updater unavailable")));
    ASSERT_NE(checkNow(), nullptr);
    // The button still exists in the pane, so the lookup above succeeds; what counts is that it is
    // hidden.
    EXPECT_FALSE(checkNow()->isVisibleTo(pane.get())) << "a check that cannot run is offered";
    EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("Check Now can find updates")));
}

// Each case leaves out one of the two things a check needs and keeps the other, so the reason
// shown can come from that one alone.
INSTANTIATE_TEST_SUITE_P(
    Copies, UpdatesUnavailableTest,
    testing::Values(
        UnavailableCase{"buildWithoutAFeed", false, true, "No update feed",
                        "This build has no update feed, so rezuror cannot check for updates. "
                        "Install new versions the way you installed this one."},
        UnavailableCase{"notAnInstalledCopy", true, false, "Stable updates",
                        "Update checks are only available from an installed copy of the app."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
