#pragma once

#include "models/DownloadedModelRecord.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <vector>

namespace rezuror {

// The document in "registry.json": {"records": [...], "schema_version": 1}, keys sorted.
struct DownloadedModelRegistryPayload {
    static constexpr int currentSchemaVersion = 1;

    int schemaVersion = currentSchemaVersion;
    std::vector<DownloadedModelRecord> records;

    // Pretty-printed JSON with sorted keys and dates such as "2026-12-15T03:21:10Z".
    QByteArray encoded() const;
    // Every key of the format is required and of its JSON type; unknown keys are ignored.
    // A date in any other form fails the whole document. The error says what was wrong.
    static std::expected<DownloadedModelRegistryPayload, QString> decode(const QByteArray& bytes);

    friend bool operator==(const DownloadedModelRegistryPayload&,
                           const DownloadedModelRegistryPayload&) = default;
};

} // namespace rezuror
