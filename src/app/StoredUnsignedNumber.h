#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// A number stored under `key`, read as an unsigned 32-bit value the way a stored number
// converts (negative values wrap, fractions are cut off). Anything that is not a number,
// a Boolean included, counts as absent.
std::optional<quint32> storedUnsignedNumber(const platform::UserDefaults& defaults,
                                            const QString& key);

} // namespace rezuror
