#pragma once

#include "delivery/EditFeedbackLearner.h"
#include "refinement/GlossaryDocumentV1.h"
#include "refinement/LearnedGlossaryEntryV2.h"
#include "refinement/WritingStyleProfiles.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace rezuror {

class DictationMenuController;
class GlossaryLearningStoring;

// The controller's glossary: the manual terms, the entries learned from corrections and the
// writing-style profiles, each published and stored through the controller, and the one
// watch of an inserted text for the user's correction. The controller owns it and alone
// calls it, on the GUI thread.
class DictationGlossaryRuntime {
public:
    explicit DictationGlossaryRuntime(DictationMenuController& controller) : controller_(controller)
    {
    }

    // The user's manual glossary terms (their usable list), the learned entries and whether
    // learning from corrections is on; loaded at start.
    void loadGlossary();
    // Glossary and learning actions.
    GlossaryLearningStoring* glossaryLearningStore() const;
    void publishAndStoreLearnedEntries(std::vector<LearnedGlossaryEntryV2> entries);
    void captureEditFeedbackLearning(const QString& classification, const QString& outcome,
                                     qint64 evidenceCount, const QString& status);
    // Runs one learner operation on the published entries, publishes and stores the result
    // and reports it; the evidence count reported is that of the entry with `id`.
    void learnedEntryAction(
        const QUuid& id, bool cancelsWatch, const QString& status,
        const std::function<EditFeedbackLearningResult(const GlossaryLearningDocumentV2&)>& change);
    void removeLearnedGlossaryDuplicates(const QString& term);
    std::vector<GlossaryEntryV1> currentGlossaryEntries() const;
    void publishAndStoreGlossary(const std::vector<GlossaryEntryV1>& entries);
    void changeWritingStyleProfile(WritingStyleCategory category,
                                   const std::function<void(WritingStyleProfile&)>& change);

private:
    // The controller starts, cancels and asks after the watch.
    friend class DictationMenuController;

    DictationMenuController& controller_;
    // The watch: at most one at a time; a cancelled or superseded one never reports,
    // because its generation no longer matches.
    std::uint64_t editFeedbackObservationGeneration_ = 0;
    std::unique_ptr<std::jthread> editFeedbackObservationTask_;
};

} // namespace rezuror
