#include "support/TemporaryHome.h"

#include <QDir>

namespace rezuror::test {

TemporaryHome::TemporaryHome()
{
    if (!directory_.isValid()) {
        return;
    }
    QDir root(directory_.path());
    for (const char* folder : {".local/share", ".config", ".cache", "tmp"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    setVariable("HOME", directory_.path());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("XDG_CONFIG_HOME", configHome());
    setVariable("XDG_CACHE_HOME", root.filePath(QStringLiteral(".cache")));
    setVariable("TMPDIR", tempDir());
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
