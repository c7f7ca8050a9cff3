/*
 * Checks a store that keeps one API key per speech provider in a keyring and moves an older,
 * single key to the provider it belongs to. The fixture runs the store on an in-memory keyring and
 * in-memory settings, so a test can plant items, load or save through the store, and then look
 * into both places directly. An old key found in the settings goes to its owner's own item when
 * the owner loads, and waits under the legacy service when another provider is served first. The
 * closing tests count keyring reads and compare the batch load with loading provider by provider.
 */
#include "cloud/KeyringProviderAPIKeyStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/keyring/InMemoryKeyring.h"
#include "support/ForwardingKeyring.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace rezuror {
namespace {

// The store takes its service names from outside, so tests run under names of their own.
// ChannelsSeeOnlyTheirOwnItems needs them to differ from the store's default services.
const QString service = QStringLiteral("com.rezuror.byo.provider.api.key.dev");
const QString legacyService = QStringLiteral("com.rezuror.cloud.api.key.dev");

class KeyringProviderAPIKeyStoreTest : public testing::Test {
protected:
    // A read that fails and an item that is absent both come back as nullopt. A test that made the
    // keyring fail must lift the failure before it draws conclusions from this.
    std::optional<QByteArray> item(const QString& itemService, const QString& account)
    {
        auto read = keychain.readPassword(itemService, account);
        return read ? *read : std::nullopt;
    }
    // Takes the account name from the store itself, so it would follow a renaming; the first test
    // pins one name as a literal for that reason.
    std::optional<QByteArray> currentItem(CloudSTTProvider provider)
    {
        return item(service, KeyringProviderAPIKeyStore::keychainAccount(provider));
    }
    // The settings name is spelled out here, which pins it: a store looking under another name
    // would not find the value and the take-over tests would fail.
    void setLegacyDefault(const QString& value)
    {
        defaults.setString(QStringLiteral("dictation.cloud.api.key"), value);
    }
    bool hasLegacyDefault() const
    {
        return defaults.contains(QStringLiteral("dictation.cloud.api.key"));
    }
    // The parking place is one keyring item under the legacy service, with the same text as the
    // settings name for its account. It has room for a single key.
    std::optional<QByteArray> parkedItem()
    {
        return item(legacyService, QStringLiteral("dictation.cloud.api.key"));
    }

    platform::InMemoryKeyring keychain;
    platform::InMemoryUserDefaults defaults;
    // Must stay below keychain and defaults: members are built in order of declaration and
    // destroyed in reverse, so both exist for as long as the store does.
    KeyringProviderAPIKeyStore store{keychain, defaults, service, legacyService};
};

TEST_F(KeyringProviderAPIKeyStoreTest, SavesTrimmedUnderTheProvidersAccountAndReadsItBack)
{
    // Leading spaces and the trailing newline, as a pasted key may carry them, must be gone before
    // the key is written, not just when it is read.
    store.saveProviderAPIKey(QStringLiteral("  dg-key-1\n"), CloudSTTProvider::deepgram);
    EXPECT_EQ(currentItem(CloudSTTProvider::deepgram), QByteArray("dg-key-1"));
    // The account is written out in full because saved keys are found by it; changing the name
    // would leave existing items unread.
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

// Saving a blank key is how a key is removed, and it has to clear two items: the provider's
// current one and its older one under the legacy service.
TEST_F(KeyringProviderAPIKeyStoreTest, BlankSaveRemovesTheCurrentAndTheLegacyProviderItem)
{
    store.saveProviderAPIKey(QStringLiteral("dg"), CloudSTTProvider::deepgram);
    // Planted directly in the keyring under the older per-provider account, which is a different
    // item from the parked single key.
    ASSERT_TRUE(keychain
                    .savePassword(legacyService,
                                  KeyringProviderAPIKeyStore::legacyProviderKeyringAccount(
                                      CloudSTTProvider::deepgram),
                                  "old")
                    .has_value());
    store.saveProviderAPIKey(QStringLiteral(" \n\t "), CloudSTTProvider::deepgram);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), std::nullopt);
    // Counting every item also shows that the blank save did not leave an empty item behind.
    EXPECT_EQ(keychain.itemCount(), 0u);
}

