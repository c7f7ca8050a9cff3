#pragma once

#include "delivery/PasteTestTargetApp.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <set>

namespace rezuror {

// The user's checklist of applications where pasting was confirmed by hand for a release.
struct PasteTestMatrixStatus {
    static inline const QString defaultReleaseLabel = QStringLiteral("Current");

    QString releaseLabel = defaultReleaseLabel;
    std::set<PasteTestTargetApp> verifiedApps;

    PasteTestMatrixStatus() = default;
    // The label is normalised; the set can only hold the checklist's applications anyway.
    PasteTestMatrixStatus(const QString& releaseLabel, std::set<PasteTestTargetApp> verifiedApps);

    bool operator==(const PasteTestMatrixStatus&) const = default;

    // Trimmed of white space and line breaks; "Current" when nothing is left.
    static QString normalizedReleaseLabel(const QString& label);
    int verifiedCount() const;
    QList<PasteTestTargetApp> missingApps() const;

    // Compact JSON with "releaseLabel" and "verifiedApps" (raw values).
    QByteArray encode() const;
    // Both keys are required and every raw value must be known. A decoded label is kept as
    // stored.
    static std::optional<PasteTestMatrixStatus> decode(const QByteArray& data);
};

} // namespace rezuror
