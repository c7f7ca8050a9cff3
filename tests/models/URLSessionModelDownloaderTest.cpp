/*
 * Drives the model downloader over real connections to a local HTTP or HTTPS server and checks
 * what it hands over, reports and leaves on disk. The fixture starts the server and loads the
 * cached tiny model as the payload. A typical test scripts a response, points a catalogue at the
 * server, starts the download through RecordedDownload and waits for its completion before reading
 * anything. The result then holds either an artifact or one of several error types. After a
 * failure or a cancellation the temporary folder has to be empty, so these tests list its files as
 * well.
 */
#include "models/URLSessionModelDownloader.h"
#include "ModelDownloadTestSupport.h"
#include "models/WhisperModelCatalogProvider.h"
#include "support/LocalHttpServer.h"
#include "support/TemporaryHome.h"
#include "support/TestWhisperModel.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::HttpRequest;
using test::HttpResponse;
using test::LocalHttpServer;
using test::RecordedDownload;

// The address the catalogue builds for whisper-tiny-en: the base "/models/" plus the repository
// file name. A route registered under another path would not be hit by the download.
const QString tinyPath = QStringLiteral("/models/ggml-tiny.en.bin");

// Shared state for the download tests. GoogleTest builds a fresh fixture for each test, so routes,
// recorded requests and temporary files do not carry over from one to the next.
class URLSessionModelDownloaderTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps GoogleTest from running the test body, so the tests can rely
    // on a listening server and a loaded model.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        const QString modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(modelPath.isEmpty());
        model = test::fileContents(modelPath);
        // The lower bound keeps the piecewise tests meaningful: even with pieces of 512 KiB, a
        // model of more than 1'000'000 bytes arrives in at least two.
        ASSERT_GT(model.size(), 1'000'000);
    }

    // Builds a downloader whose catalogue points at the given server. The session's
    // temporaryDirectory is overwritten with the fixture's folder, while its other settings, such
    // as the idle timeout or the SSL configuration, pass through. The fixture owns the catalogue,
    // and each call replaces it and destroys the one before.
    std::unique_ptr<URLSessionModelDownloader>
    downloader(const LocalHttpServer& from, ModelDownloadSessionConfiguration session = {})
    {
        catalog = std::make_unique<WhisperModelCatalogProvider>(from.url("/models/").toString());
        session.temporaryDirectory = temporary.path();
        return std::make_unique<URLSessionModelDownloader>(*catalog, session);
    }

    void serve(HttpResponse response)
    {
        // The lambda holds its own copy of the response, because the route outlives this call's
        // parameter.
        server.route("GET", tinyPath, [response](const HttpRequest&) { return response; });
    }

    // Gives the error as type T, or null when there is no completion yet, when the download
    // succeeded, or when it failed with a different error type. One check for null therefore
    // covers all three. The pointer leads into the RecordedDownload and must not outlive its
    // result.
    template <typename T> static const T* failure(const RecordedDownload& download)
    {
        if (!download.result || download.result->has_value()) {
            return nullptr;
        }
        return std::get_if<T>(&download.result->error());
    }

    QTemporaryDir temporary;
    LocalHttpServer server;
    QByteArray model;
    std::unique_ptr<WhisperModelCatalogProvider> catalog;
};

