#pragma once

#include "support/TestServices.h"

#include <QProcess>
#include <QString>

namespace rezuror::test {

// The sound server's recording streams, one a line; empty when nothing records.
inline QString runningSourceOutputs()
{
    QProcess pactl;
    pactl.setStandardInputFile(QProcess::nullDevice());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    pactl.waitForFinished(10000);
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

// A fake meeting application: paplay under its own client name, playing a file into the test
// speakers (the null sink whose monitor is system audio) or into the output named.
class PlayingApplication {
public:
    PlayingApplication(const QString& clientName, const QString& wavPath,
                       const QString& output = {})
    {
        process_.setStandardInputFile(QProcess::nullDevice());
        process_.start(
            QStringLiteral("paplay"),
            {QStringLiteral("--client-name=") + clientName,
             QStringLiteral("--device=") + (output.isEmpty() ? systemAudioSinkName() : output),
             wavPath});
    }
    ~PlayingApplication()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    PlayingApplication(const PlayingApplication&) = delete;
    PlayingApplication& operator=(const PlayingApplication&) = delete;
    bool started() { return process_.waitForStarted(5000); }
    // Whether it has played its file to the end (and exited) within the time given.
    bool finished(int milliseconds)
    {
        return process_.waitForFinished(milliseconds) && process_.exitCode() == 0;
    }

private:
    QProcess process_;
};

} // namespace rezuror::test
