#pragma once

#include "refinement/GlossaryDocumentV1.h"

#include <optional>

namespace rezuror {

// Why a stored manual glossary document could not be used.
struct GlossaryDocumentV1LoadIssue {
    enum class Kind { unsupportedVersion, undecodable };

    Kind kind = Kind::undecodable;
    qint64 version = 0; // unsupportedVersion only

    static GlossaryDocumentV1LoadIssue unsupportedVersion(qint64 version)
    {
        return {Kind::unsupportedVersion, version};
    }
    static GlossaryDocumentV1LoadIssue undecodable() { return {Kind::undecodable, 0}; }

    friend bool operator==(const GlossaryDocumentV1LoadIssue&,
                           const GlossaryDocumentV1LoadIssue&) = default;
};

// The manual glossary as loaded, with how it was obtained.
struct GlossaryDocumentLoadOutcome {
    enum class Kind {
        loaded,             // read from the version-1 key
        migratedFromLegacy, // built from the legacy list and written to the version-1 key
        legacyFallback,     // the version-1 document was unusable; built from the legacy list
        unavailable,        // neither source gave a document
    };

    Kind kind = Kind::unavailable;
    GlossaryDocumentV1 loadedDocument; // the first three kinds
    std::optional<GlossaryDocumentV1LoadIssue>
        issue; // legacyFallback; unavailable when one was stored

    // What every caller works with: the carried document, or an empty one.
    const GlossaryDocumentV1& document() const { return loadedDocument; }

    friend bool operator==(const GlossaryDocumentLoadOutcome&,
                           const GlossaryDocumentLoadOutcome&) = default;
};

} // namespace rezuror
