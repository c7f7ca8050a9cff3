#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace rezuror::test {

// This test executable run again as a child, with disabled probe cases picked by `filter` and
// variables added to its environment: what a test main does is seen from outside.
struct ProbeRun {
    int exitCode = -1; // -1: it crashed or did not end within a minute
    QString output;    // standard output and error together
};

inline ProbeRun runProbes(const QString& filter, const QHash<QString, QString>& variables)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto variable = variables.begin(); variable != variables.end(); ++variable) {
        environment.insert(variable.key(), variable.value());
    }
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=") + filter});
    if (!probe.waitForFinished(120000)) {
        probe.kill();
        probe.waitForFinished();
        return {};
    }
    return {probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1,
            QString::fromLocal8Bit(probe.readAll())};
}

} // namespace rezuror::test
