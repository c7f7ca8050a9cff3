#pragma once

#include "delivery/PasteTestMatrixStatus.h"
#include "refinement/LearnedGlossaryEntryV2.h"
#include "refinement/WritingStyleProfiles.h"

#include <QStringList>

#include <vector>

namespace rezuror {

// What shapes dictated text (announced by glossaryChanged() and settingsChanged()): the user's
// manual glossary terms (their usable list), the learned entries and whether learning from
// corrections is on, the writing-style profiles, and the paste checklist; loaded at start.
// The controller inherits it, and only the controller writes its values.
class GlossaryAndWritingStyleState {
public:
    const QStringList& glossaryTerms() const { return glossaryTerms_; }
    bool editFeedbackLearningEnabled() const { return editFeedbackLearningEnabled_; }
    // Every category, once a setter has run; what the store holds until then.
    const WritingStyleProfiles& writingStyleProfiles() const { return writingStyleProfiles_; }
    const PasteTestMatrixStatus& pasteTestMatrixStatus() const { return pasteTestMatrixStatus_; }
    const std::vector<LearnedGlossaryEntryV2>& learnedGlossaryEntries() const
    {
        return learnedGlossaryEntries_;
    }

protected:
    GlossaryAndWritingStyleState() = default;
    ~GlossaryAndWritingStyleState() = default;

    QStringList glossaryTerms_;
    std::vector<LearnedGlossaryEntryV2> learnedGlossaryEntries_;
    bool editFeedbackLearningEnabled_ = false;
    WritingStyleProfiles writingStyleProfiles_;
    PasteTestMatrixStatus pasteTestMatrixStatus_;
};

} // namespace rezuror
