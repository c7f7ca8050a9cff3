/*
 * Works out the program's folders from the environment on each call, with nothing cached. The data
 * and config functions only compute a path and leave the disk alone, while the temporary and
 * recording functions also pass theirs through ensurePrivateDirectory and return its reason on
 * failure.
 */
#include "platform/foundation/StandardLocations.h"

#include "platform/foundation/PrivateFiles.h"

#include <QDir>

#include <unistd.h>

namespace rezuror::platform::StandardLocations {

namespace {

// With HOME=/home/u, a variable set to /srv/d gives /srv/d, while "data" is passed over in favour
// of the place under /home/u.
std::optional<QString> xdgDirectory(const char* variable, const char* homeRelative)
{
    const QString explicitPath = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths in these variables.
    if (!explicitPath.isEmpty() && QDir::isAbsolutePath(explicitPath)) {
        return QDir::cleanPath(explicitPath);
    }
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        return std::nullopt;
    }
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(homeRelative));
}

} // namespace

std::optional<QString> applicationSupportDirectory()
{
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

std::optional<QString> userConfigDirectory()
{
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

std::expected<QString, QString> privateTemporaryDirectory()
{
    QString path;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A variable naming a folder that is gone falls through to the temporary folder, rather than
    // having the runtime folder created here as a missing parent.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists()) {
        path = QDir(runtime).filePath(QStringLiteral("rezuror"));
    } else {
        // Users share the temporary folder, so the uid keeps their names apart.
        path = QDir(QDir::tempPath()).filePath(QStringLiteral("rezuror-%1").arg(::getuid()));
    }
    if (auto made = ensurePrivateDirectory(path); !made) {
        return std::unexpected(made.error());
    }
    return path;
}

std::expected<QString, QString> fallbackRecordingDirectory()
{
    const auto cache = xdgDirectory("XDG_CACHE_HOME", ".cache");
    if (!cache) {
        return std::unexpected(QStringLiteral("No cache folder is known."));
    }
    const QString path = QDir(*cache).filePath(QStringLiteral("rezuror-recordings"));
    if (auto made = ensurePrivateDirectory(path); !made) {
        return std::unexpected(made.error());
    }
    return path;
}

} // namespace rezuror::platform::StandardLocations
