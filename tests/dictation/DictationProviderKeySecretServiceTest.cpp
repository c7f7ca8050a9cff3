// Provider keys through the controller into the desktop's real Secret Service.
#include "ControllerHarness.h"

#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUuid>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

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
    KeyringProviderAPIKeyStore keyStore(keyring, stores.defaults, service, service + ".legacy");
    stores.providerKeyStore = &keyStore;
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    const auto settle = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };

    {
        DictationMenuController controller(stores.dependencies(registrar));
        settle();
        controller.setCloudSTTProvider(CloudSTTProvider::openAI);
        settle();
        EXPECT_FALSE(controller.hasProviderAPIKey());
        controller.saveProviderAPIKey(QStringLiteral("\t sk-secret-service \n"));
        EXPECT_EQ(controller.providerAPIKeyStatus(),
                  ProviderAPIKeyStatus::success("API key saved locally in the keyring."));
        controller.setProcessingMode(DictationProcessingMode::cloud);
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::cloud);
    }
    const auto stored = keyring.readPassword(service, account);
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
        EXPECT_FALSE(controller.providerAPIKeyPresenceByProvider().at(CloudSTTProvider::deepgram));
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::cloud);
        controller.removeProviderAPIKey();
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::offline);
    }
    const auto removed = keyring.readPassword(service, account);
    ASSERT_TRUE(removed.has_value()) << removed.error().description().toStdString();
    EXPECT_EQ(*removed, std::nullopt);
}

} // namespace
} // namespace rezuror
