/*
 * Reads a stored number as an integer first and as a double otherwise, reducing both modulo 2^32.
 */
#include "app/StoredUnsignedNumber.h"

#include "platform/defaults/UserDefaults.h"

#include <cmath>

namespace rezuror {

std::optional<quint32> storedUnsignedNumber(const platform::UserDefaults& defaults,
                                            const QString& key)
{
    if (const auto integer = defaults.integerValue(key)) {
        // Keeps the low 32 bits: -1 becomes 4294967295 and 4294967296 becomes 0.
        return static_cast<quint32>(static_cast<quint64>(*integer));
    }
    const auto number = defaults.doubleValue(key);
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    // Out-of-range doubles have no 32-bit value; they wrap through a 64-bit integer.
    const double truncated = std::trunc(*number);
    // Stays below 2^63, about 9.22e18, because casting a larger double to qint64 is undefined.
    if (std::fabs(truncated) >= 9.2e18) {
        return std::nullopt;
    }
    return static_cast<quint32>(static_cast<quint64>(static_cast<qint64>(truncated)));
}

} // namespace rezuror