TEST_F(KeyringProviderAPIKeyStoreTest, ItemThatIsNotUtf8OrBlankReadsAsNoKey)
{
    // The bytes 0xff and 0xfe occur in no UTF-8 text, so this item cannot be decoded. It must read
    // as no key, not as a key with replacement characters.
    ASSERT_TRUE(keychain
                    .savePassword(service,
                                  KeyringProviderAPIKeyStore::keychainAccount(
                                      CloudSTTProvider::groq),
                                  QByteArray("\xff\xfe\x80", 3))
                    .has_value());
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
    // Saves over the same item. Three spaces decode well but trim to nothing, which also counts as
    // no key.
    ASSERT_TRUE(keychain
                    .savePassword(service,
                                  KeyringProviderAPIKeyStore::keychainAccount(
                                      CloudSTTProvider::groq),
                                  "   ")
                    .has_value());
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
}

// The guess trims the key and ignores case, so "  GSK_ABC " is Groq's like "gsk_abc". The hyphen
// in "sk-" matters: "sk_live" has an underscore, matches neither prefix and falls to Deepgram, the
// owner of whatever is not recognised.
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

// The owner's load does the whole move: it answers with the trimmed key, writes it to the owner's
// item and removes the settings copy.
TEST_F(KeyringProviderAPIKeyStoreTest, OwnersLoadTakesTheLegacySettingsKeyOver)
{
    setLegacyDefault(QStringLiteral(" sk-legacy "));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
    EXPECT_EQ(currentItem(CloudSTTProvider::openAI), QByteArray("sk-legacy"));
    EXPECT_FALSE(hasLegacyDefault());
    // The settings copy is gone by now, so this second answer has to come from the keyring item.
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
}

// "sk-legacy" is OpenAI's by its prefix. A load for another provider may move it out of the
// settings, but must neither return it nor store it as that provider's own key.
TEST_F(KeyringProviderAPIKeyStoreTest, AnotherProvidersLoadParksTheLegacyKeyUntilItsOwnerTakesItOver)
{
    // The start-up reads every provider's key, Deepgram first.
    setLegacyDefault(QStringLiteral("sk-legacy"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), std::nullopt);
    // Parking is a move: the key is in the keyring before it is missing from the settings, so one
    // copy exists at the end.
    EXPECT_EQ(parkedItem(), QByteArray("sk-legacy"));
    EXPECT_FALSE(hasLegacyDefault());
    // No other provider is ever handed it.
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::assemblyAI), std::nullopt);
    // Deepgram asks a second time because the key now sits in the parking place, a different path
    // from the first load, which met it in the settings.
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
    // This load is here for its side effect: OpenAI does not own a "gsk_" key, so the key is
    // parked.
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), std::nullopt);
    ASSERT_EQ(parkedItem(), QByteArray("gsk_old"));
    store.saveProviderAPIKey(QStringLiteral("sk-new"), CloudSTTProvider::openAI);
    EXPECT_EQ(parkedItem(), QByteArray("gsk_old")); // not OpenAI's to drop
    store.saveProviderAPIKey(QStringLiteral("gsk_new"), CloudSTTProvider::groq);
    // Were the old key left parked, it could return as Groq's key after the new one is removed,
    // since an owner without a key takes over what is parked for it.
    EXPECT_EQ(parkedItem(), std::nullopt);
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), QStringLiteral("gsk_new"));
}

// "assembly-key" has neither known prefix, so the fallback makes it Deepgram's and Deepgram's load
// takes it over at once.
TEST_F(KeyringProviderAPIKeyStoreTest, AnUnrecognisedLegacyKeyGoesToDeepgramAndBlanksDisappear)
{
    setLegacyDefault(QStringLiteral("assembly-key"));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::deepgram), QStringLiteral("assembly-key"));
    // A blank value has no owner to wait for, so a load for any provider, here Groq, can discard
    // it.
    setLegacyDefault(QStringLiteral("   "));
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::groq), std::nullopt);
    EXPECT_FALSE(hasLegacyDefault());
}

