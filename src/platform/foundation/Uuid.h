#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror::platform {

// Identifiers are written as upper-case UUID text without braces
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), the form stored documents and file names use.
QString upperUuidString(const QUuid& uuid);
QString newUpperUuidString();

// Accepts the text in either case, with or without braces; anything else gives no value.
std::optional<QUuid> parseUuid(const QString& text);

} // namespace rezuror::platform