TEST_F(URLSessionModelDownloaderTest, DownloadsTheModelWithProgressIntoAFileTheCallerOwns)
{
    HttpResponse response = HttpResponse::withBody(model, "application/octet-stream");
    // Sending 256 KiB at a time gives the downloader several arrivals to report; the checks below
    // need at least three reports.
    response.pieceBytes = 256 * 1024;
    serve(response);
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    ASSERT_TRUE(download.result->has_value())
        << description(download.result->error()).toStdString();

    const DownloadedModelArtifact& artifact = **download.result;
    const QString path = artifact.temporaryFileURL.toLocalFile();
    EXPECT_EQ(QFileInfo(path).path(), temporary.path());
    // The name is "rezuror-", a UUID in upper-case hex, the model id and ".bin". A lower-case UUID
    // would fail the match.
    EXPECT_TRUE(QRegularExpression("^rezuror-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-"
                                   "F]{12}-whisper-tiny-en\\.bin$")
                    .match(QFileInfo(path).fileName())
                    .hasMatch())
        << QFileInfo(path).fileName().toStdString();
    EXPECT_EQ(test::fileContents(path), model);
    EXPECT_EQ(artifact.byteCount, model.size());
    EXPECT_EQ(artifact.sourceURL, server.url(tinyPath));
    EXPECT_EQ(test::filesIn(temporary.path()), QStringList{QFileInfo(path).fileName()})
        << "no partial file stays";

    ASSERT_GE(download.progress.size(), 3u);
    // The first report goes out before the size is known, so it has a fraction of 0.0 but no
    // total.
    EXPECT_EQ(download.progress.front(), (ModelDownloadProgress{0, std::nullopt, 0.0}));
    EXPECT_EQ(download.progress.back(), (ModelDownloadProgress{model.size(), model.size(), 1.0}));
    // The first and last reports are pinned above, so the loop covers those between. Writing index
    // + 1 < size() instead of index < size() - 1 avoids the unsigned wrap-around an empty list
    // would cause.
    for (size_t index = 1; index + 1 < download.progress.size(); ++index) {
        const auto& report = download.progress[index];
        // Equal counts are allowed, since two reports may carry the same number of bytes; going
        // backwards is not.
        EXPECT_GE(report.bytesDownloaded, download.progress[index - 1].bytesDownloaded);
        EXPECT_EQ(report.totalBytesExpected, model.size());
        ASSERT_TRUE(report.fractionCompleted.has_value());
        EXPECT_DOUBLE_EQ(*report.fractionCompleted,
                         static_cast<double>(report.bytesDownloaded) / model.size());
    }
    // The completion has to come exactly once, also on success.
    EXPECT_EQ(download.completions, 1);
    EXPECT_TRUE(download.task->isFinished());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // With "identity" the server is asked not to compress, so the Content-Length counts the same
    // bytes that end up in the file. Totals and fractions depend on that.
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "identity");
}

