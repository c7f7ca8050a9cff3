#pragma once

#include "refinement/WritingStyleCategory.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace rezuror {

// The user's choice of writing-style category for one application.
struct AppWritingStyleRule {
    QUuid id;
    QString appIdentifier; // stored as "appBundleIdentifier", as earlier versions wrote it
    std::optional<QString> appDisplayName;
    WritingStyleCategory category = WritingStyleCategory::otherApps;
    bool isEnabled = true;

    // The identifier and display name trimmed (the name absent when blank); none when the
    // identifier is blank. Letter case is kept.
    std::optional<AppWritingStyleRule> normalizedForPersistence() const;
    // Trimmed and lower case; absent when absent or blank.
    static std::optional<QString>
    normalizedIdentifierForMatching(const std::optional<QString>& identifier);

    // Every key but "appDisplayName" is required; an unknown category does not decode.
    static std::expected<AppWritingStyleRule, QString> fromJson(const QJsonValue& value);

    friend bool operator==(const AppWritingStyleRule&, const AppWritingStyleRule&) = default;
};

} // namespace rezuror
