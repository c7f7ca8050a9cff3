/*
 * Checks where the translation API key is stored and which key a translation gets. The fixture
 * tests save to a Secret Service keyring under a service name made for each channel, and read the
 * item back through the store and partly through the secret-tool program as well. The provider
 * tests use a keyring in memory and check the order in which the saved key, the compiled key and
 * the environment are asked. Surrounding blanks are trimmed from keys, and a blank key counts as
 * none.
 */
#include "app/AppLaunchConfiguration.h"
#include "platform/keyring/InMemoryKeyring.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "support/TestServices.h"
#include "translation/DefaultTranscriptTranslationAPIKeyProvider.h"
#include "translation/KeyringTranslationAPIKeyStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace rezuror {
namespace {

const QString account = KeyringTranslationAPIKeyStore::keychainAccount;

// The service of one channel, resolved as the composition root resolves it; the process id
// keeps parallel runs of this test apart.
QString channelService(const QString& channel)
{
    const QString base = KeyringTranslationAPIKeyStore::defaultKeyringBaseService +
                         QStringLiteral(".test-%1").arg(QCoreApplication::applicationPid());
    // The channel is passed in as an environment holding this single variable, so the real
    // environment of the test run does not choose the service.
    return AppLaunchConfiguration::resolvedKeyringService(
        base, QStringLiteral("com.rezuror.app"),
        {{AppLaunchConfiguration::keychainChannelVariable, channel}});
}

// What another keyring client finds for the item.
QByteArray secretToolLookup(const QString& service)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                               service, QStringLiteral("account"), account});
    // Waits at most ten seconds. The outcome is not checked, so empty output alone does not tell a
    // missing item from a tool that did not run; the first test therefore looks up a key that is
    // present before it relies on empty answers.
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

class TranslationAPIKeyStoreTest : public testing::Test {
protected:
    void SetUp() override { REZUROR_REQUIRE_SECRET_SERVICE(); }
    // Deletes the items of all three channels, since the keyring outlives the test. The results
    // are dropped because in many cases there is nothing to delete.
    void TearDown() override
    {
        for (const QString& channel :
             {QStringLiteral("dev"), QStringLiteral("beta"), QStringLiteral("prod")}) {
            (void)keyring.deletePassword(channelService(channel), account);
        }
    }

    platform::SecretServiceKeyring keyring;
};

TEST_F(TranslationAPIKeyStoreTest, KeepsTheTrimmedKeyInTheKeyringOfItsChannel)
{
    const QString dev = channelService(QStringLiteral("dev"));
    const QString beta = channelService(QStringLiteral("beta"));
    const QString prod = channelService(QStringLiteral("prod"));
    EXPECT_TRUE(dev.endsWith(QStringLiteral(".dev")));
    EXPECT_TRUE(beta.endsWith(QStringLiteral(".beta")));
    // The production channel adds no suffix: its name followed by ".dev" is exactly the
    // development name.
    EXPECT_EQ(prod + QStringLiteral(".dev"), dev);

    KeyringTranslationAPIKeyStore devStore(keyring, dev);
    devStore.saveTranslationAPIKey(QStringLiteral(" AIza-translation-key\n"));
    // Read from outside the store, this shows that the trimming took place on saving. The load
    // below alone could not tell that from trimming on reading.
    EXPECT_EQ(secretToolLookup(dev), QByteArray("AIza-translation-key"));
    EXPECT_EQ(devStore.loadTranslationAPIKey(), QStringLiteral("AIza-translation-key"));

    // Builds of another channel do not see it.
    KeyringTranslationAPIKeyStore betaStore(keyring, beta);
    KeyringTranslationAPIKeyStore prodStore(keyring, prod);
    EXPECT_EQ(betaStore.loadTranslationAPIKey(), std::nullopt);
    EXPECT_EQ(prodStore.loadTranslationAPIKey(), std::nullopt);
    EXPECT_TRUE(secretToolLookup(beta).isEmpty());

    // A blank save deletes the item; a second one, with nothing saved, changes nothing.
    devStore.saveTranslationAPIKey(QStringLiteral("  \n "));
    EXPECT_EQ(devStore.loadTranslationAPIKey(), std::nullopt);
    EXPECT_TRUE(secretToolLookup(dev).isEmpty());
    // An empty string counts as blank too, just like the blanks above.
    devStore.saveTranslationAPIKey(QString());
    EXPECT_EQ(devStore.loadTranslationAPIKey(), std::nullopt);

    // Removing explicitly must leave the same state as a blank save, so a key is stored again
    // first.
    devStore.saveTranslationAPIKey(QStringLiteral("second"));
    devStore.removeTranslationAPIKey();
    EXPECT_TRUE(secretToolLookup(dev).isEmpty());
}

