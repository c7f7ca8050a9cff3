#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>

namespace rezuror::test {

TemporaryHome::TemporaryHome()
{
    if (!directory_.isValid()) {
        return;
    }
    QDir root(directory_.path());
    for (const char* folder : {".local/share", ".config", ".cache", "tmp", "runtime"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    // The runtime folder must be private, as a session's is.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setVariable("HOME", directory_.path());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("XDG_CONFIG_HOME", configHome());
    setVariable("XDG_CACHE_HOME", root.filePath(QStringLiteral(".cache")));
    setVariable("TMPDIR", tempDir());
    // The private temporary folder and the single-instance socket live under the runtime
    // folder; tests running side by side must not see each other's files there. The
    // services themselves are reached through their own variables (DBUS_SESSION_BUS_ADDRESS,
    // PULSE_SERVER, DISPLAY), not through this folder.
    setVariable("XDG_RUNTIME_DIR", runtimeDir());
}

TemporaryHome::~TemporaryHome()
{
    for (const auto& [name, value] : saved_) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

QString TemporaryHome::dataHome() const
{
    return QDir(directory_.path()).filePath(QStringLiteral(".local/share"));
}

QString TemporaryHome::configHome() const
{
    return QDir(directory_.path()).filePath(QStringLiteral(".config"));
}

QString TemporaryHome::runtimeDir() const
{
    return QDir(directory_.path()).filePath(QStringLiteral("runtime"));
}

QString TemporaryHome::tempDir() const
{
    return QDir(directory_.path()).filePath(QStringLiteral("tmp"));
}

void TemporaryHome::setVariable(const char* name, const QString& value)
{
    const QByteArray key(name);
    if (saved_.find(key) == saved_.end()) {
        saved_[key] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                      : std::nullopt;
    }
    qputenv(name, value.toLocal8Bit());
}

} // namespace rezuror::test
