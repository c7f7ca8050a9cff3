/*
 * Saves the paste test matrix status as one encoded value and decodes it on load, with a
 * default-constructed status standing in when there is nothing usable.
 */
#include "delivery/UserDefaultsPasteTestMatrixStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

PasteTestMatrixStoring::~PasteTestMatrixStoring() = default;

UserDefaultsPasteTestMatrixStore::UserDefaultsPasteTestMatrixStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

PasteTestMatrixStatus UserDefaultsPasteTestMatrixStore::loadPasteTestMatrixStatus() const
{
    const std::optional<QByteArray> data = userDefaults_.dataValue(statusKey);
    if (!data) {
        return {};
    }
    // A failed decode is not reported; it reads like a status never saved.
    return PasteTestMatrixStatus::decode(*data).value_or(PasteTestMatrixStatus{});
}

void UserDefaultsPasteTestMatrixStore::savePasteTestMatrixStatus(
    const PasteTestMatrixStatus& status)
{
    userDefaults_.setData(statusKey, status.encode());
}

} // namespace rezuror
