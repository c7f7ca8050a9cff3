/*
 * Runs the update checker against a local HTTPS server that plays both the feed and the archive
 * host. Each test signs an archive with a fresh key pair, serves a feed that names it, builds a
 * checker from a configuration holding the matching public key, and runs one check to its end. The
 * outcome is then read from three sides: the status, the files in the install folder, and the
 * number of requests the server saw. That count tells how far a check got: 0 means the feed was
 * not read, 1 that only the feed was, 2 that the archive was fetched too.
 */
#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "platform/updates/UpdateSignatureVerifier.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sodium.h>

namespace rezuror::platform {
namespace {

using test::HttpResponse;
using test::LocalHttpServer;
using Kind = SoftwareUpdateLastResult::Kind;

// Raw key bytes as libsodium writes them, not base64 text.
struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};

KeyPair makeKeyPair()
{
    // sodium_init returns 0 the first time, 1 when the library is already set up and -1 on
    // failure. Keys are made many times in one process, so 1 has to pass as well.
    EXPECT_GE(sodium_init(), 0);
    // crypto_sign_keypair takes no lengths and writes a fixed number of bytes to each pointer, so
    // both buffers must have their full size before the call.
    KeyPair keys{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'),
                 QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QByteArray sign(const QByteArray& data, const QByteArray& secretKey)
{
    // A detached signature has a fixed length, which is why the buffer can be sized up front and
    // the pointer for the length can be null.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

// A release's signature: over its version and its archive.
QByteArray signRelease(const QString& version, const QByteArray& archive,
                       const QByteArray& secretKey)
{
    return sign(signedUpdateMessage(version, archive), secretKey);
}

// Builds a feed whose first item is an old 0.0.9 and whose second is the version under test, so a
// checker that simply took the first item would not find the update. The text goes in without XML
// escaping, so version must not contain characters such as < or &.
QByteArray feedDocument(const QString& version, const QUrl& archive, const QByteArray& signature)
{
    // All three values go into one arg call, which replaces the markers in a single pass; a
    // percent sign inside the URL or the version is then not taken for another marker. The length
    // of 10 is not the archive's real 25 bytes, and the download test expects success all the
    // same.
    return QStringLiteral(
               "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>rezuror</title>"
               "<item><title>Old</title><version>0.0.9</version>"
               "<enclosure url=\"%1\" signature=\"%2\"/></item>"
               "<item><title>New</title><version>%3</version>"
               "<enclosure url=\"%1\" signature=\"%2\" length=\"10\"/></item>"
               "</channel></rss>")
        .arg(archive.toString(), QString::fromLatin1(signature.toBase64()), version)
        .toUtf8();
}

// Googletest builds a new fixture for each test, so the server, the folder and the keys are not
// shared between tests.
class FeedSoftwareUpdateCheckerTest : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on a listening
    // server and an existing folder.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        ASSERT_TRUE(installDirectory.isValid());
    }

    // The signature is passed in and not computed here, so that a test can pair a version with a
    // signature made for something else. Call it only once the server is listening, because the
    // feed contains the server's own URL. Calling it again sets up both paths anew, which the
    // loops over several cases depend on.
    void serve(const QString& version, const QByteArray& signature)
    {
        server.route(
            "GET", QStringLiteral("/appcast.xml"),
            [document = feedDocument(version, server.url(QStringLiteral("/rezuror-2.0.tar")),
                                     signature)](const test::HttpRequest&) {
                return HttpResponse::withBody(document, "application/rss+xml");
            });
        // The handler keeps its own copy of the bytes, so it does not refer back to the fixture.
        server.route("GET", QStringLiteral("/rezuror-2.0.tar"),
                     [archive = archive](const test::HttpRequest&) {
                         return HttpResponse::withBody(archive, "application/x-tar");
                     });
    }

    // A configuration with which a check can succeed: version 1.0.0 installed, the public half of
    // the fixture's keys, and TLS settings that accept the test server. Tests for a refusal change
    // one field of it.
    FeedSoftwareUpdateChecker::Configuration configuration(const QUrl& feed)
    {
        FeedSoftwareUpdateChecker::Configuration config;
        config.appVersion = QStringLiteral("1.0.0");
        config.feedURLString = feed.toString();
        config.publicKey = keys.publicKey;
        config.installDirectory = installDirectory.path();
        config.sslConfiguration = server.clientSslConfiguration();
        return config;
    }

    // Runs one check to its end and returns the final status. It expects the check to be
    // asynchronous: right after the call the kind must be checking, and a second check must not be
    // possible yet.
    SoftwareUpdateStatus runCheck(FeedSoftwareUpdateChecker& checker)
    {
        // The spy has to exist before the check starts, or a signal sent early would be missed.
        QSignalSpy finished(&checker, &FeedSoftwareUpdateChecker::checkFinished);
        checker.checkForUpdates();
        EXPECT_EQ(checker.status().lastResult.kind, Kind::checking);
        EXPECT_FALSE(checker.canCheckForUpdates());
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and this function
        // has one to return.
        EXPECT_TRUE(finished.wait(15000));
        return checker.status();
    }

    QStringList installedFiles() const
    {
        // Hidden files are listed too, so a partial download left under a dot name would show up
        // in the tests that expect an empty folder.
        return QDir(installDirectory.path()).entryList(QDir::Files | QDir::Hidden);
    }

    LocalHttpServer server{LocalHttpServer::Scheme::https};
    QTemporaryDir installDirectory;
    // As a member it outlives the checkers, which the tests create inside their bodies.
    QNetworkAccessManager network;
    KeyPair keys = makeKeyPair();
    // Both the served body and the signatures use these bytes; a test that changed them between
    // signing and serving would get a signature failure.
    QByteArray archive = QByteArrayLiteral("rezuror 2.0 archive bytes");
};

// The running copy is never replaced: the status says what was really done and how the
// user installs the verified archive.
TEST_F(FeedSoftwareUpdateCheckerTest, NewerSignedVersionIsDownloadedVerifiedAndExplained)
{
    serve(QStringLiteral("2.0.0"), signRelease(QStringLiteral("2.0.0"), archive, keys.secretKey));
    FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                      network);
    EXPECT_EQ(checker.status().lastResult.kind, Kind::neverChecked);
    const auto status = runCheck(checker);
    EXPECT_EQ(status.lastResult.kind, Kind::updateAvailable)
        << status.lastResult.detail().toStdString();
    EXPECT_EQ(status.lastResult.title().toStdString(), "Update available");
    EXPECT_EQ(status.availableVersion, QStringLiteral("2.0.0"));
    EXPECT_TRUE(status.lastCheckedAt.has_value());
    EXPECT_TRUE(status.canCheckForUpdates);
    // The saved name joins the program's name, the feed's version and the last part of the URL:
    // rezuror, 2.0.0 and rezuror-2.0.tar. It is an ASSERT because front() below needs an entry.
    ASSERT_EQ(installedFiles(), QStringList{QStringLiteral("rezuror-2.0.0-rezuror-2.0.tar")});
    const QString saved = QDir(installDirectory.path()).filePath(installedFiles().front());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), archive);
    const QString detail = status.lastResult.detail();
    EXPECT_TRUE(detail.contains(QStringLiteral("downloaded and its signature verified")))
        << detail.toStdString();
    EXPECT_TRUE(detail.contains(saved)) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("To install it"))) << detail.toStdString();
    // Guards the wording: the archive was only saved, so the text must not claim an installation.
    EXPECT_FALSE(detail.contains(QStringLiteral("was installed"))) << detail.toStdString();
}