// While the keyring refuses to work, the settings hold the sole copy of the key. The load still
// returns it but must not delete it, or the key would be lost.
TEST_F(KeyringProviderAPIKeyStoreTest, FailedTakeOverStillAnswersAndKeepsTheSettingsCopy)
{
    setLegacyDefault(QStringLiteral("sk-legacy"));
    // The failure stays in force for the calls that follow until failWith is given nullopt.
    keychain.failWith(platform::KeyringError{platform::KeyringError::Kind::locked, {}});
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
    EXPECT_TRUE(hasLegacyDefault());
    keychain.failWith(std::nullopt);
    // The take-over is tried again on the next load; now that the keyring accepts the key, the
    // settings copy may go.
    EXPECT_EQ(store.loadProviderAPIKey(CloudSTTProvider::openAI), QStringLiteral("sk-legacy"));
    EXPECT_FALSE(hasLegacyDefault());
}

// A save also deals with an old key in the settings, and what happens to it depends on whose it
// is.
TEST_F(KeyringProviderAPIKeyStoreTest, SavingCleansUpOrParksTheLegacySettingsKey)
{
    setLegacyDefault(QStringLiteral("gsk_groq"));
    // The settings key is Groq's by its prefix while the save is for Deepgram, so it is parked for
    // Groq instead of being thrown away.
    store.saveProviderAPIKey(QStringLiteral("dg"), CloudSTTProvider::deepgram);
    EXPECT_EQ(parkedItem(), QByteArray("gsk_groq"));
    EXPECT_FALSE(hasLegacyDefault());

    setLegacyDefault(QStringLiteral("dg-old"));
    // "dg-old" counts as Deepgram's, and the save has just replaced it, so it is dropped.
    store.saveProviderAPIKey(QStringLiteral("dg-new"), CloudSTTProvider::deepgram);
    EXPECT_FALSE(hasLegacyDefault());
    // Had "dg-old" been parked as well, it would have overwritten the Groq key in the single
    // parking place.
    EXPECT_EQ(parkedItem(), QByteArray("gsk_groq"));
}

// The save must succeed before the old key is cleaned up. Otherwise a failed save would lose both
// the new key and the old one.
TEST_F(KeyringProviderAPIKeyStoreTest, FailedSaveTouchesNothingElse)
{
    setLegacyDefault(QStringLiteral("dg-old"));
    keychain.failWith(platform::KeyringError{platform::KeyringError::Kind::unavailable, {}});
    store.saveProviderAPIKey(QStringLiteral("dg-new"), CloudSTTProvider::deepgram);
    // Lifted before the checks, because currentItem gives nullopt for a failing keyring too and
    // would prove nothing.
    keychain.failWith(std::nullopt);
    EXPECT_TRUE(hasLegacyDefault());
    EXPECT_EQ(currentItem(CloudSTTProvider::deepgram), std::nullopt);
}

// Both stores share one keyring and one set of settings and differ in their service names alone,
// so the names are what keeps the development key out of the other channel.
TEST_F(KeyringProviderAPIKeyStoreTest, ChannelsSeeOnlyTheirOwnItems)
{
    store.saveProviderAPIKey(QStringLiteral("dev-key"), CloudSTTProvider::deepgram);
    KeyringProviderAPIKeyStore production(keychain, defaults,
                                           KeyringProviderAPIKeyStore::defaultKeyringBaseService,
                                           KeyringProviderAPIKeyStore::legacyKeyringBaseService);
    EXPECT_EQ(production.loadProviderAPIKey(CloudSTTProvider::deepgram), std::nullopt);
}

// A keyring that counts how often it is asked, and otherwise is the one it wraps.
class CountingKeyring final : public test::ForwardingKeyring {
public:
    using ForwardingKeyring::ForwardingKeyring;

