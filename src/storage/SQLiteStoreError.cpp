/*
 * Builds the error values that the database code returns. Each named factory passes its kind to
 * one shared helper, so the kind always matches the factory that was called.
 */
#include "storage/SQLiteStoreError.h"

namespace rezuror {

namespace {

// Leaves version at its default of 0; the one factory that has a version sets it afterwards.
SQLiteStoreError make(SQLiteStoreError::Case kind, QString message, int resultCode)
{
    SQLiteStoreError error;
    error.kind = kind;
    error.message = std::move(message);
    error.resultCode = resultCode;
    return error;
}

} // namespace

SQLiteStoreError SQLiteStoreError::openDatabase(QString message, int resultCode)
{
    return make(Case::openDatabase, std::move(message), resultCode);
}

SQLiteStoreError SQLiteStoreError::executeSQL(QString message, int resultCode)
{
    return make(Case::executeSQL, std::move(message), resultCode);
}

SQLiteStoreError SQLiteStoreError::prepareStatement(QString message, int resultCode)
{
    return make(Case::prepareStatement, std::move(message), resultCode);
}

SQLiteStoreError SQLiteStoreError::stepStatement(QString message, int resultCode)
{
    return make(Case::stepStatement, std::move(message), resultCode);
}

// Fills both the message and the version field, so a caller can read the number without parsing
// text. The result code is 0, as no SQLite call failed.
SQLiteStoreError SQLiteStoreError::unsupportedSchemaVersion(int version)
{
    SQLiteStoreError error = make(Case::unsupportedSchemaVersion,
                                  QStringLiteral("Unsupported schema version %1.").arg(version), 0);
    error.version = version;
    return error;
}

} // namespace rezuror