TEST_F(URLSessionModelDownloaderTest, WithoutAFolderGivenTheDownloadGoesBesideTheModelsNotToRuntime)
{
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    serve(HttpResponse::withBody(model, "application/octet-stream"));
    catalog = std::make_unique<WhisperModelCatalogProvider>(server.url("/models/").toString());
    // No session configuration is passed, so the downloader has to choose the folder itself; the
    // fixture's temporary folder plays no part here.
    URLSessionModelDownloader subject(*catalog);
    RecordedDownload download;
    download.start(subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    ASSERT_TRUE(download.result->has_value())
        << description(download.result->error()).toStdString();

    const QString path = (*download.result)->temporaryFileURL.toLocalFile();
    // The file must land in a ".partial" folder under the models folder in the data home. Runtime
    // folders are often held in memory, a poor place for models that run to more than a gigabyte.
    EXPECT_EQ(QFileInfo(path).path(), home.dataHome() + "/rezuror/models/.partial");
    EXPECT_TRUE(test::filesIn(home.runtimeDir() + "/rezuror").isEmpty());
    EXPECT_EQ(test::fileContents(path), model);
    // A finished download belongs to the caller, so the test deletes the file itself.
    QFile::remove(path);
}

TEST_F(URLSessionModelDownloaderTest, AnUnknownIdFailsWithoutNetworkOrProgress)
{
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-huge");
    // Checked before the test waits: a caller may still be storing the task that start() returns,
    // so even an immediate failure has to be delivered later.
    EXPECT_FALSE(download.result.has_value()) << "the completion never comes from inside the call";
    ASSERT_TRUE(download.wait());
    const auto* error = failure<ModelDownloadError>(download);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, ModelDownloadError::unknownModelID("whisper-huge"));
    EXPECT_EQ(error->description(), "Unknown model identifier: whisper-huge.");
    // The id is looked up before the opening 0-byte report, so an unknown one yields no progress
    // at all.
    EXPECT_TRUE(download.progress.empty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(URLSessionModelDownloaderTest, AMissingAddressOrAPlainRemoteAddressIsRefusedBeforeAnyRequest)
{
    ModelDownloadSessionConfiguration session;
    session.temporaryDirectory = temporary.path();
    // "::bad::" gives the catalogue no usable URL and ends as missingDownloadURL. The other two
    // are valid URLs but end as insecureAddress: plain HTTP to a remote host, and FTP even though
    // it points at this machine. Plain HTTP to the local server is what most tests here use, so
    // the refusal depends on both scheme and host.
    for (const QString& base :
         {QStringLiteral("::bad::"), QStringLiteral("http://example.org/models/"),
          QStringLiteral("ftp://127.0.0.1/models/")}) {
        WhisperModelCatalogProvider badCatalog(base);
        URLSessionModelDownloader subject(badCatalog, session);
        RecordedDownload download;
        download.start(subject, "whisper-base-en");
        ASSERT_TRUE(download.wait());
        const auto* error = failure<ModelDownloadError>(download);
        ASSERT_NE(error, nullptr) << base.toStdString();
        EXPECT_EQ(error->kind, base == "::bad::" ? ModelDownloadError::Kind::missingDownloadURL
                                                 : ModelDownloadError::Kind::insecureAddress);
        // A refused address must not produce the opening 0-byte report either.
        EXPECT_TRUE(download.progress.empty());
    }
    EXPECT_EQ(ModelDownloadError::missingDownloadURL("whisper-base-en").description(),
              "Model whisper-base-en has no download URL configured.");
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
}

TEST_F(URLSessionModelDownloaderTest, A404FailsWithItsStatusAndLeavesNothingBehind)
{
    // No route is registered in this test, so the fallback answers the model's path with a 404.
    server.setFallback([](const HttpRequest&) {
        return HttpResponse::withBody("no such model", "text/plain", 404);
    });
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    const auto* error = failure<ModelDownloadError>(download);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, ModelDownloadError::invalidHTTPStatus(404));
    EXPECT_EQ(error->description(), "Model download failed with HTTP status 404.");
    // The 404 carries a text body; it must not be kept as if it were a model file.
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
}

TEST_F(URLSessionModelDownloaderTest, WithoutAContentLengthProgressHasNoTotalUntilTheEnd)
{
    HttpResponse response = HttpResponse::withBody(model, "application/octet-stream");
    // The end of the body is marked by closing the connection, so there is no Content-Length and
    // the total stays unknown while data arrives.
    response.framing = HttpResponse::Framing::closeDelimited;
    response.pieceBytes = 512 * 1024;
    serve(response);
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    ASSERT_TRUE(download.result->has_value())
        << description(download.result->error()).toStdString();
    ASSERT_GE(download.progress.size(), 3u);
    // Reports between the first and the last carry bytes but no total and no fraction, rather than
    // a made-up value such as 0.
    for (size_t index = 1; index + 1 < download.progress.size(); ++index) {
        EXPECT_GT(download.progress[index].bytesDownloaded, 0);
        EXPECT_EQ(download.progress[index].totalBytesExpected, std::nullopt);
        EXPECT_EQ(download.progress[index].fractionCompleted, std::nullopt);
    }
    // Once the body has ended, the received size serves as the total, so the last report looks the
    // same as in a download with a known length.
    EXPECT_EQ(download.progress.back(), (ModelDownloadProgress{model.size(), model.size(), 1.0}));
    EXPECT_EQ(test::fileContents((*download.result)->temporaryFileURL.toLocalFile()), model);
}

TEST_F(URLSessionModelDownloaderTest, AnEmptyBodyFailsAndLeavesNoEmptyFile)
{
    serve(HttpResponse::withBody(QByteArray(), "application/octet-stream"));
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    const auto* error = failure<ModelDownloadError>(download);
    ASSERT_NE(error, nullptr);
    // The transfer itself completes without a network error, so the downloader has to look at the
    // size and turn zero bytes into an error of its own.
    EXPECT_EQ(*error, ModelDownloadError::emptyArtifact("whisper-tiny-en"));
    EXPECT_EQ(error->description(), "Model whisper-tiny-en downloaded an empty file.");
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
}

// The tiny model at a local address, with the checksum a repository publishes for it.
class PublishedCatalog final : public DictationModelCatalogProviding {
public:
    PublishedCatalog(QUrl address, std::optional<QByteArray> sha1)
        : address_(std::move(address)), sha1_(std::move(sha1))
    {
    }
    std::vector<DictationModelOption> availableModels() const override
    {
        // The single row uses the id that the checksum tests start, so the downloader finds this
        // address and checksum.
        return {{"whisper-tiny-en", "Whisper Tiny (English)", "~75 MB", "Fastest", "Good", address_,
                 sha1_}};
    }

private:
    QUrl address_;
    // The digest as lower-case hex text, the form toHex() gives. With nullopt the downloader has
    // nothing to compare and accepts the file.
    std::optional<QByteArray> sha1_;
};

struct ChecksumCase {
    // Used as the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // What the server sends instead of the published file (which is the test model).
    std::function<QByteArray(QByteArray)> served;
    bool published; // whether the catalogue carries the file's checksum
    // True for the right file, and also for a changed file when the catalogue carries no checksum.
    bool accepted;
};

// Inherits the fixture to reuse its server, model and temporary folder, and adds the case as the
// test parameter.
class DownloadChecksumTest : public URLSessionModelDownloaderTest,
                             public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(DownloadChecksumTest, OnlyTheFileWithThePublishedChecksumIsHandedOver)
{
    const ChecksumCase& c = GetParam();
    // Only the bytes sent vary. The checksum below is computed from the untouched model, so any
    // change made by served() has to show up as a mismatch when a checksum is published.
    const QByteArray sent = c.served(model);
    HttpResponse response = HttpResponse::withBody(sent, "application/octet-stream");
    response.pieceBytes = 256 * 1024;
    serve(response);
    // Takes the place of the fixture's own catalogue, so the checksum can be set or left out for
    // each case.
    const PublishedCatalog published(
        server.url(tinyPath),
        c.published
            ? std::optional(QCryptographicHash::hash(model, QCryptographicHash::Sha1).toHex())
            : std::nullopt);
    ModelDownloadSessionConfiguration session;
    session.temporaryDirectory = temporary.path();
    URLSessionModelDownloader subject(published, session);
    RecordedDownload download;
    download.start(subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    if (c.accepted) {
        ASSERT_TRUE(download.result->has_value())
            << description(download.result->error()).toStdString();
        // Compared with what was sent, not with the model: in the case without a checksum, the
        // altered bytes must arrive unchanged.
        EXPECT_EQ(test::fileContents((*download.result)->temporaryFileURL.toLocalFile()), sent);
        return;
    }
    const auto* error = failure<ModelDownloadError>(download);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, ModelDownloadError::checksumMismatch("whisper-tiny-en"));
    EXPECT_EQ(error->description(),
              "Model whisper-tiny-en downloaded a file that is not the published model (its "
              "checksum does not match). Try downloading it again.");
    // The whole body has been received by the time the digest can be judged, so the refusal also
    // has to delete a complete file.
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty()) << "the refused file stays";
}

