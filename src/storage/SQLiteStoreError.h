#pragma once

#include <QString>

namespace rezuror {

// Why a database operation failed. Internal: callers of the store never show it, but tests
// and diagnostics read it.
struct SQLiteStoreError {
    enum class Case {
        openDatabase,
        executeSQL,
        prepareStatement,
        stepStatement,
        unsupportedSchemaVersion
    };

    Case kind = Case::openDatabase;
    QString message;
    int version = 0;    // unsupportedSchemaVersion only
    int resultCode = 0; // SQLite's primary result code when one was returned

    static SQLiteStoreError openDatabase(QString message, int resultCode = 0);
    static SQLiteStoreError executeSQL(QString message, int resultCode = 0);
    static SQLiteStoreError prepareStatement(QString message, int resultCode = 0);
    static SQLiteStoreError stepStatement(QString message, int resultCode = 0);
    static SQLiteStoreError unsupportedSchemaVersion(int version);
};

} // namespace rezuror
