/*
 * Translates a stored identifier through the legacy table and narrows the result to what is
 * installed. An identifier without a legacy family comes back unchanged, and a family of one is
 * returned without checking for installation.
 */
#include "platform/workspace/LegacyApplicationIdentifierMigration.h"

#include "platform/workspace/LinuxApplicationIdentifiers.h"

#include <QSet>

#include <optional>

namespace rezuror::platform {

namespace {

QStringList installedMembers(const QStringList& family, const DesktopEntryIndex& installedEntries)
{
    QSet<QString> installed;
    for (const QString& entryId : installedEntries.desktopFileIds()) {
        // Family members use the table's ids, so installed names are brought to the same form:
        // "org.mozilla.Thunderbird" counts as "thunderbird".
        installed.insert(wellKnownDesktopId(entryId).value_or(entryId));
    }
    QStringList members;
    // Walking the family, not the set, keeps the members in the table's order.
    for (const QString& desktopId : family) {
        if (installed.contains(desktopId)) {
            members.append(desktopId);
        }
    }
    return members.isEmpty() ? family : members;
}

} // namespace

QStringList migratedApplicationIds(const QString& storedIdentifier,
                                   const DesktopEntryIndex& installedEntries)
{
    const std::optional<QStringList> family = desktopIdsOfLegacyIdentifier(storedIdentifier);
    if (!family) {
        return {storedIdentifier};
    }
    return family->size() > 1 ? installedMembers(*family, installedEntries) : *family;
}

QStringList migratedApplicationIds(const QString& storedIdentifier)
{
    const std::optional<QStringList> family = desktopIdsOfLegacyIdentifier(storedIdentifier);
    if (!family) {
        return {storedIdentifier};
    }
    if (family->size() <= 1) {
        return *family;
    }
    // Building this index scans the disk, hence the earlier returns.
    return installedMembers(*family, DesktopEntryIndex());
}

} // namespace rezuror::platform
