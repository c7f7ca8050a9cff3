/*
 * Decodes a per-application style rule from JSON and gives two normal forms of its identifier: one
 * for storing, one for comparing. Decoding checks types but neither trims nor rejects a blank
 * identifier; that is left to the normalizing methods.
 */
#include "refinement/AppWritingStyleRule.h"

#include "refinement/StrictUuid.h"

#include <QJsonObject>

namespace rezuror {

std::optional<AppWritingStyleRule> AppWritingStyleRule::normalizedForPersistence() const
{
    const QString identifier = appIdentifier.trimmed();
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    // Starting from a copy carries id, category and isEnabled over unchanged.
    AppWritingStyleRule rule = *this;
    rule.appIdentifier = identifier;
    rule.appDisplayName = std::nullopt;
    if (appDisplayName && !appDisplayName->trimmed().isEmpty()) {
        rule.appDisplayName = appDisplayName->trimmed();
    }
    return rule;
}

std::optional<QString>
AppWritingStyleRule::normalizedIdentifierForMatching(const std::optional<QString>& identifier)
{
    if (!identifier) {
        return std::nullopt;
    }
    const QString trimmed = identifier->trimmed();
    // " Org.App " becomes "org.app", so identifiers that differ only in case or outer spaces
    // compare equal.
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed.toLower());
}

std::expected<AppWritingStyleRule, QString> AppWritingStyleRule::fromJson(const QJsonValue& json)
{
    // A value that is not an object yields an empty one here, so the lookups below are harmless
    // and the single check further down rejects it.
    const QJsonObject object = json.toObject();
    const std::optional<QUuid> id = strictJsonUuid(object.value(QLatin1String("id")));
    const QJsonValue app = object.value(QLatin1String("appBundleIdentifier"));
    const QJsonValue name = object.value(QLatin1String("appDisplayName"));
    const QJsonValue category = object.value(QLatin1String("category"));
    const QJsonValue enabled = object.value(QLatin1String("isEnabled"));
    const std::optional<WritingStyleCategory> known =
        category.isString() ? writingStyleCategoryFromRawValue(category.toString()) : std::nullopt;
    // `id` and `known` are dereferenced only after this check. A display name may be missing or
    // null, but a number there fails the whole rule.
    if (!json.isObject() || !id || !app.isString() || !known || !enabled.isBool() ||
        !(name.isUndefined() || name.isNull() || name.isString())) {
        return std::unexpected(QStringLiteral("a rule key is missing or mistyped"));
    }
    return AppWritingStyleRule{*id, app.toString(),
                               name.isString() ? std::optional<QString>(name.toString())
                                               : std::nullopt,
                               *known, enabled.toBool()};
}

} // namespace rezuror