    // Counts before forwarding, so a read that fails is counted as well.
    std::expected<std::optional<QByteArray>, platform::KeyringError>
    readPassword(const QString& itemService, const QString& account) override
    {
        ++singleReads;
        return ForwardingKeyring::readPassword(itemService, account);
    }
    // A batch counts once, however many items it names.
    std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>
    readPasswords(const std::vector<platform::KeyringItemName>& items) override
    {
        ++batchReads;
        return ForwardingKeyring::readPasswords(items);
    }

    int singleReads = 0;
    int batchReads = 0;
};

TEST_F(KeyringProviderAPIKeyStoreTest, AllKeysComeFromOneReadOfTheKeyring)
{
    store.saveProviderAPIKey(QStringLiteral("dg"), CloudSTTProvider::deepgram);
    store.saveProviderAPIKey(QStringLiteral("sk-open"), CloudSTTProvider::openAI);
    // The keys were saved through the plain store, so the counts begin at zero with the load under
    // test.
    CountingKeyring counting(keychain);
    KeyringProviderAPIKeyStore counted(counting, defaults, service, legacyService);

    const auto keys = counted.loadProviderAPIKeys();
    // The result has an entry for every provider, with nullopt where no key is saved; a missing
    // entry would make the maps unequal.
    const std::map<CloudSTTProvider, std::optional<QString>> expected{
        {CloudSTTProvider::deepgram, QStringLiteral("dg")},
        {CloudSTTProvider::openAI, QStringLiteral("sk-open")},
        {CloudSTTProvider::groq, std::nullopt},
        {CloudSTTProvider::assemblyAI, std::nullopt},
    };
    EXPECT_EQ(keys, expected);
    // The settings are empty here, so no take-over is involved and one batch read has to be
    // enough.
    EXPECT_EQ(counting.batchReads, 1);
    EXPECT_EQ(counting.singleReads, 0);
}

