#pragma once

#include <QString>

#include <vector>

namespace rezuror {

// The only kind of glossary entry there is.
enum class GlossaryEntryKind { term };

struct GlossaryEntryV1 {
    GlossaryEntryKind kind = GlossaryEntryKind::term;
    QString value;

    bool operator==(const GlossaryEntryV1&) const = default;
};

// The glossary as the realtime service receives it with an utterance's context.
struct GlossaryDocumentV1 {
    int version = 1;
    std::vector<GlossaryEntryV1> entries;

    bool operator==(const GlossaryDocumentV1&) const = default;
};

} // namespace rezuror
