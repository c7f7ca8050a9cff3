/*
 * Exercises preloading and unloading of real model contexts, first through the manager and then
 * through the coordinator that decides when a model stays warm. The manager's own records change
 * at once, while contexts appear in and leave the shared cache later, so cache checks wait on the
 * event loop. That cache outlives each test, which is why the fixture unloads both of its paths at
 * the end.
 */
#include "ModelDownloadTestSupport.h"
#include "models/FileDataModelWarmUpManager.h"
#include "models/ModelWarmUpCoordinator.h"
#include "models/UserDefaultsModelWarmUpSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "support/TestWhisperModel.h"
#include "transcription/WhisperContextCache.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Real whisper.cpp contexts of the generated model, built by the process-wide cache.
class ModelWarmUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QString source = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(source.isEmpty());
        // Two copies of one model give two paths, and the cache tells its entries apart by path.
        ASSERT_TRUE(QFile::copy(source, first));
        ASSERT_TRUE(QFile::copy(source, second));
    }
    void TearDown() override
    {
        // Also covers contexts a test leaves loaded on purpose, so they don't leak into the next
        // test.
        cache.unload(first);
        cache.unload(second);
    }

    bool cached(const QString& path) const { return cache.cachedModelPaths().contains(path); }

    // Must stay ahead of the two paths, whose initializers ask it for its location.
    QTemporaryDir folder;
    QString first = folder.path() + "/whisper-tiny-en-v1.bin";
    QString second = folder.path() + "/whisper-base-en-v1.bin";
    WhisperContextCache& cache = WhisperContextCache::shared();
    FileDataModelWarmUpManager manager{cache};
};

TEST_F(ModelWarmUpTest, PreloadMapsTheFileAndBuildsItsContextInTheSharedCache)
{
    ASSERT_TRUE(manager.preloadModel("whisper-tiny-en", first));
    EXPECT_EQ(manager.loadedByteCount("whisper-tiny-en"), QFileInfo(first).size());
    EXPECT_EQ(manager.modelFilePathByID().at("whisper-tiny-en"), first);
    // A successful preload doesn't mean the context is ready yet, so this polls the cache until
    // the path shows up.
    ASSERT_TRUE(test::waitUntil([&] { return cached(first); }));

    manager.unloadModel("whisper-tiny-en");
    EXPECT_TRUE(manager.modelFilePathByID().empty());
    EXPECT_EQ(manager.loadedByteCount("whisper-tiny-en"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !cached(first); }));
}

TEST_F(ModelWarmUpTest, AMissingFileIsNotPreloadedAndNeverReachesTheCache)
{
    int backgroundJobs = 0;
    // Runs each background job inline and counts it, which makes "nothing was scheduled" something
    // the test can check without waiting.
    FileDataModelWarmUpManager counting(cache, [&](std::function<void()> job) {
        ++backgroundJobs;
        job();
    });
    EXPECT_FALSE(counting.preloadModel("whisper-tiny-en", folder.path() + "/missing.bin"));
    // A folder exists but isn't a model file, and is refused like a missing one.
    EXPECT_FALSE(counting.preloadModel("whisper-tiny-en", folder.path()));
    EXPECT_TRUE(counting.modelFilePathByID().empty());
    // This ID was never loaded, so unloading it must not schedule a job either.
    counting.unloadModel("whisper-tiny-en");
    EXPECT_EQ(backgroundJobs, 0);
}

TEST_F(ModelWarmUpTest, APreloadAgainKeepsTheSecondPathAndUnloadReleasesOnlyThatOne)
{
    // One ID is preloaded with two paths. The record moves on to `second`, yet both contexts stay
    // cached; unloading "m" then releases `second` and leaves `first` for `TearDown`.
    ASSERT_TRUE(manager.preloadModel("m", first));
    ASSERT_TRUE(manager.preloadModel("m", second));
    EXPECT_EQ(manager.modelFilePathByID().at("m"), second);
    ASSERT_TRUE(test::waitUntil([&] { return cached(first) && cached(second); }));
    manager.unloadModel("m");
    ASSERT_TRUE(test::waitUntil([&] { return !cached(second); }));
    EXPECT_TRUE(cached(first));
}

TEST_F(ModelWarmUpTest, UnloadWhenIdleLetsTheModelGoAfterEachDictation)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsModelWarmUpSettingsStore settings(defaults);
    ModelWarmUpCoordinator warmUp(manager, settings);

    // Off (the default): the model stays warm after a dictation.
    ASSERT_TRUE(warmUp.warmUpActiveModel(QString("whisper-tiny-en"), first));
    ASSERT_TRUE(test::waitUntil([&] { return cached(first); }));
    warmUp.dictationDidStop();
    EXPECT_EQ(warmUp.warmedModelID(), "whisper-tiny-en");

    // Switched on during a dictation: unloaded only when it stops.
    warmUp.setUnloadModelWhenIdleEnabled(true, true, QString("whisper-tiny-en"), first);
    EXPECT_EQ(warmUp.warmedModelID(), "whisper-tiny-en");
    warmUp.dictationDidStop();
    EXPECT_EQ(warmUp.warmedModelID(), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !cached(first); }));

    // Switched off again: warm at once. Another active model replaces it.
    warmUp.setUnloadModelWhenIdleEnabled(false, false, QString("whisper-tiny-en"), first);
    EXPECT_EQ(defaults.boolValue("dictation.model.warmup.unload.when.idle"), false);
    ASSERT_TRUE(test::waitUntil([&] { return cached(first); }));
    // Waits for both halves of the swap: the new context is built and the old one is released.
    ASSERT_TRUE(warmUp.warmUpActiveModel(QString("whisper-base-en"), second));
    ASSERT_TRUE(test::waitUntil([&] { return cached(second) && !cached(first); }));

    // Switched on while idle: unloaded at once. A deleted model is let go too.
    warmUp.setUnloadModelWhenIdleEnabled(true, false, QString("whisper-base-en"), second);
    ASSERT_TRUE(test::waitUntil([&] { return !cached(second); }));
    // An explicit warm-up still succeeds while unload-when-idle is on, which gives the removal
    // below a warmed model to drop.
    ASSERT_TRUE(warmUp.warmUpActiveModel(QString("whisper-base-en"), second));
    warmUp.modelWasRemoved("whisper-base-en");
    EXPECT_EQ(warmUp.warmedModelID(), std::nullopt);
    // With no active model there is nothing to warm, and the call returns false.
    EXPECT_FALSE(warmUp.warmUpActiveModel(std::nullopt, std::nullopt));
}

} // namespace
} // namespace rezuror
