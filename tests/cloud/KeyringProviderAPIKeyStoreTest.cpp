#include "cloud/KeyringProviderAPIKeyStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/keyring/InMemoryKeyring.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

const QString service = QStringLiteral("com.rezuror.byo.provider.api.key.dev");
const QString legacyService = QStringLiteral("com.rezuror.cloud.api.key.dev");

class KeyringProviderAPIKeyStoreTest : public testing::Test {
protected:
    std::optional<QByteArray> item(const QString& itemService, const QString& account)
    {
        auto read = keychain.readPassword(itemService, account);
        return read ? *read : std::nullopt;
    }
    std::optional<QByteArray> currentItem(CloudSTTProvider provider)
    {
        return item(service, KeyringProviderAPIKeyStore::keychainAccount(provider));
    }
    void setLegacyDefault(const QString& value)
    {
        defaults.setString(QStringLiteral("dictation.cloud.api.key"), value);
    }
    bool hasLegacyDefault() const
    {
        return defaults.contains(QStringLiteral("dictation.cloud.api.key"));
    }
    std::optional<QByteArray> parkedItem()
    {
        return item(legacyService, QStringLiteral("dictation.cloud.api.key"));
    }

    platform::InMemoryKeyring keychain;
    platform::InMemoryUserDefaults defaults;
    KeyringProviderAPIKeyStore store{keychain, defaults, service, legacyService};
};

TEST_F(KeyringProviderAPIKeyStoreTest, SavesTrimmedUnderTheProvidersAccountAndReadsItBack)
{
    store.saveProviderAPIKey(QStringLiteral("  dg-key-1\n"), CloudSTTProvider::deepgram);
    EXPECT_EQ(currentItem(CloudSTTProvider::deepgram), QByteArray("dg-key-1"));
    EXPECT_EQ(item(service, QStringLiteral("dictation.byo.provider.api.key.deepgram")),
              QByteArray("dg-key-1"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), QStringLiteral("dg-key-1"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), std::nullopt);
}

TEST_F(KeyringProviderAPIKeyStoreTest, SavingForOneProviderLeavesTheOthersAlone)
{
    store.saveProviderAPIKey(QStringLiteral("dg"), CloudSTTProvider::deepgram);
    store.saveProviderAPIKey(QStringLiteral("sk-open"), CloudSTTProvider::openAI);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), QStringLiteral("dg"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-open"));
}

TEST_F(KeyringProviderAPIKeyStoreTest, BlankSaveRemovesTheCurrentAndTheLegacyProviderItem)
{
    store.saveProviderAPIKey(QStringLiteral("dg"), CloudSTTProvider::deepgram);
    ASSERT_TRUE(keychain
                    .savePassword(legacyService,
                                  KeyringProviderAPIKeyStore::legacyProviderKeyringAccount(
                                      CloudSTTProvider::deepgram),
                                  "old")
                    .has_value());
    store.saveProviderAPIKey(QStringLiteral(" \n\t "), CloudSTTProvider::deepgram);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), std::nullopt);
    EXPECT_EQ(keychain.itemCount(), 0u);
}

TEST_F(KeyringProviderAPIKeyStoreTest, ItemThatIsNotUtf8OrBlankReadsAsNoKey)
{
    ASSERT_TRUE(keychain
                    .savePassword(service,
                                  KeyringProviderAPIKeyStore::keychainAccount(
                                      CloudSTTProvider::groq),
                                  QByteArray("\xff\xfe\x80", 3))
                    .has_value());
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
    ASSERT_TRUE(keychain
                    .savePassword(service,
                                  KeyringProviderAPIKeyStore::keychainAccount(
                                      CloudSTTProvider::groq),
                                  "   ")
                    .has_value());
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
}

TEST_F(KeyringProviderAPIKeyStoreTest, GuessesTheOwnerOfAnOldSingleKeyByItsPrefix)
{
    struct Case {
        const char* key;
        CloudSTTProvider owner;
    };
    for (const Case& c : {Case{"gsk_abc", CloudSTTProvider::groq},
                          Case{"  GSK_ABC ", CloudSTTProvider::groq},
                          Case{"sk-proj-1", CloudSTTProvider::openAI},
                          Case{"SK-1", CloudSTTProvider::openAI},
                          Case{"0123abcd", CloudSTTProvider::deepgram},
                          Case{"sk_live", CloudSTTProvider::deepgram}}) {
        EXPECT_EQ(KeyringProviderAPIKeyStore::guessedProvider(QString::fromLatin1(c.key)),
                  c.owner)
            << c.key;
    }
}

