/*
 * Runs the sqlite3 tool with the SQL on its standard input and cuts the printed text into rows. A
 * failure is recorded with ADD_FAILURE, which does not stop the test, so callers still get a
 * result, possibly empty.
 */
#include "StorageTestTools.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace rezuror::test {

QString sqlite3Output(const QString& databasePath, const QString& sql)
{
    QProcess process;
    process.setProgram(QStringLiteral("sqlite3"));
    process.setArguments({QStringLiteral("-batch"), QStringLiteral("-bail"), databasePath});
    process.start();
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "sqlite3 did not start: " << process.errorString().toStdString();
        return {};
    }
    process.write(sql.toUtf8());
    // End of input tells sqlite3 that no more SQL follows; without it the tool would go on
    // waiting.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 failed on: " << sql.toStdString() << "\n" << errors.toStdString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList sqlite3Rows(const QString& databasePath, const QString& sql)
{
    QStringList rows = sqlite3Output(databasePath, sql).split(QLatin1Char('\n'));
    // Output "a|1\nb|2\n" splits into three parts, the last one empty. Dropping trailing empty
    // parts leaves two rows, and an empty list for no output.
    while (!rows.isEmpty() && rows.last().isEmpty()) {
        rows.removeLast();
    }
    return rows;
}

QString python3Program()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

} // namespace rezuror::test
