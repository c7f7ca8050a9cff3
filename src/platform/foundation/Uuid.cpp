/*
 * Writes and reads UUID text. The nil UUID parses to no value, since QUuid also returns it for
 * text it cannot read.
 */
#include "platform/foundation/Uuid.h"

namespace rezuror::platform {

QString upperUuidString(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

QString newUpperUuidString()
{
    return upperUuidString(QUuid::createUuid());
}

std::optional<QUuid> parseUuid(const QString& text)
{
    const QUuid uuid = QUuid::fromString(text.trimmed());
    if (uuid.isNull()) {
        return std::nullopt;
    }
    return uuid;
}

} // namespace rezuror::platform
