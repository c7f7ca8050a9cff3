#pragma once

#include "delivery/AppContextSnapshotV1.h"
#include "refinement/GlossaryDocumentV1.h"

#include <optional>

namespace rezuror {

// The realtime-gateway decision for one utterance, taken at the press.
struct DictationV2StartSnapshot {
    // The utterance's audio is mirrored to the gateway.
    bool isEnabled = false;
    // The gateway's final text ends the utterance instead of a batch job.
    bool isAuthoritativeGateway = false;
    std::optional<AppContextSnapshotV1> appContext; // sent with the gateway's prepare
    std::optional<GlossaryDocumentV1> glossary;     // sent with the gateway's prepare

    static DictationV2StartSnapshot disabled() { return {}; }
};

} // namespace rezuror
