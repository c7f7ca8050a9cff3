/*
 * Decides which release channel the program runs as (dev, beta or prod) and derives from it the
 * names that keep the channels' data apart: keyring service, application support folder and
 * settings document. The channel comes from an environment variable when that holds a known word,
 * otherwise from the application identifier, with prod as the fallback. The same channel also
 * gives the default for skipping the sign-in gate. The resolving functions take the identifier and
 * environment as arguments, so one run should pass the same pair throughout, or its folders and
 * keyring names could disagree.
 */
#include "app/AppLaunchConfiguration.h"

#include "app/BuildSettings.h"
#include "app/TaskbarPresentationPolicyStoring.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/foundation/StandardLocations.h"

#include <QDir>
#include <QProcessEnvironment>

#include <initializer_list>

namespace rezuror {

namespace {

// These are the results of channel resolution, and the code below compares against them; any value
// other than the first two gets the plain, unsuffixed names.
const QString devChannel = QStringLiteral("dev");
const QString betaChannel = QStringLiteral("beta");
const QString prodChannel = QStringLiteral("prod");

bool isOneOf(const QString& value, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (value == QLatin1String(word)) {
            return true;
        }
    }
    return false;
}

bool containsAny(const QString& value, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (value.contains(QLatin1String(part))) {
            return true;
        }
    }
    return false;
}

bool endsWithAny(const QString& value, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (value.endsWith(QLatin1String(suffix))) {
            return true;
        }
    }
    return false;
}

// Note that the identifier speaks a different dialect from the variable: "qa" in an
// identifier marks a development build, and "test" means nothing there.
QString channelFromApplicationIdentifier(const std::optional<QString>& applicationIdentifier)
{
    // No identifier, or a blank one, counts as prod, so a build without one uses the unsuffixed
    // names.
    if (!applicationIdentifier) {
        return prodChannel;
    }
    const QString identifier = applicationIdentifier->trimmed().toLower();
    if (identifier.isEmpty()) {
        return prodChannel;
    }
    // A dotted part matches anywhere, so "com.example.devtools" is dev through ".dev"; the bare
    // suffixes catch endings without a dot, such as "com.example.app-dev". This test comes before
    // the beta one, so "com.example.beta.dev" is dev.
    if (containsAny(identifier, {".dev", ".debug", ".qa", ".local"})
        || endsWithAny(identifier, {"dev", "debug", "qa", "local"})) {
        return devChannel;
    }
    // Only "beta" also works as a bare suffix: "com.example.app-beta" is beta, but
    // "com.example.app-staging" has no ".staging" and falls through to prod.
    if (containsAny(identifier, {".beta", ".staging", ".preview", ".rc"})
        || endsWithAny(identifier, {"beta"})) {
        return betaChannel;
    }
    return prodChannel;
}

} // namespace

const QString AppLaunchConfiguration::keychainChannelVariable =
    QStringLiteral("REZUROR_KEYCHAIN_CHANNEL");
const QString AppLaunchConfiguration::settingsWindowIdentifier =
    QStringLiteral("app.settings.window");
// The base name that the channel suffix is added to. Changing it would make the program look for
// saved sessions under another service name.
const QString AppLaunchConfiguration::supabaseAuthKeyringBaseService =
    QStringLiteral("com.rezuror.auth.gotrue");
const QString AppLaunchConfiguration::dictationAudioFolderName = QStringLiteral("dictation-audio");
const QString AppLaunchConfiguration::debugAudioFolderName = QStringLiteral("debug-audio");
const QString AppLaunchConfiguration::meetingAudioFolderName = QStringLiteral("meeting-audio");

// Turns an empty build setting into no value, which channel resolution reads as prod.
std::optional<QString> AppLaunchConfiguration::currentApplicationIdentifier()
{
    const QString identifier = BuildSettings::applicationIdentifier();
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    return identifier;
}

// Copies the process environment into a plain map, a snapshot that later changes to the variables
// do not reach.
AppLaunchConfiguration::Environment AppLaunchConfiguration::currentEnvironment()
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    Environment environment;
    const QStringList names = system.keys();
    for (const QString& name : names) {
        environment.insert(name, system.value(name));
    }
    return environment;
}

// Case and surrounding spaces do not matter: " Staging " gives beta. An unknown word gives no
// value rather than prod, so that the caller can fall back to the identifier.
std::optional<QString> AppLaunchConfiguration::normalizedKeyringChannel(
    const std::optional<QString>& value)
{
    if (!value) {
        return std::nullopt;
    }
    const QString word = value->trimmed().toLower();
    if (word.isEmpty()) {
        return std::nullopt;
    }
    if (isOneOf(word, {"dev", "development", "debug", "local"})) {
        return devChannel;
    }
    if (isOneOf(word, {"beta", "staging", "preview", "rc", "qa", "test"})) {
        return betaChannel;
    }
    if (isOneOf(word, {"prod", "production", "release"})) {
        return prodChannel;
    }
    return std::nullopt;
}