// A genuine signed archive of an older release, offered under a newer version, does not
// verify: the version is signed with the bytes.
TEST_F(FeedSoftwareUpdateCheckerTest, OldSignedArchiveOfferedAsNewerIsRefused)
{
    // The key and the bytes are both right; only the signed version, 1.5.0, differs from the 2.0.0
    // in the feed. The failure can therefore only come from the version being part of the signed
    // message.
    serve(QStringLiteral("2.0.0"), signRelease(QStringLiteral("1.5.0"), archive, keys.secretKey));
    FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                      network);
    const auto status = runCheck(checker);
    EXPECT_EQ(status.lastResult.kind, Kind::failed);
    EXPECT_NE(status.lastResult.detail().indexOf(QStringLiteral("signature")), -1);
    EXPECT_TRUE(installedFiles().isEmpty());
}

// The version becomes part of a file name: only a version pattern gets through, and a feed
// with anything else is refused before any archive is fetched.
TEST_F(FeedSoftwareUpdateCheckerTest, FeedVersionsOutsideTheVersionPatternAreRefused)
{
    // Besides path parts, the rows try a space, a leading letter, an empty suffix after the dash,
    // an empty number between two dots, and a string of 71 digits, which fits the usual shape and
    // can only be refused for its length.
    const QString versions[] = {
        QStringLiteral("2.0.0/../../../../tmp/x"),
        QStringLiteral("../2.0.0"),
        QStringLiteral("2.0.0 beta"),
        QStringLiteral("v2.0.0"),
        QStringLiteral("2.0.0-"),
        QStringLiteral("2..0"),
        QStringLiteral("2.0.0-rc1/.."),
        QStringLiteral("9") + QString(70, QLatin1Char('9')),
    };
    for (const QString& version : versions) {
        // The count is checked per version, so requests from the round before must not carry over.
        server.clearRequests();
        // Each bad version is signed correctly for itself, so the refusal cannot be put down to
        // the signature.
        serve(version, signRelease(version, archive, keys.secretKey));
        FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                          network);
        const auto status = runCheck(checker);
        EXPECT_EQ(status.lastResult.kind, Kind::failed) << version.toStdString();
        EXPECT_FALSE(status.availableVersion.has_value()) << version.toStdString();
        EXPECT_TRUE(installedFiles().isEmpty()) << version.toStdString();
        // One request is the feed itself; a second would mean the archive was fetched for a
        // version that had been refused.
        EXPECT_EQ(server.requestCount(), 1) << version.toStdString();
    }
    // The pattern itself passes, suffix included.
    server.clearRequests();
    serve(QStringLiteral("2.0.0-rc.1"),
          signRelease(QStringLiteral("2.0.0-rc.1"), archive, keys.secretKey));
    FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                      network);
    EXPECT_EQ(runCheck(checker).availableVersion, QStringLiteral("2.0.0-rc.1"));
}

