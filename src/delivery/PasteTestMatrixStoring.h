#pragma once

#include "delivery/PasteTestMatrixStatus.h"

namespace rezuror {

class PasteTestMatrixStoring {
public:
    virtual ~PasteTestMatrixStoring();
    // The default status when nothing readable is stored.
    virtual PasteTestMatrixStatus loadPasteTestMatrixStatus() const = 0;
    virtual void savePasteTestMatrixStatus(const PasteTestMatrixStatus& status) = 0;
};

} // namespace rezuror
