#pragma once

#include "cloud/CloudSTTProvider.h"

#include <QImage>
#include <QString>

#include <optional>

namespace rezuror {

// The provider's icon: the resource bundle's "<logoResourceName>.svg" at the bundle's top
// level (our own neutral mark with the provider's initial) drawn in a square of `side`
// pixels. No value when the file is missing or cannot be drawn. Drawn on every call.
std::optional<QImage> cloudSTTProviderIcon(CloudSTTProvider provider, int side = 64);
// The same from another bundle folder.
std::optional<QImage> cloudSTTProviderIcon(CloudSTTProvider provider, const QString& bundle,
                                           int side);

} // namespace rezuror
