#pragma once

#include "platform/workspace/LegacyApplicationIdentifierMigration.h"

#include <QUuid>

#include <vector>

namespace rezuror {

// Per-application rules as read from settings, with identifiers earlier versions stored
// replaced by today's desktop ids. A rule for a family of applications becomes one rule per
// member: the first keeps its id, the others get ids derived from it and the member, so that
// every reading gives the same rules until they are saved again.
template <typename Rule> std::vector<Rule> withMigratedApplicationIds(std::vector<Rule> rules)
{
    std::vector<Rule> migrated;
    migrated.reserve(rules.size());
    for (Rule& rule : rules) {
        const QStringList ids = platform::migratedApplicationIds(rule.appIdentifier);
        for (qsizetype index = 0; index < ids.size(); ++index) {
            Rule member = rule;
            member.appIdentifier = ids[index];
            if (index > 0) {
                member.id = QUuid::createUuidV5(rule.id, ids[index]);
            }
            migrated.push_back(std::move(member));
        }
    }
    return migrated;
}

} // namespace rezuror
