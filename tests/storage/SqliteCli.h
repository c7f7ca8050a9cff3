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

} // namespace rezuror::test
