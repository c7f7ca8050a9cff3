#pragma once

#include "refinement/GlossaryDocumentLoadOutcome.h"
#include "refinement/LearnedGlossaryEntryV2.h"

#include <QStringList>

namespace rezuror {

// None of the glossary stores reports failure: unreadable values load as the documented
// defaults and a failed write leaves the stored values as they were.
class GlossaryTermsStoring {
public:
    virtual ~GlossaryTermsStoring() = default;
    virtual QStringList loadGlossaryTerms() = 0; // may migrate the legacy list
    virtual void saveGlossaryTerms(const QStringList& terms) = 0;
};

class GlossaryDocumentStoring {
public:
    virtual ~GlossaryDocumentStoring() = default;
    virtual GlossaryDocumentLoadOutcome loadGlossaryDocumentOutcome() = 0;
    virtual void saveGlossaryDocument(const GlossaryDocumentV1& document) = 0;
};

class GlossaryLearningStoring {
public:
    virtual ~GlossaryLearningStoring() = default;
    virtual GlossaryLearningDocumentV2 loadGlossaryLearningDocument() const = 0;
    virtual void saveGlossaryLearningDocument(const GlossaryLearningDocumentV2& document) = 0;
};

} // namespace rezuror
