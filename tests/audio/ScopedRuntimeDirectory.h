#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace rezuror::test {

// Points XDG_RUNTIME_DIR, and with it the private temporary folder of recordings, at a
// folder of the test's own, so that tests running side by side never see each other's
// recording files. Puts the previous value back afterwards.
class ScopedRuntimeDirectory {
public:
    explicit ScopedRuntimeDirectory(const QString& parent)
        : path_(QDir(parent).filePath(QStringLiteral("runtime"))),
          hadValue_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          previous_(qgetenv("XDG_RUNTIME_DIR"))
    {
        QDir().mkpath(path_);
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path_));
    }
    ~ScopedRuntimeDirectory()
    {
        if (hadValue_) {
            qputenv("XDG_RUNTIME_DIR", previous_);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }
    ScopedRuntimeDirectory(const ScopedRuntimeDirectory&) = delete;
    ScopedRuntimeDirectory& operator=(const ScopedRuntimeDirectory&) = delete;

private:
    QString path_;
    bool hadValue_;
    QByteArray previous_;
};

} // namespace rezuror::test