// A feed or archive over its limit is cut while it arrives: the server below never finishes
// its body (it hangs up after 3 MiB), so only a reader that counts as it goes can say the
// document is too large; one that waits for the end reports a broken connection instead.
TEST_F(FeedSoftwareUpdateCheckerTest, OversizedDownloadsAreCutWhileTheyArrive)
{
    struct Case {
        const char* name;
        bool archiveIsOversized;       // else the feed is
        HttpResponse::Framing framing; // without a declared length
        std::optional<qint64> declaredLength;
        const char* expected;
    };
    // 3 MiB is 3145728 bytes. The feed rows without a declared length can pass only if the feed's
    // limit lies below this, since no more than this is ever sent.
    const qsizetype sent = qsizetype(3) << 20;
    // A declared 1 GiB is never delivered, so those rows may be refused from the header alone. The
    // rows without a length force the checker to count what arrives.
    const Case cases[] = {
        {"feed with a huge declared length", false, HttpResponse::Framing::closeDelimited,
         qint64(1) << 30, "The update feed is too large."},
        {"chunked feed without end", false, HttpResponse::Framing::chunked, std::nullopt,
         "The update feed is too large."},
        {"feed until the connection closes", false, HttpResponse::Framing::closeDelimited,
         std::nullopt, "The update feed is too large."},
        {"archive with a huge declared length", true, HttpResponse::Framing::closeDelimited,
         qint64(1) << 30, "The update archive is too large."},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        // Sets up a valid feed and archive first; the route below then takes over only the
        // oversized path. In the archive row the feed has to stay good, or the check would never
        // reach the archive.
        serve(QStringLiteral("2.0.0"),
              signRelease(QStringLiteral("2.0.0"), archive, keys.secretKey));
        const QString oversizedPath = c.archiveIsOversized ? QStringLiteral("/rezuror-2.0.tar")
                                                           : QStringLiteral("/appcast.xml");
        // The case and the size are captured by value, since the handler stays with the server
        // after this round of the loop has ended.
        server.route("GET", oversizedPath, [c, sent](const test::HttpRequest&) {
            HttpResponse response =
                HttpResponse::withBody(QByteArray(sent, '<'), "application/octet-stream");
            // A declared length is written by hand: the server's own would be the true one.
            response.framing = c.declaredLength ? HttpResponse::Framing::closeDelimited : c.framing;
            if (c.declaredLength) {
                response.withHeader("Content-Length", QByteArray::number(*c.declaredLength));
            }
            response.dropAfterBodyBytes = sent;
            // The body leaves as 48 pieces of 64 KiB with 5 ms between them, roughly a quarter of
            // a second in all, so the reader sees it grow and does not get it in one go.
            response.pieceBytes = 64 * 1024;
            response.pieceDelay = std::chrono::milliseconds(5);
            return response;
        });
        FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                          network);
        const auto status = runCheck(checker);
        EXPECT_EQ(status.lastResult.kind, Kind::failed) << c.name;
        // The exact text matters: a reader that waited for the end would also fail, but with a
        // message about the connection.
        EXPECT_EQ(status.lastResult.detail().toStdString(), c.expected) << c.name;
        EXPECT_TRUE(installedFiles().isEmpty()) << c.name;
    }
}

