#pragma once

#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"

#include <QString>

#include <variant>

namespace rezuror {

// The engine of one meeting or notes session, fixed when the session starts.
struct SessionChunkLocalMode {
    QString modelFilePath;
    friend bool operator==(const SessionChunkLocalMode&, const SessionChunkLocalMode&) = default;
};
struct SessionChunkCloudMode {
    CloudSTTProvider provider;
    CloudSTTModel model;
    friend bool operator==(const SessionChunkCloudMode&, const SessionChunkCloudMode&) = default;
};
using SessionChunkTranscriptionMode = std::variant<SessionChunkLocalMode, SessionChunkCloudMode>;

} // namespace rezuror
