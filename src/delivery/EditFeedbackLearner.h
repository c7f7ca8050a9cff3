#pragma once

#include "delivery/EditFeedbackCandidateExtractor.h"
#include "refinement/LearnedGlossaryEntryV2.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

namespace rezuror {

// What one learning operation did to the document.
enum class EditFeedbackLearningOutcome {
    rejected,
    manualTermProtected,
    recordedPending,
    activated,
    evidenceIncremented,
    explicitlyActivated,
    disabled,
    removed,
    cleared,
};

// The case name, which is also the outcome's name in analytics.
QString toRawValue(EditFeedbackLearningOutcome outcome);

struct EditFeedbackLearningResult {
    GlossaryLearningDocumentV2 document;
    EditFeedbackLearningOutcome outcome = EditFeedbackLearningOutcome::rejected;
};

// Turns corrections into learned glossary entries, gradually: the first correction records a
// pending entry (confidence 0.5), a second identical one in the same application makes it
// active (0.9), every further one adds 0.1 up to 1. A disabled entry is never learned again;
// words of the manual glossary are never learned. Pure functions: nothing is stored here.
namespace EditFeedbackLearner {

// Trimmed and folded for case and diacritics: two words with one key are the same word.
QString key(const QString& word);
// Trimmed, in precomposed form: two words with one spelling are written alike.
QString spelling(const QString& word);

EditFeedbackLearningResult apply(const EditFeedbackLearningCandidate& candidate,
                                 const GlossaryLearningDocumentV2& document,
                                 const QStringList& manualTerms, const QDateTime& now);
EditFeedbackLearningResult
activate(const QUuid& entryID, const GlossaryLearningDocumentV2& document, const QDateTime& now);
EditFeedbackLearningResult
deactivate(const QUuid& entryID, const GlossaryLearningDocumentV2& document, const QDateTime& now);
EditFeedbackLearningResult remove(const QUuid& entryID, const GlossaryLearningDocumentV2& document);

} // namespace EditFeedbackLearner

} // namespace rezuror
