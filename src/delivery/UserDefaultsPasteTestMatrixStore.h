/*
 * Declares the settings-backed store for the paste test matrix status, kept whole under a single
 * key.
 */
#pragma once

#include "delivery/PasteTestMatrixStoring.h"

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

class UserDefaultsPasteTestMatrixStore : public PasteTestMatrixStoring {
public:
    // Shared by load and save, so both must keep using the same key.
    static inline const QString statusKey = QStringLiteral("dictation.quality.paste.matrix.status");

    explicit UserDefaultsPasteTestMatrixStore(platform::UserDefaults& userDefaults);
    PasteTestMatrixStatus loadPasteTestMatrixStatus() const override;
    void savePasteTestMatrixStatus(const PasteTestMatrixStatus& status) override;

private:
    // Borrowed, so it must outlive this object.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
