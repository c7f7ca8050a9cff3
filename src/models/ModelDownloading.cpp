/*
 * Sorts and words a download failure by the alternative its variant holds.
 */
#include "models/ModelDownloading.h"

namespace rezuror {

bool isCancellation(const ModelDownloadFailure& failure)
{
    if (std::holds_alternative<ModelDownloadCancelled>(failure)) {
        return true;
    }
    // The network layer reports its own cancellation as a URL error, so that form counts too. The
    // pointer is null for the other alternatives and must be tested first.
    const auto* urlError = std::get_if<URLLoadingError>(&failure);
    return urlError && urlError->code == URLLoadingError::Code::cancelled;
}

QString description(const ModelDownloadFailure& failure)
{
    return std::visit(
        [](const auto& value) -> QString {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ModelDownloadError>) {
                return value.description();
            } else if constexpr (std::is_same_v<T, ModelDownloadCancelled>) {
                return QStringLiteral("The model download was cancelled.");
            } else if constexpr (std::is_same_v<T, URLLoadingError>) {
                return QStringLiteral("Network error %1: %2")
                    .arg(value.rawValue())
                    .arg(value.message);
            } else {
                // Only `ModelDownloadFileError` gets here; a new alternative without a `message`
                // would not compile.
                return value.message;
            }
        },
        failure);
}

} // namespace rezuror
