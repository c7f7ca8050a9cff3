/*
 * Runs the simulated downloader in a temporary folder, once to its end and once cancelled partway.
 * Both tests start it through RecordedDownload, wait for the completion, then compare the recorded
 * progress, the result and the files on disk.
 */
#include "models/SimulatedModelDownloader.h"
#include "ModelDownloadTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

TEST(SimulatedModelDownloader, ReportsTwentyOneStepsAndWritesAPlaceholder)
{
    QTemporaryDir temporary;
    SimulatedModelDownloader downloader(std::chrono::milliseconds(1), temporary.path());
    test::RecordedDownload download;
    download.start(downloader, "any-id");
    ASSERT_TRUE(download.wait());
    ASSERT_TRUE(download.result->has_value());
    ASSERT_EQ(download.progress.size(), 21u);
    // Steps run from 0 to 20 inclusive, which is why there are 21 reports: the first has fraction
    // 0.0 and the last 1.0.
    for (size_t step = 0; step < download.progress.size(); ++step) {
        const double fraction = step / 20.0;
        EXPECT_DOUBLE_EQ(*download.progress[step].fractionCompleted, fraction);
        EXPECT_EQ(download.progress[step].totalBytesExpected, 125'829'120);
        // Step 1 expects 0.05 * 125'829'120 = 6'291'456 bytes.
        EXPECT_EQ(download.progress[step].bytesDownloaded,
                  static_cast<qint64>(fraction * 125'829'120));
    }
    const DownloadedModelArtifact& artifact = **download.result;
    const QByteArray contents = test::fileContents(artifact.temporaryFileURL.toLocalFile());
    EXPECT_EQ(contents.size(), 262'144);
    EXPECT_TRUE(contents.startsWith("simulated_model_id=any-id\n"));
    // byteCount follows the 256 KiB file really written, not the 120 MiB total announced in the
    // progress.
    EXPECT_EQ(artifact.byteCount, 262'144);
    EXPECT_EQ(artifact.sourceURL, std::nullopt);
}

TEST(SimulatedModelDownloader, CancellationEndsWithACancellationAndNoFile)
{
    QTemporaryDir temporary;
    SimulatedModelDownloader downloader(std::chrono::milliseconds(5), temporary.path());
    test::RecordedDownload download;
    download.start(downloader, "whisper-tiny-en");
    // Three reports prove the run is under way, with up to 18 steps left for the cancellation to
    // cut off.
    ASSERT_TRUE(test::waitUntil([&] { return download.progress.size() >= 3; }));
    download.task->cancel();
    ASSERT_TRUE(download.wait());
    ASSERT_FALSE(download.result->has_value());
    EXPECT_TRUE(isCancellation(download.result->error()));
    EXPECT_LT(download.progress.size(), 21u);
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty());
}

} // namespace
} // namespace rezuror
