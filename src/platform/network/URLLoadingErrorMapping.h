#pragma once

#include "platform/network/URLLoadingError.h"

#include <QNetworkReply>

namespace rezuror {

// Sorts Qt's network errors into the URL-loading codes the rest of the program reasons about.
// `cancelledByCaller` tells a cancellation asked for from Qt's own abort on a transfer time-out,
// which Qt reports with the same code.
URLLoadingError urlLoadingError(QNetworkReply::NetworkError error, const QString& message,
                                bool cancelledByCaller);

} // namespace rezuror