TEST_F(FeedSoftwareUpdateCheckerTest, NoNewerVersionIsUpToDate)
{
    // The feed offers 0.0.9 and 1.0.0 to an installed 1.0.0, so an equal version must not count as
    // newer.
    serve(QStringLiteral("1.0.0"), signRelease(QStringLiteral("1.0.0"), archive, keys.secretKey));
    FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                      network);
    const auto status = runCheck(checker);
    EXPECT_EQ(status.lastResult.kind, Kind::noUpdateFound);
    EXPECT_FALSE(status.availableVersion.has_value());
    EXPECT_TRUE(installedFiles().isEmpty());
    EXPECT_EQ(server.requestCount(), 1) << "no archive is fetched without a newer version";
}

TEST_F(FeedSoftwareUpdateCheckerTest, BadSignatureIsRefusedAndNothingChanges)
{
    // A second pair signs the release while the configuration keeps the fixture's public key, so
    // the signature is well formed but belongs to another key.
    const KeyPair otherKeys = makeKeyPair();
    serve(QStringLiteral("2.0.0"),
          signRelease(QStringLiteral("2.0.0"), archive, otherKeys.secretKey));
    FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                      network);
    const auto status = runCheck(checker);
    EXPECT_EQ(status.lastResult.kind, Kind::failed);
    EXPECT_NE(status.lastResult.detail().indexOf(QStringLiteral("signature")), -1);
    EXPECT_TRUE(installedFiles().isEmpty());
    // Feed and archive were both fetched: the signature covers the archive's bytes, so it can be
    // checked only after the download, and the refused bytes must not stay in the folder.
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(FeedSoftwareUpdateCheckerTest, UnwritableInstallReportsWhereToGetTheUpdate)
{
    serve(QStringLiteral("2.0.0"), signRelease(QStringLiteral("2.0.0"), archive, keys.secretKey));
    // A folder below a plain file can be written by nobody, not even the superuser that
    // test containers often run as.
    QFile blocker(QDir(installDirectory.path()).filePath(QStringLiteral("blocker")));
    // Opening for writing creates the file; its content does not matter, only that the path is a
    // file and not a folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto config = configuration(server.url(QStringLiteral("/appcast.xml")));
    config.installDirectory = blocker.fileName() + QStringLiteral("/install");
    FeedSoftwareUpdateChecker checker(config, network);
    // Already known before any check runs, which is how the check can decide not to fetch the
    // archive.
    EXPECT_FALSE(checker.status().isAppManagementPermissionGranted);
    const auto status = runCheck(checker);
    EXPECT_EQ(status.lastResult.kind, Kind::updateAvailable);
    // The update is still reported as available, with the address of the archive so the user can
    // fetch it.
    EXPECT_EQ(status.availableDownloadURL, server.url(QStringLiteral("/rezuror-2.0.tar")));
    EXPECT_EQ(installedFiles(), QStringList{QStringLiteral("blocker")});
    EXPECT_EQ(server.requestCount(), 1) << "the archive is not fetched when it cannot be installed";
}

