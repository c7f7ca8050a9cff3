#include "delivery/EditFeedbackLearner.h"

#include "delivery/EditFeedbackTextFolding.h"

#include <algorithm>

namespace rezuror {

QString toRawValue(EditFeedbackLearningOutcome outcome)
{
    switch (outcome) {
    case EditFeedbackLearningOutcome::rejected:
        return QStringLiteral("rejected");
    case EditFeedbackLearningOutcome::manualTermProtected:
        return QStringLiteral("manualTermProtected");
    case EditFeedbackLearningOutcome::recordedPending:
        return QStringLiteral("recordedPending");
    case EditFeedbackLearningOutcome::activated:
        return QStringLiteral("activated");
    case EditFeedbackLearningOutcome::evidenceIncremented:
        return QStringLiteral("evidenceIncremented");
    case EditFeedbackLearningOutcome::explicitlyActivated:
        return QStringLiteral("explicitlyActivated");
    case EditFeedbackLearningOutcome::disabled:
        return QStringLiteral("disabled");
    case EditFeedbackLearningOutcome::removed:
        return QStringLiteral("removed");
    case EditFeedbackLearningOutcome::cleared:
        return QStringLiteral("cleared");
    }
    return QStringLiteral("rejected");
}

namespace EditFeedbackLearner {

namespace {

using Outcome = EditFeedbackLearningOutcome;
using Status = LearnedGlossaryEntryStatus;

EditFeedbackLearningResult unchanged(const GlossaryLearningDocumentV2& document, Outcome outcome)
{
    return {document, outcome};
}

// The document with one entry replaced in place (or appended), as version 2.
EditFeedbackLearningResult changed(const GlossaryLearningDocumentV2& document,
                                   std::optional<size_t> index, LearnedGlossaryEntryV2 entry,
                                   Outcome outcome)
{
    GlossaryLearningDocumentV2 result = document;
    result.version = 2;
    if (index)
        result.entries[*index] = std::move(entry);
    else
        result.entries.push_back(std::move(entry));
    return {std::move(result), outcome};
}

// The entry rebuilt through the clamping constructor; the entry itself when that refuses
// (its application identifier is blank, which no stored entry has).
LearnedGlossaryEntryV2 rebuilt(const LearnedGlossaryEntryV2& entry, double confidence,
                               qint64 evidenceCount, Status status, const QDateTime& now,
                               const std::optional<QString>& value = std::nullopt)
{
    const std::optional<LearnedGlossaryEntryV2> made = LearnedGlossaryEntryV2::make(
        entry.id, value.value_or(entry.value), entry.appIdentifier, confidence, evidenceCount,
        status, entry.createdAt, now);
    return made.value_or(entry);
}

std::optional<size_t> indexOf(const GlossaryLearningDocumentV2& document, const QUuid& entryID)
{
    const auto found = std::find_if(document.entries.begin(), document.entries.end(),
                                    [&](const auto& entry) { return entry.id == entryID; });
    if (found == document.entries.end())
        return std::nullopt;
    return static_cast<size_t>(found - document.entries.begin());
}

} // namespace

QString key(const QString& word)
{
    return foldedIgnoringCaseAndDiacritics(word.trimmed());
}

QString spelling(const QString& word)
{
    return word.trimmed().normalized(QString::NormalizationForm_C);
}

EditFeedbackLearningResult apply(const EditFeedbackLearningCandidate& candidate,
                                 const GlossaryLearningDocumentV2& document,
                                 const QStringList& manualTerms, const QDateTime& now)
{
    const QString candidateKey = key(candidate.value);
    if (candidateKey.isEmpty())
        return unchanged(document, Outcome::rejected);
    for (const QString& term : manualTerms)
        if (key(term) == candidateKey)
            return unchanged(document, Outcome::manualTermProtected);

    const auto found =
        std::find_if(document.entries.begin(), document.entries.end(), [&](const auto& entry) {
            return entry.appIdentifier == candidate.appIdentifier &&
                   key(entry.value) == candidateKey;
        });
    if (found == document.entries.end()) {
        const std::optional<LearnedGlossaryEntryV2> entry = LearnedGlossaryEntryV2::make(
            QUuid::createUuid(), candidate.value, candidate.appIdentifier, 0.5, 1,
            Status::pending, now, now);
        if (!entry)
            return unchanged(document, Outcome::rejected);
        return changed(document, std::nullopt, *entry, Outcome::recordedPending);
    }
    const size_t index = static_cast<size_t>(found - document.entries.begin());
    const LearnedGlossaryEntryV2& entry = *found;
    if (entry.status == Status::disabled)
        return unchanged(document, Outcome::rejected);

    if (spelling(entry.value) != spelling(candidate.value)) {
        if (entry.status == Status::active)
            return unchanged(document, Outcome::rejected);
        return changed(document, index,
                       rebuilt(entry, 0.5, 1, Status::pending, now, candidate.value),
                       Outcome::recordedPending);
    }

    const qint64 count = entry.evidenceCount + 1;
    const bool wasActive = entry.status == Status::active;
    const bool activeAfterwards = wasActive || count > 1;
    const double confidence =
        activeAfterwards ? std::max(0.9, std::min(entry.confidence + 0.1, 1.0)) : 0.5;
    const Outcome outcome =
        !wasActive && activeAfterwards ? Outcome::activated : Outcome::evidenceIncremented;
    return changed(
        document, index,
        rebuilt(entry, confidence, count, activeAfterwards ? Status::active : Status::pending, now),
        outcome);
}

EditFeedbackLearningResult
activate(const QUuid& entryID, const GlossaryLearningDocumentV2& document, const QDateTime& now)
{
    const std::optional<size_t> index = indexOf(document, entryID);
    if (!index)
        return unchanged(document, Outcome::rejected);
    const LearnedGlossaryEntryV2& entry = document.entries[*index];
    return changed(document, index,
                   rebuilt(entry, std::max(entry.confidence, 0.9),
                           std::max<qint64>(entry.evidenceCount, 1), Status::active, now),
                   Outcome::explicitlyActivated);
}

EditFeedbackLearningResult
deactivate(const QUuid& entryID, const GlossaryLearningDocumentV2& document, const QDateTime& now)
{
    const std::optional<size_t> index = indexOf(document, entryID);
    if (!index)
        return unchanged(document, Outcome::rejected);
    const LearnedGlossaryEntryV2& entry = document.entries[*index];
    return changed(document, index,
                   rebuilt(entry, entry.confidence, entry.evidenceCount, Status::disabled, now),
                   Outcome::disabled);
}

EditFeedbackLearningResult remove(const QUuid& entryID, const GlossaryLearningDocumentV2& document)
{
    GlossaryLearningDocumentV2 result = document;
    result.version = 2;
    std::erase_if(result.entries, [&](const auto& entry) { return entry.id == entryID; });
    return {std::move(result), Outcome::removed};
}

} // namespace EditFeedbackLearner

} // namespace rezuror