// Whatever the keyring and the settings hold, reading all keys at once answers, and leaves
// behind, exactly what loading each provider in turn does.
TEST(KeyringProviderAPIKeyStoreAllAtOnce, AnswersAndMigratesAsLoadingEachProviderInTurn)
{
    // setUp runs twice for each scenario, once per keyring, so it must build the same state each
    // time. The failure is kept apart from it because setting up needs a keyring that works.
    struct Scenario {
        const char* name;
        std::function<void(platform::InMemoryKeyring&, platform::InMemoryUserDefaults&)> setUp;
        std::optional<platform::KeyringError::Kind> failure;
    };
    // ASSERT_TRUE needs a function returning void and leaves just this lambda when it fails; the
    // scenario then goes on with the failure recorded.
    const auto put = [](platform::InMemoryKeyring& keyring, const QString& itemService,
                        const QString& account, const QByteArray& secret) {
        ASSERT_TRUE(keyring.savePassword(itemService, account, secret).has_value());
    };
    const auto primary = [](CloudSTTProvider provider) {
        return KeyringProviderAPIKeyStore::keychainAccount(provider);
    };
    const QString parked = KeyringProviderAPIKeyStore::legacySingleKeyringAccount;
    const QString settingsKey = KeyringProviderAPIKeyStore::legacyDefaultsKey;
    const std::vector<Scenario> scenarios{
        {"nothing saved", [](auto&, auto&) {}, std::nullopt},
        {"two providers' keys",
         [&](auto& k, auto&) {
             // Planted untrimmed, past the store's own save, so that both ways of loading have to
             // trim it.
             put(k, service, primary(CloudSTTProvider::deepgram), " dg \n");
             put(k, service, primary(CloudSTTProvider::openAI), "sk-open");
         },
         std::nullopt},
        {"a parked Groq key", [&](auto& k, auto&) { put(k, legacyService, parked, "gsk_parked"); },
         std::nullopt},
        {"a parked key whose owner has its own",
         [&](auto& k, auto&) {
             // OpenAI has a key of its own and another one parked for it, so both ways must agree
             // on which one is returned and what becomes of the other.
             put(k, service, primary(CloudSTTProvider::openAI), "sk-own");
             put(k, legacyService, parked, "sk-parked");
         },
         std::nullopt},
        {"an item that is no key beside a parked key of its owner",
         [&](auto& k, auto&) {
             // Groq's item exists but cannot be decoded, and Deepgram's holds just spaces. Finding
             // an item must not be mistaken for finding a key while a usable one is parked for
             // Groq.
             put(k, service, primary(CloudSTTProvider::groq), QByteArray("\xff\xfe", 2));
             put(k, service, primary(CloudSTTProvider::deepgram), "   ");
             put(k, legacyService, parked, "gsk_parked");
         },
         std::nullopt},
        {"a Groq key in the settings",
         [&](auto&, auto& d) { d.setString(settingsKey, QStringLiteral("gsk_settings")); },
         std::nullopt},
        {"a Groq key in the settings and a parked OpenAI key",
         [&](auto& k, auto& d) {
             // Both old places are filled, with keys of different owners, and there is one parking
             // item. What is left at the end can depend on the order of the steps.
             d.setString(settingsKey, QStringLiteral("gsk_settings"));
             put(k, legacyService, parked, "sk-parked");
         },
         std::nullopt},
        {"a Deepgram key in the settings",
         [&](auto&, auto& d) { d.setString(settingsKey, QStringLiteral("dg-settings")); },
         std::nullopt},
        {"a blank settings key",
         [&](auto&, auto& d) { d.setString(settingsKey, QStringLiteral("   ")); }, std::nullopt},
        {"a locked keyring with an OpenAI key in the settings",
         [&](auto&, auto& d) { d.setString(settingsKey, QStringLiteral("sk-settings")); },
         platform::KeyringError::Kind::locked},
        {"a keyring that does not answer",
         [&](auto& k, auto&) { put(k, service, primary(CloudSTTProvider::deepgram), "dg"); },
         platform::KeyringError::Kind::notResponding},
    };

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Loading also moves keys, so each way gets its own keyring and settings; on shared ones
        // the first load would change what the second finds.
        platform::InMemoryKeyring batchKeyring, stepKeyring;
        platform::InMemoryUserDefaults batchDefaults, stepDefaults;
        scenario.setUp(batchKeyring, batchDefaults);
        scenario.setUp(stepKeyring, stepDefaults);
        if (scenario.failure) {
            batchKeyring.failWith(platform::KeyringError{*scenario.failure, {}});
            stepKeyring.failWith(platform::KeyringError{*scenario.failure, {}});
        }
        KeyringProviderAPIKeyStore batch(batchKeyring, batchDefaults, service, legacyService);
        KeyringProviderAPIKeyStore step(stepKeyring, stepDefaults, service, legacyService);

        const auto all = batch.loadProviderAPIKeys();
        std::map<CloudSTTProvider, std::optional<QString>> each;
        // Goes through the providers in the order of allCloudSTTProviders, which matters because
        // one provider's load can park a key that a later one takes over.
        for (const CloudSTTProvider provider : allCloudSTTProviders)
            each[provider] = step.loadProviderAPIKey(provider);
        EXPECT_EQ(all, each);

        // The state left behind can be read again only once the failure is lifted; the answers
        // above were taken with it in force.
        batchKeyring.failWith(std::nullopt);
        stepKeyring.failWith(std::nullopt);
        // Lists the places a key may be in: the parked item, and for each provider its current and
        // its older item.
        std::vector<platform::KeyringItemName> items{{legacyService, parked}};
        for (const CloudSTTProvider provider : allCloudSTTProviders) {
            items.push_back({service, primary(provider)});
            items.push_back(
                {legacyService, KeyringProviderAPIKeyStore::legacyProviderKeyringAccount(provider)});
        }
        const auto batchItems = batchKeyring.readPasswords(items);
        const auto stepItems = stepKeyring.readPasswords(items);
        ASSERT_TRUE(batchItems.has_value() && stepItems.has_value());
        EXPECT_EQ(*batchItems, *stepItems);
        // Catches items left under names that are not in the list above.
        EXPECT_EQ(batchKeyring.itemCount(), stepKeyring.itemCount());
        EXPECT_EQ(batchDefaults.snapshot(), stepDefaults.snapshot());
    }
}

} // namespace
} // namespace rezuror