QString AppLaunchConfiguration::resolvedKeyringChannel(
    const std::optional<QString>& applicationIdentifier, const Environment& environment)
{
    // The variable wins over the identifier only when its word is known. With "qa" set, an
    // identifier ending in ".dev" still gives beta; with a misspelt word the identifier decides
    // and gives dev.
    const auto variable = environment.constFind(keychainChannelVariable);
    if (variable != environment.constEnd()) {
        if (auto channel = normalizedKeyringChannel(*variable)) {
            return *channel;
        }
    }
    return channelFromApplicationIdentifier(applicationIdentifier);
}

// For the base "com.rezuror.auth.gotrue" this gives the same name with ".dev" or ".beta" added,
// and the bare name for prod. Entries saved in one channel are therefore not found by another.
QString AppLaunchConfiguration::resolvedKeyringService(
    const QString& baseService, const std::optional<QString>& applicationIdentifier,
    const Environment& environment)
{
    const QString channel = resolvedKeyringChannel(applicationIdentifier, environment);
    if (channel == devChannel) {
        return baseService + QStringLiteral(".dev");
    }
    if (channel == betaChannel) {
        return baseService + QStringLiteral(".beta");
    }
    return baseService;
}

QString AppLaunchConfiguration::resolvedSupabaseAuthKeyringService(
    const std::optional<QString>& applicationIdentifier, const Environment& environment)
{
    return resolvedKeyringService(supabaseAuthKeyringBaseService, applicationIdentifier,
                                   environment);
}

const QString AppLaunchConfiguration::bypassAuthVariable = QStringLiteral("REZUROR_BYPASS_AUTH");

// A recognised yes or no word settles the answer whatever the channel, so "off" brings the gate
// back in a dev build. An unset, empty or unknown value leaves the decision to the channel, and
// only dev skips the gate.
bool AppLaunchConfiguration::shouldBypassAuthGateForDevelopment(
    const std::optional<QString>& applicationIdentifier, const Environment& environment)
{
    const auto variable = environment.constFind(bypassAuthVariable);
    if (variable != environment.constEnd()) {
        const QString value = variable->trimmed().toLower();
        for (const char* yes : {"1", "true", "yes", "on"}) {
            if (value == QLatin1String(yes))
                return true;
        }
        for (const char* no : {"0", "false", "no", "off"}) {
            if (value == QLatin1String(no))
                return false;
        }
    }
    return resolvedKeyringChannel(applicationIdentifier, environment) == devChannel;
}

TaskbarPresentationPolicy AppLaunchConfiguration::resolvedTaskbarPresentationPolicy(
    const TaskbarPresentationPolicyStoring& store)
{
    return store.loadTaskbarPresentationPolicy();
}

// Shared by the application support root and the settings path, so both use the same folder name
// for a channel. Renaming a folder here would leave its existing data behind.
QString AppLaunchConfiguration::channelFolderName(const QString& channel)
{
    if (channel == devChannel) {
        return QStringLiteral("rezuror-dev");
    }
    if (channel == betaChannel) {
        return QStringLiteral("rezuror-beta");
    }
    return QStringLiteral("rezuror");
}

std::optional<QString> AppLaunchConfiguration::applicationSupportRoot(
    const std::optional<QString>& applicationIdentifier, const Environment& environment)
{
    return applicationSupportRoot(platform::StandardLocations::applicationSupportDirectory(),
                                  applicationIdentifier, environment);
}

std::optional<QString> AppLaunchConfiguration::applicationSupportRoot(
    const std::optional<QString>& applicationSupportDirectory,
    const std::optional<QString>& applicationIdentifier, const Environment& environment)
{
    // An empty directory is treated like a missing one; otherwise the folder name would be joined
    // to an empty path and give a relative location.
    if (!applicationSupportDirectory || applicationSupportDirectory->isEmpty()) {
        return std::nullopt;
    }
    const QString folder =
        channelFolderName(resolvedKeyringChannel(applicationIdentifier, environment));
    // This only builds the path; the folder is not created here.
    return QDir(*applicationSupportDirectory).filePath(folder);
}

// Passes a missing root on as a missing folder, so callers can chain it after
// applicationSupportRoot and check once at the end.
std::optional<QString> AppLaunchConfiguration::folderInApplicationSupportRoot(
    const std::optional<QString>& root, const QString& folderName)
{
    if (!root) {
        return std::nullopt;
    }
    return QDir(*root).filePath(folderName);
}

std::optional<QString> AppLaunchConfiguration::standardUserDefaultsPath(
    const std::optional<QString>& applicationIdentifier, const Environment& environment)
{
    // Settings live under the user's config directory, not the application support one, so this
    // path can be missing while the support root exists, or the other way round.
    const auto configDirectory = platform::StandardLocations::userConfigDirectory();
    if (!configDirectory || configDirectory->isEmpty()) {
        return std::nullopt;
    }
    return platform::JsonFileUserDefaults::documentPath(
        *configDirectory,
        channelFolderName(resolvedKeyringChannel(applicationIdentifier, environment)));
}

} // namespace rezuror
