// Provider keys through the controller into the desktop's real Secret Service.
#include "ControllerHarness.h"

#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "support/ForwardingKeyring.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace rezuror {
namespace {

// Runs two controllers in turn over the same key store, settings and keyring: the first saves a
// key and picks cloud mode, the second stands for a restart and has to find both. The stored item
// is also read straight from the keyring, so the checks don't rest on what a controller says about
// itself.
TEST(DictationProviderKeySecretServiceTest, SavedKeyLivesInTheKeyringAndSurvivesARestartUntilRemoved)
{
    REZUROR_REQUIRE_SECRET_SERVICE();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    // A service of this run only, so that no other item of the keyring is touched.
    const QString service = KeyringProviderAPIKeyStore::defaultKeyringBaseService + ".test-" +
                            QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString account = KeyringProviderAPIKeyStore::keychainAccount(CloudSTTProvider::openAI);
    platform::SecretServiceKeyring keyring;
    test::ControllerStores stores(home.configHome());
    // The legacy service carries this run's suffix too, so a key really parked on the desktop
    // can't be taken for one of this test.
    KeyringProviderAPIKeyStore keyStore(keyring, stores.defaults, service, service + ".legacy");
    // Set before the first dependencies() call, so that both controllers below are built over this
    // one store.
    stores.providerKeyStore = &keyStore;
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    // The order matters: the pool is drained first, so results that its tasks posted to this
    // thread are already queued when the events are handled. The other way round could handle an
    // empty queue and return too early.
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };

    {
        // The inner block destroys this controller before the keyring is checked, so the second
        // one can inherit nothing but stored state.
        DictationMenuController controller(stores.dependencies(registrar));
        settle();
        // Comes before the save, because saveProviderAPIKey() takes no provider and works on the
        // selected one.
        controller.setCloudSTTProvider(CloudSTTProvider::openAI);
        settle();
        EXPECT_FALSE(controller.hasProviderAPIKey());
        // Blanks, a tab and a newline surround the key, as after a careless paste; the keyring
        // must end up with the bare key.
        controller.saveProviderAPIKey(QStringLiteral("\t sk-secret-service \n"));
        settle();
        EXPECT_EQ(controller.providerAPIKeyStatus(),
                  ProviderAPIKeyStatus::success("API key saved locally in the keyring."));
        controller.setProcessingMode(DictationProcessingMode::cloud);
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::cloud);
    }
    const auto stored = keyring.readPassword(service, account);
    // Two layers: the outer value tells whether the keyring answered, the inner optional whether
    // the item exists. An absent item gets past this line and fails the comparison below.
    ASSERT_TRUE(stored.has_value()) << stored.error().description().toStdString();
    EXPECT_EQ(*stored, QByteArray("sk-secret-service"));
    // Nowhere else: the settings document never holds the key.
    for (const QString& key : stores.defaults.keys())
        EXPECT_FALSE(stores.defaults.object(key)->toString().contains("sk-secret-service"))
            << key.toStdString();

    {
        DictationMenuController controller(stores.dependencies(registrar));
        settle();
        EXPECT_TRUE(controller.hasProviderAPIKey());
        EXPECT_TRUE(controller.providerAPIKeyPresenceByProvider().at(CloudSTTProvider::openAI));
        // at() throws for a missing entry, so this also proves that a provider without a key is
        // listed as false and not left out.
        EXPECT_FALSE(controller.providerAPIKeyPresenceByProvider().at(CloudSTTProvider::deepgram));
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::cloud);
        // With the only key gone, cloud mode can't stay. No settle() follows, so the fall back to
        // offline has to happen within this call.
        controller.removeProviderAPIKey();
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::offline);
    }
    const auto removed = keyring.readPassword(service, account);
    // A keyring that can't be read stops the test here and can't pass for a removed key.
    ASSERT_TRUE(removed.has_value()) << removed.error().description().toStdString();
    EXPECT_EQ(*removed, std::nullopt);
}

// The real keyring, counting the reads asked of it on the thread that built it.
class ThreadCountingKeyring final : public test::ForwardingKeyring {
public:
    using ForwardingKeyring::ForwardingKeyring;

    std::expected<std::optional<QByteArray>, platform::KeyringError>
    readPassword(const QString& service, const QString& account) override
    {
        // Reads from pool threads are forwarded uncounted, so the number shows what the GUI thread
        // itself had to wait for.
        if (QThread::currentThread() == owner_)
            ++singleReadsOnOwner;
        return ForwardingKeyring::readPassword(service, account);
    }
    std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>
    readPasswords(const std::vector<platform::KeyringItemName>& items) override
    {
        if (QThread::currentThread() == owner_)
            ++batchReadsOnOwner;
        return ForwardingKeyring::readPasswords(items);
    }