TEST_F(KeyringProviderAPIKeyStoreTest, OwnersLoadTakesTheLegacySettingsKeyOver)
{
    setLegacyDefault(QStringLiteral(" sk-legacy "));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
    EXPECT_EQ(currentItem(CloudSTTProvider::openAI), QByteArray("sk-legacy"));
    EXPECT_FALSE(hasLegacyDefault());
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
}

TEST_F(KeyringProviderAPIKeyStoreTest, AnotherProvidersLoadParksTheLegacyKeyUntilItsOwnerTakesItOver)
{
    // The start-up reads every provider's key, Deepgram first.
    setLegacyDefault(QStringLiteral("sk-legacy"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), std::nullopt);
    EXPECT_EQ(parkedItem(), QByteArray("sk-legacy"));
    EXPECT_FALSE(hasLegacyDefault());
    // No other provider is ever handed it.
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::assemblyAI), std::nullopt);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), std::nullopt);
    EXPECT_EQ(currentItem(CloudSTTProvider::deepgram), std::nullopt);
    // Its owner takes it over, and it leaves the parking place.
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
    EXPECT_EQ(currentItem(CloudSTTProvider::openAI), QByteArray("sk-legacy"));
    EXPECT_EQ(parkedItem(), std::nullopt);
}

TEST_F(KeyringProviderAPIKeyStoreTest, SavingOrRemovingTheOwnersKeyDropsItsParkedKey)
{
    setLegacyDefault(QStringLiteral("gsk_old"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), std::nullopt);
    ASSERT_EQ(parkedItem(), QByteArray("gsk_old"));
    store.saveProviderAPIKey(QStringLiteral("sk-new"), CloudSTTProvider::openAI);
    EXPECT_EQ(parkedItem(), QByteArray("gsk_old")); // not OpenAI's to drop
    store.saveProviderAPIKey(QStringLiteral("gsk_new"), CloudSTTProvider::groq);
    EXPECT_EQ(parkedItem(), std::nullopt);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), QStringLiteral("gsk_new"));
}

TEST_F(KeyringProviderAPIKeyStoreTest, AnUnrecognisedLegacyKeyGoesToDeepgramAndBlanksDisappear)
{
    setLegacyDefault(QStringLiteral("assembly-key"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), QStringLiteral("assembly-key"));
    setLegacyDefault(QStringLiteral("   "));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
    EXPECT_FALSE(hasLegacyDefault());
}

TEST_F(KeyringProviderAPIKeyStoreTest, FailedTakeOverStillAnswersAndKeepsTheSettingsCopy)
{
    setLegacyDefault(QStringLiteral("sk-legacy"));
    keychain.failWith(platform::KeyringError{platform::KeyringError::Kind::locked, {}});
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
    EXPECT_TRUE(hasLegacyDefault());
    keychain.failWith(std::nullopt);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
    EXPECT_FALSE(hasLegacyDefault());
}

TEST_F(KeyringProviderAPIKeyStoreTest, SavingCleansUpOrParksTheLegacySettingsKey)
{
    setLegacyDefault(QStringLiteral("gsk_groq"));
    store.saveProviderAPIKey(QStringLiteral("dg"), CloudSTTProvider::deepgram);
    EXPECT_EQ(parkedItem(), QByteArray("gsk_groq"));
    EXPECT_FALSE(hasLegacyDefault());

    setLegacyDefault(QStringLiteral("dg-old"));
    store.saveProviderAPIKey(QStringLiteral("dg-new"), CloudSTTProvider::deepgram);
    EXPECT_FALSE(hasLegacyDefault());
    EXPECT_EQ(parkedItem(), QByteArray("gsk_groq"));
}

TEST_F(KeyringProviderAPIKeyStoreTest, FailedSaveTouchesNothingElse)
{
    setLegacyDefault(QStringLiteral("dg-old"));
    keychain.failWith(platform::KeyringError{platform::KeyringError::Kind::unavailable, {}});
    store.saveProviderAPIKey(QStringLiteral("dg-new"), CloudSTTProvider::deepgram);
    keychain.failWith(std::nullopt);
    EXPECT_TRUE(hasLegacyDefault());
    EXPECT_EQ(currentItem(CloudSTTProvider::deepgram), std::nullopt);
}

TEST_F(KeyringProviderAPIKeyStoreTest, ChannelsSeeOnlyTheirOwnItems)
{
    store.saveProviderAPIKey(QStringLiteral("dev-key"), CloudSTTProvider::deepgram);
    KeyringProviderAPIKeyStore production(keychain, defaults,
                                           KeyringProviderAPIKeyStore::defaultKeyringBaseService,
                                           KeyringProviderAPIKeyStore::legacyKeyringBaseService);
    EXPECT_EQ(production.loadProviderAPIKey(CloudSTTProvider::deepgram), std::nullopt);
}

} // namespace
} // namespace rezuror
