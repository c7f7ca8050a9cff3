/*
 * Checks how the launch configuration turns a channel variable and an application identifier into
 * a channel, and how that channel then shapes keyring service names, data folders and the settings
 * path. Value tables pin the word mapping and the order of the two sources first; later tests
 * check the names derived from the same resolution. The taskbar policy is separate: it is read
 * through a store laid over in-memory defaults. Inputs are passed as arguments where possible,
 * while the tests near the end use the folders of a temporary home and the identifier of the build
 * itself.
 */
#include "app/AppLaunchConfiguration.h"
#include "app/BuildSettings.h"
#include "app/UserDefaultsTaskbarPresentationPolicyStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QDir>

#include <optional>

namespace rezuror {
namespace {

using Environment = AppLaunchConfiguration::Environment;

// Holds just the channel variable, so a case does not depend on the real process environment. An
// empty value still sets the variable, which is a different input from the `{}` used for "not
// set".
Environment channelVariable(const QString& value)
{
    return Environment{{QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"), value}};
}

// An input of nullopt means there is no word at all, while QString() is a word that is present but
// empty. An expected nullopt means the word names no channel.
struct NormalizeCase {
    std::optional<QString> input;
    std::optional<QString> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << (c.input ? c.input->toStdString() : std::string("none"));
}

class NormalizedChannelTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizedChannelTest, MapsWordsToChannels)
{
    // Both sides are optionals, so "no channel" cannot be mistaken for an empty string.
    EXPECT_EQ(AppLaunchConfiguration::normalizedKeyringChannel(GetParam().input),
              GetParam().expected);
}

// Surrounding whitespace and case are ignored, then the whole word has to match: "STAGING\n"
// becomes "staging" and gives beta, while "dev beta" gives nothing although each half is a channel
// on its own.
INSTANTIATE_TEST_SUITE_P(
    Words, NormalizedChannelTest,
    testing::Values(NormalizeCase{std::nullopt, std::nullopt},
                    NormalizeCase{QString(), std::nullopt},
                    NormalizeCase{QStringLiteral(" \n\t"), std::nullopt},
                    NormalizeCase{QStringLiteral("dev"), QStringLiteral("dev")},
                    NormalizeCase{QStringLiteral("Development"), QStringLiteral("dev")},
                    NormalizeCase{QStringLiteral("DEBUG"), QStringLiteral("dev")},
                    NormalizeCase{QStringLiteral("local"), QStringLiteral("dev")},
                    NormalizeCase{QStringLiteral("beta"), QStringLiteral("beta")},
                    NormalizeCase{QStringLiteral("STAGING\n"), QStringLiteral("beta")},
                    NormalizeCase{QStringLiteral("preview"), QStringLiteral("beta")},
                    NormalizeCase{QStringLiteral("rc"), QStringLiteral("beta")},
                    NormalizeCase{QStringLiteral("qa"), QStringLiteral("beta")},
                    NormalizeCase{QStringLiteral("test"), QStringLiteral("beta")},
                    NormalizeCase{QStringLiteral("  prod "), QStringLiteral("prod")},
                    NormalizeCase{QStringLiteral("production"), QStringLiteral("prod")},
                    NormalizeCase{QStringLiteral("release"), QStringLiteral("prod")},
                    NormalizeCase{QStringLiteral("nightly"), std::nullopt},
                    NormalizeCase{QStringLiteral("dev beta"), std::nullopt}));

// The expected channel is a plain string, not an optional: with neither a usable variable nor an
// identifier the answer is still prod.
struct ChannelCase {
    std::optional<QString> applicationIdentifier;
    Environment environment;
    QString expected;
};

// The variable is not printed, so the rows for com.rezuror.app with an empty variable and with
// none both read "com.rezuror.app -> prod". Their index in the test name tells them apart.
void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << (c.applicationIdentifier ? c.applicationIdentifier->toStdString() : std::string("none")) << " -> " << c.expected.toStdString();
}

class ResolvedChannelTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(ResolvedChannelTest, VariableWinsThenIdentifierDecides)
{
    EXPECT_EQ(AppLaunchConfiguration::resolvedKeyringChannel(GetParam().applicationIdentifier,
                                                              GetParam().environment),
              GetParam().expected);
}

// Precedence is proved by the rows whose sources disagree, such as a dev identifier with
// "STAGING\n" giving beta. Identifier markers need not be a whole segment or come last: "appdebug"
// and "qa.app" both give dev, and "rc2" gives beta.
INSTANTIATE_TEST_SUITE_P(
    Sources, ResolvedChannelTest,
    testing::Values(
        // The variable wins when it names a channel, whatever the identifier says.
        ChannelCase{QStringLiteral("com.rezuror.app.dev"), channelVariable("STAGING\n"), "beta"},
        ChannelCase{QStringLiteral("com.rezuror.app"), channelVariable("development"), "dev"},
        ChannelCase{std::nullopt, channelVariable("release"), "prod"},
        ChannelCase{QStringLiteral("com.rezuror.app.dev"), channelVariable("prod"), "prod"},
        // An unknown word is ignored; the identifier decides.
        ChannelCase{QStringLiteral("com.rezuror.app.dev"), channelVariable("nightly"), "dev"},
        ChannelCase{QStringLiteral("com.rezuror.app"), channelVariable(""), "prod"},
        // Identifiers.
        ChannelCase{QStringLiteral("com.rezuror.app"), {}, "prod"},
        ChannelCase{QStringLiteral("com.rezuror.app.dev"), {}, "dev"},
        ChannelCase{QStringLiteral("com.rezuror.appdebug"), {}, "dev"},
        ChannelCase{QStringLiteral("com.rezuror.qa.app"), {}, "dev"},
        ChannelCase{QStringLiteral("com.rezuror.app.local"), {}, "dev"},
        ChannelCase{QStringLiteral("  COM.REZUROR.APP.DEV\n"), {}, "dev"},
        ChannelCase{QStringLiteral("com.rezuror.app.rc2"), {}, "beta"},
        ChannelCase{QStringLiteral("com.rezuror.appbeta"), {}, "beta"},
        ChannelCase{QStringLiteral("com.rezuror.staging.app"), {}, "beta"},
        ChannelCase{QStringLiteral("com.rezuror.app.preview"), {}, "beta"},
        // "test" means nothing in an identifier; "qa" there means dev, unlike the variable.
        ChannelCase{QStringLiteral("com.rezuror.app.test"), {}, "prod"},
        ChannelCase{QStringLiteral("com.rezuror.app"), channelVariable("qa"), "beta"},
        ChannelCase{QString(), {}, "prod"},
        ChannelCase{QStringLiteral("   "), {}, "prod"},
        ChannelCase{std::nullopt, {}, "prod"}));

// Production keeps the base name unchanged; the other channels append a dot and the channel, as in
// com.rezuror.provider-keys.beta. Each channel therefore gets a service name of its own.
TEST(KeyringServiceTest, AppendsTheChannelSuffixOutsideProduction)
{
    const QString base = QStringLiteral("com.rezuror.provider-keys");
    const auto production = QStringLiteral("com.rezuror.app");
    EXPECT_EQ(AppLaunchConfiguration::resolvedKeyringService(base, production, {}), base);
    // The identifier alone would give prod here, so the suffix shows that the variable reaches the
    // service name.
    EXPECT_EQ(AppLaunchConfiguration::resolvedKeyringService(base, production,
                                                              channelVariable("beta")),
              base + ".beta");
    EXPECT_EQ(AppLaunchConfiguration::resolvedKeyringService(
                  base, QStringLiteral("com.rezuror.app.dev"), {}),
              base + ".dev");
}

// No base is passed in, so the full names are spelled out. The suffix is the normalised channel
// and not the word given: "Staging" ends in ".beta".
TEST(KeyringServiceTest, SignInSessionServiceFollowsTheChannel)
{
    const auto production = QStringLiteral("com.rezuror.app");
    EXPECT_EQ(AppLaunchConfiguration::resolvedSupabaseAuthKeyringService(production, {}),
              "com.rezuror.auth.gotrue");
    EXPECT_EQ(AppLaunchConfiguration::resolvedSupabaseAuthKeyringService(
                  production, channelVariable("Staging")),
              "com.rezuror.auth.gotrue.beta");
    EXPECT_EQ(AppLaunchConfiguration::resolvedSupabaseAuthKeyringService(
                  QStringLiteral("com.rezuror.app.dev"), {}),
              "com.rezuror.auth.gotrue.dev");
}

// A QVariant lets a row store something other than a string, and nullopt leaves the key unset.
struct PolicyCase {
    std::optional<QVariant> stored;
    TaskbarPresentationPolicy expected;
};

void PrintTo(const PolicyCase& c, std::ostream* os)
{
    *os << (c.stored ? c.stored->toString().toStdString() : std::string("none"));
}

class TaskbarPolicyStoreTest : public testing::TestWithParam<PolicyCase> {};

TEST_P(TaskbarPolicyStoreTest, OnlyTheExactWordHiddenHides)
{
    // Declared before the store that reads from it, so it is destroyed after it.
    platform::InMemoryUserDefaults defaults;
    if (GetParam().stored) {
        // A failed write has to stop the row, because an unset key also loads as visible and would
        // satisfy the visible rows for the wrong reason.
        ASSERT_TRUE(defaults.set("app.launch.dockPresentationPolicy", *GetParam().stored));
    }
    const UserDefaultsTaskbarPresentationPolicyStore store(defaults);
    EXPECT_EQ(store.loadTaskbarPresentationPolicy(), GetParam().expected);
    // The resolver is given the same store and has to return the same policy the store loaded.
    EXPECT_EQ(AppLaunchConfiguration::resolvedTaskbarPresentationPolicy(store), GetParam().expected);
}

// Whatever is not exactly "hidden" falls back to visible, including a different case, a longer
// word and a boolean. Since visible is also the result for an unset key, the "hidden" row is the
// one that proves the key is read.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, TaskbarPolicyStoreTest,
    testing::Values(PolicyCase{std::nullopt, TaskbarPresentationPolicy::visible},
                    PolicyCase{QVariant(QStringLiteral("hidden")), TaskbarPresentationPolicy::hidden},
                    PolicyCase{QVariant(QStringLiteral("visible")),
                               TaskbarPresentationPolicy::visible},
                    PolicyCase{QVariant(QStringLiteral("Hidden")),
                               TaskbarPresentationPolicy::visible},
                    PolicyCase{QVariant(QStringLiteral("invisible")),
                               TaskbarPresentationPolicy::visible},
                    PolicyCase{QVariant(true), TaskbarPresentationPolicy::visible}));

// The parser picks no default: an unknown word gives nullopt. Falling back to visible happens on
// the store's path, where a stored "Hidden" loads as visible.
TEST(TaskbarPresentationPolicyTest, RawValuesRoundTripAndOthersGiveNothing)
{
    EXPECT_EQ(toRawValue(TaskbarPresentationPolicy::hidden), "hidden");
    EXPECT_EQ(toRawValue(TaskbarPresentationPolicy::visible), "visible");
    EXPECT_EQ(taskbarPresentationPolicyFromRawValue("hidden"), TaskbarPresentationPolicy::hidden);
    EXPECT_EQ(taskbarPresentationPolicyFromRawValue("visible"), TaskbarPresentationPolicy::visible);
    EXPECT_EQ(taskbarPresentationPolicyFromRawValue("Visible"), std::nullopt);
    EXPECT_EQ(taskbarPresentationPolicyFromRawValue(""), std::nullopt);
}

// Folders join the channel with a dash, unlike the dot in keyring services, and production again
// has no suffix. The word is normalised first, so "rc" leads to rezuror-beta.
TEST(ApplicationSupportRootTest, DataFolderPlusChannelFolder)
{
    const auto production = QStringLiteral("com.rezuror.app");
    const QString data = QStringLiteral("/home/someone/.local/share");
    EXPECT_EQ(AppLaunchConfiguration::applicationSupportRoot(data, production, {}),
              data + "/rezuror");
    EXPECT_EQ(AppLaunchConfiguration::applicationSupportRoot(data, production,
                                                             channelVariable("dev")),
              data + "/rezuror-dev");
    EXPECT_EQ(AppLaunchConfiguration::applicationSupportRoot(data, production,
                                                             channelVariable("rc")),
              data + "/rezuror-beta");
}

// A missing data folder is passed on as nullopt through both calls, so no relative path is ever
// built from a folder name alone.
TEST(ApplicationSupportRootTest, NoDataFolderMeansNoRootAndNoRetentionFolders)
{
    const auto root = AppLaunchConfiguration::applicationSupportRoot(
        std::nullopt, QStringLiteral("com.rezuror.app"), {});
    EXPECT_EQ(root, std::nullopt);
    EXPECT_EQ(AppLaunchConfiguration::folderInApplicationSupportRoot(
                  root, AppLaunchConfiguration::dictationAudioFolderName),
              std::nullopt);
    EXPECT_EQ(AppLaunchConfiguration::folderInApplicationSupportRoot(
                  QStringLiteral("/data/rezuror"), AppLaunchConfiguration::meetingAudioFolderName),
              "/data/rezuror/meeting-audio");
}

TEST(ApplicationSupportRootTest, UsesTheXdgDataHomeOfTheUser)
{
    // Has to exist before the calls below, which look up the user's folders themselves instead of
    // being given one.
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const auto root = AppLaunchConfiguration::applicationSupportRoot(
        QStringLiteral("com.rezuror.app.beta"), {});
    ASSERT_TRUE(root.has_value());
    // Cleaning both sides removes doubled slashes, so only a real difference in the path fails.
    EXPECT_EQ(QDir::cleanPath(*root), QDir::cleanPath(home.dataHome() + "/rezuror-beta"));
    const auto settings = AppLaunchConfiguration::standardUserDefaultsPath(
        QStringLiteral("com.rezuror.app.beta"), {});
    ASSERT_TRUE(settings.has_value());
    // Settings belong under the config home, not the data home. Just the start of the path is
    // checked, which leaves the file name open.
    EXPECT_TRUE(QDir::cleanPath(*settings).startsWith(
        QDir::cleanPath(home.configHome() + "/rezuror-beta/")))
        << settings->toStdString();
}

TEST(BuildChannelTest, DevelopmentBuildsResolveToTheDevChannel)
{
    const auto identifier = AppLaunchConfiguration::currentApplicationIdentifier();
    ASSERT_TRUE(identifier.has_value());
    // The empty environment keeps a channel variable set on the machine from changing the result.
    const QString channel = AppLaunchConfiguration::resolvedKeyringChannel(identifier, {});
    if (BuildSettings::isDevelopmentBuild()) {
        EXPECT_EQ(channel, "dev") << identifier->toStdString();
        // Stricter than the channel check, since an identifier such as com.rezuror.appdebug would
        // resolve to dev as well.
        EXPECT_TRUE(identifier->endsWith(".dev"));
    } else {
        // Other builds may be beta or prod, so the check only rules out dev.
        EXPECT_NE(channel, "dev") << identifier->toStdString();
        EXPECT_TRUE(BuildSettings::translationDevelopmentKey().isEmpty());
    }
}

} // namespace
} // namespace rezuror
