#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// A running application as the accessibility client sees it.
struct SmartInsertionAtSpiApplication {
    qint32 processIdentifier = 0;
    std::optional<QString> applicationIdentifier;
};

} // namespace rezuror
