#pragma once

#include "app/TaskbarPresentationPolicy.h"

#include <QHash>
#include <QString>

#include <optional>

namespace rezuror {

class TaskbarPresentationPolicyStoring;

// What the program decides at launch from its application identifier (the id its desktop
// file goes by), its environment and one setting. Everything here is a pure function of its
// arguments, so that every subsystem resolves channel, keyring services and folders the same
// way; callers pass the application identifier and the environment of the moment
// (`currentApplicationIdentifier()`, `currentEnvironment()`).
//
// The build channel separates the keyring items and data folders of side-by-side builds.
// It is always "dev", "beta" or "prod" once resolved.
class AppLaunchConfiguration {
public:
    using Environment = QHash<QString, QString>;

    AppLaunchConfiguration() = delete;

    static const QString keychainChannelVariable;   // "REZUROR_KEYCHAIN_CHANNEL"
    static const QString settingsWindowIdentifier;  // "app.settings.window"
    static const QString supabaseAuthKeyringBaseService; // "com.rezuror.auth.gotrue"

    // Folders inside the Application Support root of the channel.
    static const QString dictationAudioFolderName; // kept dictation recordings
    static const QString debugAudioFolderName;     // debug audio artifacts
    static const QString meetingAudioFolderName;   // kept meeting system audio

    // The build's own identifier (a build-time constant) and the process environment.
    static std::optional<QString> currentApplicationIdentifier();
    static Environment currentEnvironment();

    // "dev", "development", "debug", "local" → "dev"; "beta", "staging", "preview", "rc",
    // "qa", "test" → "beta"; "prod", "production", "release" → "prod"; compared trimmed and
    // lower-cased. Any other word, an empty value or no value gives no channel.
    static std::optional<QString> normalizedKeyringChannel(const std::optional<QString>& value);

    // The channel variable when it names a channel, otherwise what the application
    // identifier says, otherwise "prod".
    static QString resolvedKeyringChannel(const std::optional<QString>& applicationIdentifier,
                                           const Environment& environment);

    // `baseService` with ".dev" or ".beta" appended outside production.
    static QString resolvedKeyringService(const QString& baseService,
                                           const std::optional<QString>& applicationIdentifier,
                                           const Environment& environment);

    // The keyring service of the sign-in session.
    static QString resolvedSupabaseAuthKeyringService(
        const std::optional<QString>& applicationIdentifier, const Environment& environment);

    // Whether the development account replaces signing in. "REZUROR_BYPASS_AUTH", trimmed
    // and lower-cased: "1", "true", "yes", "on" give true, "0", "false", "no", "off" false;
    // anything else or no value: true exactly on the "dev" channel. Only a development
    // build asks (the composition root); a release build never bypasses.
    static bool
    shouldBypassAuthGateForDevelopment(const std::optional<QString>& applicationIdentifier,
                                       const Environment& environment);
    static const QString bypassAuthVariable; // "REZUROR_BYPASS_AUTH"

    static TaskbarPresentationPolicy resolvedTaskbarPresentationPolicy(
        const TaskbarPresentationPolicyStoring& store);

    // "rezuror", "rezuror-dev" or "rezuror-beta": the folder of the channel under the data
    // and config roots.
    static QString channelFolderName(const QString& channel);

    // The Application Support root of the channel: the user's data folder plus the channel
    // folder; no root when the user has no data folder.
    static std::optional<QString> applicationSupportRoot(
        const std::optional<QString>& applicationIdentifier, const Environment& environment);
    // The same rule for a given data folder (none: no root).
    static std::optional<QString> applicationSupportRoot(
        const std::optional<QString>& applicationSupportDirectory,
        const std::optional<QString>& applicationIdentifier, const Environment& environment);

    // A folder inside the root; none when there is no root.
    static std::optional<QString> folderInApplicationSupportRoot(
        const std::optional<QString>& root, const QString& folderName);

    // The standard settings document of the channel under the user's config folder; none
    // when the user has no config folder.
    static std::optional<QString> standardUserDefaultsPath(
        const std::optional<QString>& applicationIdentifier, const Environment& environment);
};

} // namespace rezuror
