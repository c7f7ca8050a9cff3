#pragma once

#include <QString>
#include <QStringList>

namespace rezuror::test {

// Runs the sqlite3 command-line tool on a database file, so that tests make and inspect
// files with a program independent of the code under test. Fails the current test when the
// tool cannot run or reports an error.
QString sqlite3Output(const QString& databasePath, const QString& sql);

// One line per result row, columns separated by "|".
QStringList sqlite3Rows(const QString& databasePath, const QString& sql);

// The system's Python 3 (quick to start), else the first one on the search path.
QString python3Program();

} // namespace rezuror::test