TEST_F(TranslationAPIKeyStoreTest, AnItemThatIsNotUtf8OrBlankIsNoKey)
{
    const QString dev = channelService(QStringLiteral("dev"));
    KeyringTranslationAPIKeyStore store(keyring, dev);
    // Written to the keyring directly, because the store takes a QString and trims it, so it could
    // not produce these items. The byte 0xff never occurs in UTF-8.
    ASSERT_TRUE(keyring.savePassword(dev, account, QByteArray("\xff\xfe\x80", 3)).has_value());
    EXPECT_EQ(store.loadTranslationAPIKey(), std::nullopt);
    ASSERT_TRUE(keyring.savePassword(dev, account, QByteArray(" \t\n")).has_value());
    EXPECT_EQ(store.loadTranslationAPIKey(), std::nullopt);
}

TEST(TranscriptTranslationAPIKeyProviderTest, PicksTheSavedKeyThenTheDevelopmentFallbacks)
{
    // Saved is what the store holds, compiled the key passed in as built into the program, and key
    // the one the provider must return.
    struct ProviderCase {
        const char* name;
        std::optional<QString> saved;
        bool isDevelopmentBuild;
        QString compiled;
        std::optional<QString> environment;
        std::optional<QString> key;
    };
    // The saved key comes first in both kinds of build. A development build then tries the
    // compiled key and, if that is blank, the environment: "  " and "  env-key\n" give "env-key".
    // A release build stops after the store, so it finds nothing even when both others are set.
    const ProviderCase cases[] = {
        {"saved key wins in a development build", QStringLiteral("saved"), true,
         QStringLiteral("compiled"), QStringLiteral("env"), QStringLiteral("saved")},
        {"saved key wins in a release build", QStringLiteral("saved"), false, QString(),
         QStringLiteral("env"), QStringLiteral("saved")},
        {"build key before the environment", std::nullopt, true, QStringLiteral(" compiled "),
         QStringLiteral("env"), QStringLiteral("compiled")},
        {"environment when the build key is blank", std::nullopt, true, QStringLiteral("  "),
         QStringLiteral("  env-key\n"), QStringLiteral("env-key")},
        {"nothing when both are blank", std::nullopt, true, QString(), QStringLiteral(" "),
         std::nullopt},
        {"a release build never reads the environment", std::nullopt, false,
         QStringLiteral("compiled"), QStringLiteral("env"), std::nullopt},
    };
    for (const ProviderCase& row : cases) {
        // A new keyring for each row, so that a key saved by one row cannot answer for the next.
        platform::InMemoryKeyring keychain;
        KeyringTranslationAPIKeyStore store(keychain, QStringLiteral("service"));
        if (row.saved) {
            store.saveTranslationAPIKey(*row.saved);
        }
        QHash<QString, QString> environment;
        if (row.environment) {
            environment.insert(DefaultTranscriptTranslationAPIKeyProvider::environmentVariable,
                               *row.environment);
        }
        const DefaultTranscriptTranslationAPIKeyProvider provider(
            store, environment, row.isDevelopmentBuild, row.compiled);
        EXPECT_EQ(provider.loadAPIKey(), row.key) << row.name;
    }
}

TEST(TranscriptTranslationAPIKeyProviderTest, ReadsTheStoreAfreshForEveryTranslation)
{
    platform::InMemoryKeyring keychain;
    KeyringTranslationAPIKeyStore store(keychain, QStringLiteral("service"));
    // A release build with nothing compiled in and an empty environment, so the store is the only
    // possible source. The provider is made before a key is saved and must notice both the save
    // and the removal, which a key remembered from an earlier call would hide.
    const DefaultTranscriptTranslationAPIKeyProvider provider(store, {}, false, QString());
    EXPECT_EQ(provider.loadAPIKey(), std::nullopt);
    store.saveTranslationAPIKey(QStringLiteral("later"));
    EXPECT_EQ(provider.loadAPIKey(), QStringLiteral("later"));
    store.removeTranslationAPIKey();
    EXPECT_EQ(provider.loadAPIKey(), std::nullopt);
}

} // namespace
} // namespace rezuror