TEST_F(FeedSoftwareUpdateCheckerTest, UnreachableFeedFails)
{
    // The URL is taken while the server is still listening, then the server is closed, so the
    // address is well formed but nothing answers there.
    const QUrl feed = server.url(QStringLiteral("/appcast.xml"));
    server.close();
    FeedSoftwareUpdateChecker checker(configuration(feed), network);
    const auto status = runCheck(checker);
    EXPECT_EQ(status.lastResult.kind, Kind::failed);
    EXPECT_EQ(status.lastResult.title().toStdString(), "Check failed");
    EXPECT_TRUE(installedFiles().isEmpty());
}

TEST_F(FeedSoftwareUpdateCheckerTest, UntrustedCertificateFails)
{
    serve(QStringLiteral("2.0.0"), signRelease(QStringLiteral("2.0.0"), archive, keys.secretKey));
    auto config = configuration(server.url(QStringLiteral("/appcast.xml")));
    // The served update is otherwise valid, so the missing trust in the certificate is the only
    // reason left for the check to fail.
    config.sslConfiguration.reset(); // the system roots do not know the test certificate
    FeedSoftwareUpdateChecker checker(config, network);
    const auto status = runCheck(checker);
    EXPECT_EQ(status.lastResult.kind, Kind::failed);
    EXPECT_TRUE(installedFiles().isEmpty());
}

TEST_F(FeedSoftwareUpdateCheckerTest, WithoutAnInstallFolderChecksAreUnavailable)
{
    auto config = configuration(server.url(QStringLiteral("/appcast.xml")));
    config.installDirectory.reset();
    FeedSoftwareUpdateChecker checker(config, network);
    // Both ways of setting off a check are tried, the automatic one and the manual one, and
    // neither may reach the server. The status is read at once, without waiting for a signal,
    // because no check is expected to begin.
    checker.start();
    checker.checkForUpdates();
    EXPECT_EQ(checker.status().lastResult.kind, Kind::updaterUnavailable);
    EXPECT_FALSE(checker.canCheckForUpdates());
    EXPECT_EQ(checker.status().automaticChecksDescription().toStdString(), "Off");
    EXPECT_EQ(server.requestCount(), 0);
}

// A copy the system's package manager installed is updated by it: the checker says so and
// neither reads the feed nor offers to replace files of the package.
TEST_F(FeedSoftwareUpdateCheckerTest, APackageManagedCopyIsUpdatedByThePackageManager)
{
    // A valid newer release is on offer, so a checker that overlooked managingPackage would have
    // something to find and the request count would show it.
    serve(QStringLiteral("2.0.0"), signRelease(QStringLiteral("2.0.0"), archive, keys.secretKey));
    auto config = configuration(server.url(QStringLiteral("/appcast.xml")));
    config.managingPackage = QStringLiteral("rezuror");
    FeedSoftwareUpdateChecker checker(config, network);
    checker.start();
    checker.checkForUpdates();
    const auto status = checker.status();
    EXPECT_EQ(status.lastResult.kind, Kind::updaterUnavailable);
    EXPECT_EQ(status.lastResult.detail().toStdString(),
              "rezuror was installed from the system's package \"rezuror\", so the package "
              "manager updates it with the rest of the system's software (your software "
              "updater, or sudo apt upgrade).");
    EXPECT_FALSE(checker.canCheckForUpdates());
    EXPECT_EQ(status.automaticChecksDescription().toStdString(), "Off");
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(installedFiles().isEmpty());
}

TEST_F(FeedSoftwareUpdateCheckerTest, StartTurnsOnChecksEveryFourHours)
{
    // No feed is served and the event loop is not run here; only the status right after start is
    // of interest.
    FeedSoftwareUpdateChecker checker(configuration(server.url(QStringLiteral("/appcast.xml"))),
                                      network);
    checker.start();
    // Without start the description is not covered here; the two tests above show that it stays
    // "Off" after start when the updater is unavailable.
    EXPECT_EQ(checker.status().automaticChecksDescription().toStdString(),
              "On \u2014 every 4 hours");
}

} // namespace
} // namespace rezuror::platform
