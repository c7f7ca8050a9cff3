// The write side of what shapes dictated text: the writing style of each category, the
// manual glossary, the entries learned from corrections and their switch, and the paste
// checklist. Each action publishes the new value and stores it at once.
#include "dictation/DictationMenuController.h"

#include "delivery/EditFeedbackSettings.h"
#include "delivery/PasteTestMatrixStoring.h"
#include "refinement/GlossaryTermFolding.h"
#include "refinement/GlossaryTermsStoring.h"
#include "refinement/WritingStyleSettingsStoring.h"
#include "storage/AnalyticsTracking.h"

#include <algorithm>

namespace rezuror {

namespace {

bool sameIgnoringCase(const QString& a, const QString& b)
{
    // Adding, removing and clearing learned duplicates all go through this one folding, so they
    // agree on which terms are the same.
    return foldedGlossaryTerm(a) == foldedGlossaryTerm(b);
}

qint64 evidenceCountOf(const GlossaryLearningDocumentV2& document, const QUuid& id)
{
    const auto entry = std::find_if(document.entries.begin(), document.entries.end(),
                                    [&](const auto& candidate) { return candidate.id == id; });
    // An id that is not in the document counts as no evidence, so clearing the learned entries
    // reports 0.
    return entry == document.entries.end() ? 0 : entry->evidenceCount;
}

} // namespace

GlossaryLearningStoring* DictationGlossaryRuntime::glossaryLearningStore() const
{
    // The learning interface is optional for a terms store. The result is null when there is no
    // store or when it does not implement that interface, and callers have to check.
    return dynamic_cast<GlossaryLearningStoring*>(controller_.dependencies_.glossaryTermsStore);
}

// The common path of the three writing style setters. The change is applied to a copy, so it can
// be compared with the old profile before anything is published. It runs before this method
// returns, which lets the setters capture their arguments by reference.
void DictationGlossaryRuntime::changeWritingStyleProfile(
    WritingStyleCategory category, const std::function<void(WritingStyleProfile&)>& change)
{
    WritingStyleProfiles profiles = writingStyleDefaultProfiles();
    // Published profiles are laid over the defaults, so what is published and saved also holds the
    // default categories the user has not edited.
    for (const auto& [published, profile] : controller_.writingStyleProfiles_)
        profiles[published] = profile;
    const WritingStyleProfile old =
        profiles.contains(category) ? profiles.at(category) : writingStyleDefaultProfile(category);
    WritingStyleProfile changed = old;
    change(changed);
    // An edit without effect stops here, for example habits that differ from the stored ones only
    // by spaces at the ends.
    if (changed == old)
        return;
    profiles[category] = changed;
    controller_.writingStyleProfiles_ = profiles;
    if (controller_.dependencies_.writingStyleSettingsStore)
        controller_.dependencies_.writingStyleSettingsStore->saveWritingStyleProfiles(profiles);
    emit controller_.settingsChanged();
}

void DictationMenuController::setWritingStyleTone(WritingTone tone, WritingStyleCategory category)
{
    glossary_.changeWritingStyleProfile(category,
                                        [&](WritingStyleProfile& profile) { profile.tone = tone; });
}

void DictationMenuController::setWritingStyleLength(WritingLength length,
                                                    WritingStyleCategory category)
{
    glossary_.changeWritingStyleProfile(
        category, [&](WritingStyleProfile& profile) { profile.length = length; });
}

void DictationMenuController::setWritingStyleHabits(const QString& habits,
                                                    WritingStyleCategory category)
{
    glossary_.changeWritingStyleProfile(
        category, [&](WritingStyleProfile& profile) { profile.customHabits = habits.trimmed(); });
}

void DictationMenuController::setPasteTested(bool tested, PasteTestTargetApp app)
{
    // Marking a tested application again, or clearing one that is not marked, neither saves nor
    // signals.
    if (tested == pasteTestMatrixStatus_.verifiedApps.contains(app))
        return;
    if (tested)
        pasteTestMatrixStatus_.verifiedApps.insert(app);
    else
        pasteTestMatrixStatus_.verifiedApps.erase(app);
    if (dependencies_.pasteTestMatrixStore)
        dependencies_.pasteTestMatrixStore->savePasteTestMatrixStatus(pasteTestMatrixStatus_);
    emit settingsChanged();
}

// The basis for each edit of the manual glossary. A document store is read back, because the
// published list holds bare strings and rebuilding from it would lose the kind of each entry.
std::vector<GlossaryEntryV1> DictationGlossaryRuntime::currentGlossaryEntries() const
{
    if (auto* documents =
            dynamic_cast<GlossaryDocumentStoring*>(controller_.dependencies_.glossaryTermsStore))
        return documents->loadGlossaryDocumentOutcome().document().entries;
    std::vector<GlossaryEntryV1> entries;
    // A store without documents knows only strings, so each published term becomes an entry of the
    // plain term kind.
    for (const QString& term : controller_.glossaryTerms_)
        entries.push_back({GlossaryEntryKind::term, term});
    return entries;
}

void DictationGlossaryRuntime::publishAndStoreGlossary(const std::vector<GlossaryEntryV1>& entries)
{
    const GlossaryDocumentV1 document{1, entries};
    // The published list is derived from the document, so it need not match the entries one to
    // one. Index-based callers have to keep to this list.
    controller_.glossaryTerms_ = document.phase1Terms();
    // A document store gets the full entries, a plain one only the terms. Without a store the
    // change lives in memory alone, and the signal is sent all the same.
    if (auto* documents =
            dynamic_cast<GlossaryDocumentStoring*>(controller_.dependencies_.glossaryTermsStore))
        documents->saveGlossaryDocument(document);
    else if (controller_.dependencies_.glossaryTermsStore)
        controller_.dependencies_.glossaryTermsStore->saveGlossaryTerms(controller_.glossaryTerms_);
    emit controller_.glossaryChanged();
}

void DictationMenuController::addGlossaryTerm(const QString& term)
{
    const QString trimmed = term.trimmed();
    if (trimmed.isEmpty())
        return;
    // Checked against the published terms, with the same folding that removal uses.
    if (std::any_of(glossaryTerms_.begin(), glossaryTerms_.end(),
                    [&](const QString& published) { return sameIgnoringCase(published, trimmed); }))
        return;
    std::vector<GlossaryEntryV1> entries = glossary_.currentGlossaryEntries();
    entries.push_back({GlossaryEntryKind::term, trimmed});
    glossary_.publishAndStoreGlossary(entries);
    // Comes after the manual term is stored: from then on the manual entry stands for the word,
    // and a learned entry for it would be a second one.
    glossary_.removeLearnedGlossaryDuplicates(trimmed);
}

void DictationMenuController::removeGlossaryTerm(qsizetype index)
{
    // The index counts in the published list, not in the stored entries, so it is used only to
    // find the term's text.
    if (index < 0 || index >= glossaryTerms_.size())
        return;
    // Held as a value of its own, because publishing replaces the list it came from.
    const QString removed = glossaryTerms_.at(index);
    std::vector<GlossaryEntryV1> entries = glossary_.currentGlossaryEntries();
    // Removal goes by value and takes every entry that folds to the same term, so no duplicate
    // brings the word back. Blank entries are left as they are.
    std::erase_if(entries, [&](const GlossaryEntryV1& entry) {
        const QString value = entry.value.trimmed();
        return !value.isEmpty() && sameIgnoringCase(value, removed);
    });
    glossary_.publishAndStoreGlossary(entries);
}

void DictationGlossaryRuntime::removeLearnedGlossaryDuplicates(const QString& term)
{
    GlossaryLearningStoring* learning = glossaryLearningStore();
    if (!learning)
        return;
    const GlossaryLearningDocumentV2 document = learning->loadGlossaryLearningDocument();
    std::vector<LearnedGlossaryEntryV2> kept = document.entries;
    std::erase_if(kept, [&](const auto& entry) { return sameIgnoringCase(entry.value, term); });
    // Nothing is written if no entry matched and the document is already version 2. With three
    // entries and one match, two are kept and the document is saved; an older version is saved as
    // version 2 even without a match.
    if (document.version == 2 && kept.size() == document.entries.size())
        return;
    // The running observation is stopped before the learned entries change beneath it.
    controller_.cancelEditFeedbackObservation();
    publishAndStoreLearnedEntries(std::move(kept));
}

void DictationGlossaryRuntime::publishAndStoreLearnedEntries(
    std::vector<LearnedGlossaryEntryV2> entries)
{
    // The entries are moved into the field first, and the save then reads the field, as the
    // parameter no longer holds them.
    controller_.learnedGlossaryEntries_ = std::move(entries);
    if (GlossaryLearningStoring* learning = glossaryLearningStore())
        learning->saveGlossaryLearningDocument({2, controller_.learnedGlossaryEntries_});
    emit controller_.glossaryChanged();
}

void DictationMenuController::setEditFeedbackLearningEnabled(bool enabled)
{
    if (enabled == editFeedbackLearningEnabled_)
        return;
    editFeedbackLearningEnabled_ = enabled;
    if (dependencies_.editFeedbackSettingsStore)
        dependencies_.editFeedbackSettingsStore->saveEditFeedbackSettings({enabled});
    if (!enabled) {
        // Switching off ends the observation but leaves the learned entries published and stored.
        cancelEditFeedbackObservation();
    } else {
        GlossaryLearningStoring* learning = glossary_.glossaryLearningStore();
        // Switching on reads the entries from the store again, replacing the published ones; with
        // a store that cannot learn, the list becomes empty.
        learnedGlossaryEntries_ = learning ? learning->loadGlossaryLearningDocument().entries
                                           : std::vector<LearnedGlossaryEntryV2>{};
    }
    emit glossaryChanged();
}

void DictationGlossaryRuntime::captureEditFeedbackLearning(const QString& classification,
                                                           const QString& outcome,
                                                           qint64 evidenceCount,
                                                           const QString& status)
{
    controller_.histories_.captureAnalytics(QStringLiteral("edit_feedback_learning"),
                                            {{QStringLiteral("classification"), classification},
                                             {QStringLiteral("candidate_outcome"), outcome},
                                             {QStringLiteral("evidence_count"), evidenceCount},
                                             {QStringLiteral("status"), status}});
}

// The common path of the four actions on learned entries: stop the observation if asked, apply the
// change, publish and store the result, then report it. The observation is stopped even when there
// is no learning store and the rest is skipped.
void DictationGlossaryRuntime::learnedEntryAction(
    const QUuid& id, bool cancelsWatch, const QString& status,
    const std::function<EditFeedbackLearningResult(const GlossaryLearningDocumentV2&)>& change)
{
    if (cancelsWatch)
        controller_.cancelEditFeedbackObservation();
    if (!glossaryLearningStore())
        return;
    // The change works on the published entries, wrapped as a version 2 document, and not on a
    // fresh read of the store.
    const EditFeedbackLearningResult result = change({2, controller_.learnedGlossaryEntries_});
    publishAndStoreLearnedEntries(result.document.entries);
    // The count is looked up in the changed document, so an entry the change took out reports 0.
    captureEditFeedbackLearning(QStringLiteral("none"), toRawValue(result.outcome),
                                evidenceCountOf(result.document, id), status);
}

void DictationMenuController::clearLearnedGlossaryEntries()
{
    // The null id names no entry, since this action concerns the whole list.
    glossary_.learnedEntryAction({}, true, QStringLiteral("cleared"), [](const auto&) {
        return EditFeedbackLearningResult{{2, {}}, EditFeedbackLearningOutcome::cleared};
    });
}

void DictationMenuController::removeLearnedGlossaryEntry(const QUuid& id)
{
    glossary_.learnedEntryAction(id, true, QStringLiteral("removed"), [&](const auto& document) {
        return EditFeedbackLearner::remove(id, document);
    });
}

void DictationMenuController::activateLearnedGlossaryEntry(const QUuid& id)
{
    // The one learned-entry action that lets a running observation go on.
    glossary_.learnedEntryAction(
        id, false, QStringLiteral("explicitly_activated"), [&](const auto& document) {
            return EditFeedbackLearner::activate(id, document, QDateTime::currentDateTimeUtc());
        });
}

void DictationMenuController::deactivateLearnedGlossaryEntry(const QUuid& id)
{
    // Unlike activation, this stops the observation first. The time is passed in as UTC, as it is
    // there.
    glossary_.learnedEntryAction(id, true, QStringLiteral("disabled"), [&](const auto& document) {
        return EditFeedbackLearner::deactivate(id, document, QDateTime::currentDateTimeUtc());
    });
}

} // namespace rezuror
