/*
 * Writes a shell script that plays an agent and reads back what the script recorded about its run.
 * The records lie beside the script under its own path plus a suffix, and the accessors read them
 * from disk on each call. They hold the latest run, because a new run overwrites them.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace rezuror::test {

// A shell script that plays a command-line agent: it logs its arguments (NUL-separated,
// so every argument comes back exactly), its environment and its standard input beside
// itself, runs `extra` and prints `reply`.
class FakeAgent {
public:
    // `cat` waits for the end of input, so `extra` and the reply come after the caller has closed
    // the script's standard input.
    static FakeAgent write(const QString& path, const QString& reply, const QString& extra = {})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            const QString log = quoted(path);
            file.write(("#!/bin/sh\n"
                        ": > " +
                        log +
                        ".argv\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> " +
                        log +
                        ".argv; done\n"
                        "env > " +
                        log +
                        ".env\n"
                        "pwd > " +
                        log +
                        ".pwd\n"
                        "cat > " +
                        log + ".stdin\n" + extra +
                        "\n"
                        "printf '%s' " +
                        quoted(reply) + "\n")
                           .toUtf8());
            file.close();
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return FakeAgent(path);
    }

    QString path() const { return path_; }
    // The script's first command creates this file, even when there are no arguments.
    bool ran() const { return QFileInfo::exists(path_ + ".argv"); }
    QStringList arguments() const
    {
        QStringList list = QString::fromUtf8(read(".argv")).split(QChar(u'\0'));
        // A NUL ends each argument, so the split leaves one empty piece at the end: "a", NUL, "b",
        // NUL gives "a", "b" and "". Dropping just that one keeps an argument that is itself
        // empty.
        if (!list.isEmpty() && list.back().isEmpty()) {
            list.removeLast();
        }
        return list;
    }
    QStringList environment() const
    {
        return QString::fromUtf8(read(".env")).split('\n', Qt::SkipEmptyParts);
    }
    QByteArray standardInput() const { return read(".stdin"); }
    QString workingDirectory() const { return QString::fromUtf8(read(".pwd")).trimmed(); }

private:
    explicit FakeAgent(QString path) : path_(std::move(path)) {}

    // A single quote inside closes the quoting, adds an escaped quote and opens it again: it's
    // becomes 'it'\''s'.
    static QString quoted(QString text) { return "'" + text.replace("'", "'\\''") + "'"; }

    QByteArray read(const char* suffix) const
    {
        QFile file(path_ + suffix);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString path_;
};

} // namespace rezuror::test