    // Kept apart from the batch count, so a start that asks provider by provider can't pass as one
    // call.
    std::atomic<int> singleReadsOnOwner = 0;
    std::atomic<int> batchReadsOnOwner = 0;

private:
    // Captured by the initializer: the object must be built on the thread whose reads are to be
    // counted.
    QThread* const owner_ = QThread::currentThread();
};

// A start with several providers' keys in the keyring, one of them still parked by an older
// version, reads them all in one call on the GUI thread, and what the constructed controller
// shows is already right: nothing waits for the background reload to get a key's presence or
// the cloud choice it allows.
TEST(DictationProviderKeySecretServiceTest, AStartReadsEveryProvidersKeyInOneCallAndIsRightAtOnce)
{
    REZUROR_REQUIRE_SECRET_SERVICE();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString service = KeyringProviderAPIKeyStore::defaultKeyringBaseService + ".test-" +
                            QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString legacyService = service + ".legacy";
    platform::SecretServiceKeyring keyring;
    test::ControllerStores stores(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    const auto account = [](CloudSTTProvider provider) {
        return KeyringProviderAPIKeyStore::keychainAccount(provider);
    };
    // The items go into a real keyring under a name that no later run reuses, so they would pile
    // up there. Results are ignored, because some of these items don't exist.
    const auto cleanUp = [&] {
        for (const CloudSTTProvider provider : allCloudSTTProviders)
            keyring.deletePassword(service, account(provider));
        keyring.deletePassword(legacyService,
                               KeyringProviderAPIKeyStore::legacySingleKeyringAccount);
    };

    {
        KeyringProviderAPIKeyStore keyStore(keyring, stores.defaults, service, legacyService);
        stores.providerKeyStore = &keyStore;
        DictationMenuController controller(stores.dependencies(registrar));
        settle();
        controller.setCloudSTTProvider(CloudSTTProvider::groq);
        settle();
        controller.saveProviderAPIKey(QStringLiteral("gsk_groq-key"));
        settle();
        controller.setProcessingMode(DictationProcessingMode::cloud);
        ASSERT_EQ(controller.processingMode(), DictationProcessingMode::cloud);
        // Saved through the store and not the controller, so Groq remains the selected provider
        // while Deepgram has a key as well.
        ASSERT_TRUE(keyStore.saveProviderAPIKey(QStringLiteral("dg-key"), CloudSTTProvider::deepgram)
                        .has_value());
    }
    // Parked after the first controller is gone, so the second start is the first to find it.
    ASSERT_TRUE(keyring
                    .savePassword(legacyService,
                                  KeyringProviderAPIKeyStore::legacySingleKeyringAccount,
                                  "sk-parked-key")
                    .has_value());

    // Built after the preparation, so the counters start at zero for the start under test.
    ThreadCountingKeyring counting(keyring);
    KeyringProviderAPIKeyStore keyStore(counting, stores.defaults, service, legacyService);
    stores.providerKeyStore = &keyStore;
    {
        DictationMenuController controller(stores.dependencies(registrar));
        // No settle() before these checks: they see what the constructor alone has done.
        EXPECT_EQ(counting.batchReadsOnOwner.load(), 1);
        EXPECT_EQ(counting.singleReadsOnOwner.load(), 0);
        // OpenAI is true although nothing was saved under its own account: the parked key counts
        // for it from the first moment.
        const std::map<CloudSTTProvider, bool> expected{
            {CloudSTTProvider::deepgram, true},
            {CloudSTTProvider::groq, true},
            {CloudSTTProvider::openAI, true},
            {CloudSTTProvider::assemblyAI, false},
        };
        EXPECT_EQ(controller.providerAPIKeyPresenceByProvider(), expected);
        EXPECT_EQ(controller.cloudSTTProvider(), CloudSTTProvider::groq);
        EXPECT_TRUE(controller.hasProviderAPIKey());
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::cloud);
        EXPECT_TRUE(controller.dictationModelSelection().isCloud());
        EXPECT_EQ(controller.dictationModelSelection().provider(), CloudSTTProvider::groq);

        // The background reload confirms it, and changes nothing.
        settle();
        EXPECT_EQ(controller.providerAPIKeyPresenceByProvider(), expected);
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::cloud);
        EXPECT_EQ(controller.dictationModelSelection().provider(), CloudSTTProvider::groq);
    }
    // The parked key went to its owner's own item on the way.
    const auto taken = keyring.readPasswords(
        {{service, account(CloudSTTProvider::openAI)},
         {legacyService, KeyringProviderAPIKeyStore::legacySingleKeyringAccount}});
    // Runs before the assertions, since a failing ASSERT leaves the function and would skip it.
    cleanUp();
    ASSERT_TRUE(taken.has_value()) << taken.error().description().toStdString();
    // Two items were asked for and one comes back: absent items are left out of the map, so this
    // proves the parked key was moved and not copied.
    EXPECT_EQ(*taken, (std::map<platform::KeyringItemName, QByteArray>{
                          {{service, account(CloudSTTProvider::openAI)}, "sk-parked-key"}}));
}

} // namespace
} // namespace rezuror