// Changes one bit of the middle byte and keeps the length, so a size check could not notice it.
// For example 0x41 ^ 0x04 gives 0x45. The array must not be empty, as it would have no middle
// byte.
QByteArray withByteFlipped(QByteArray bytes)
{
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x04);
    return bytes;
}

// In "cutShort" the response is built from the shortened body, so its length is consistent and the
// transfer ends normally; the checksum alone reveals the missing 4096 bytes. "anotherFileEntirely"
// keeps the model's size for the same reason. "noPublishedChecksum" sends the same flipped bytes
// as "oneBitFlipped", yet is accepted because there is nothing to compare with.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadChecksumTest,
    ::testing::Values(
        ChecksumCase{"thePublishedFile", [](QByteArray b) { return b; }, true, true},
        ChecksumCase{"oneBitFlipped", withByteFlipped, true, false},
        ChecksumCase{"cutShort", [](QByteArray b) { return b.left(b.size() - 4096); }, true, false},
        ChecksumCase{"anotherFileEntirely", [](QByteArray b) { return QByteArray(b.size(), 'x'); },
                     true, false},
        ChecksumCase{"noPublishedChecksum", withByteFlipped, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(URLSessionModelDownloaderTest, ADroppedConnectionIsANetworkErrorAndLeavesNothingBehind)
{
    HttpResponse response = HttpResponse::withBody(model, "application/octet-stream");
    // The connection closes after a third of the body although the full length was announced,
    // which is how the downloader can tell a lost connection from a normal end.
    response.dropAfterBodyBytes = model.size() / 3;
    serve(response);
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    const auto* error = failure<URLLoadingError>(download);
    ASSERT_NE(error, nullptr) << (download.result->has_value()
                                      ? "succeeded"
                                      : description(download.result->error()).toStdString());
    EXPECT_EQ(error->code, URLLoadingError::Code::networkConnectionLost);
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
}

TEST_F(URLSessionModelDownloaderTest,
       CancellingWhileDataArrivesEndsWithACancellationAndRemovesThePartialFile)
{
    HttpResponse response = HttpResponse::withBody(model, "application/octet-stream");
    response.pieceBytes = 64 * 1024;
    // Pieces of 64 KiB sent 30 ms apart stretch a model of more than 1'000'000 bytes over at least
    // 16 pieces, leaving time to cancel while data is still coming.
    response.pieceDelay = std::chrono::milliseconds(30);
    serve(response);
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(test::waitUntil([&] {
        // The opening report has 0 bytes, so waiting for a positive count makes sure that data has
        // really arrived before the cancellation.
        return download.progress.size() >= 2 && download.progress.back().bytesDownloaded > 0;
    }));
    EXPECT_EQ(test::filesIn(temporary.path()).size(), 1) << "the partial download is on disk";
    download.task->cancel();
    // The second call must have no effect of its own; the count of completions below has to stay
    // at 1.
    download.task->cancel();
    ASSERT_TRUE(download.wait());
    ASSERT_FALSE(download.result->has_value());
    EXPECT_TRUE(std::holds_alternative<ModelDownloadCancelled>(download.result->error()));
    EXPECT_TRUE(isCancellation(download.result->error()));
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
    // Nothing arrives after the completion.
    const size_t reports = download.progress.size();
    // One pass of the event loop gives anything still queued the chance to arrive and be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(download.progress.size(), reports);
    EXPECT_EQ(download.completions, 1);
}

TEST_F(URLSessionModelDownloaderTest, ARedirectToPlainHttpIsRefused)
{
    // The target is on the same local server, whose plain HTTP address is accepted as a starting
    // point. As a redirect target it is refused, so redirects follow a stricter rule.
    server.route("GET", tinyPath, [this](const HttpRequest&) {
        return HttpResponse::withStatus(302).withHeader(
            "Location", server.url("/elsewhere/model.bin").toEncoded());
    });
    // The target really serves the model, so following the redirect would succeed and be seen,
    // instead of failing for some other reason.
    server.route("GET", "/elsewhere/model.bin",
                 [this](const HttpRequest&) { return HttpResponse::withBody(model); });
    auto subject = downloader(server);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    const auto* error = failure<ModelDownloadError>(download);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, ModelDownloadError::Kind::insecureAddress);
    // The error alone would not show that the redirect was left alone; the server's request log
    // does.
    for (const HttpRequest& request : server.requests()) {
        EXPECT_NE(request.path, "/elsewhere/model.bin");
    }
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
}

TEST_F(URLSessionModelDownloaderTest,
       HttpsIsCheckedAgainstTrustedCertificatesAndRedirectsToItAreFollowed)
{
    LocalHttpServer secure(LocalHttpServer::Scheme::https);
    ASSERT_TRUE(secure.listen()) << secure.errorString().toStdString();
    secure.route("GET", "/mirror/model.bin",
                 [this](const HttpRequest&) { return HttpResponse::withBody(model); });
    // The route refers to the local secure server, so no request may reach it after the test body
    // ends.
    server.route("GET", tinyPath, [&secure](const HttpRequest&) {
        return HttpResponse::withStatus(301).withHeader(
            "Location", secure.url("/mirror/model.bin").toEncoded());
    });

    // Default trust: the self-signed test certificate is refused.
    auto untrusting = downloader(server);
    RecordedDownload refused;
    refused.start(*untrusting, "whisper-tiny-en");
    ASSERT_TRUE(refused.wait());
    const auto* error = failure<URLLoadingError>(refused);
    ASSERT_NE(error, nullptr) << (refused.result->has_value()
                                      ? "succeeded"
                                      : description(refused.result->error()).toStdString());
    // The redirect to HTTPS is followed, but the handshake fails. The result is a URLLoadingError,
    // not the ModelDownloadError that a refused address gives.
    EXPECT_EQ(error->code, URLLoadingError::Code::secureConnectionFailed);
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());

    ModelDownloadSessionConfiguration trusting;
    // The same redirect and the same certificate now succeed; the SSL configuration is the one
    // thing that differs from the first attempt.
    trusting.sslConfiguration = secure.clientSslConfiguration();
    auto subject = downloader(server, trusting);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    ASSERT_TRUE(download.result->has_value())
        << description(download.result->error()).toStdString();
    EXPECT_EQ(test::fileContents((*download.result)->temporaryFileURL.toLocalFile()), model);
    // sourceURL keeps the address from the catalogue, not the HTTPS address the redirect led to.
    EXPECT_EQ((*download.result)->sourceURL, server.url(tinyPath));
}

TEST_F(URLSessionModelDownloaderTest, AStalledTransferEndsAfterTheIdleTimeout)
{
    HttpResponse response;
    // The server takes the request and stays silent, so neither data nor a closed connection can
    // end the transfer and the idle timeout has to.
    response.neverRespond = true;
    serve(response);
    ModelDownloadSessionConfiguration session;
    // Kept short so the test ends quickly; downloader() fills in the temporary folder but leaves
    // this value alone.
    session.idleTimeout = std::chrono::milliseconds(200);
    auto subject = downloader(server, session);
    RecordedDownload download;
    download.start(*subject, "whisper-tiny-en");
    ASSERT_TRUE(download.wait());
    const auto* error = failure<URLLoadingError>(download);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, URLLoadingError::Code::timedOut);
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
}

} // namespace
} // namespace rezuror
