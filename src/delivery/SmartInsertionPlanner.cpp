/*
 * Turns the transcript, its recommendation and two snapshots of the target into one delivery plan.
 * makePlan runs a chain of checks and returns at the first that fails, so text is sent to the
 * target only when the element, its selection and the characters around it still match what was
 * captured. A caret insertion then passes through applyingBoundaries, which sorts the neighbouring
 * characters into kinds with boundaryKind to decide where a space is needed. Nothing is kept
 * between calls except the constant character lists.
 */
#include "delivery/SmartInsertionPlanner.h"

#include "delivery/GraphemeClusters.h"

#include <QChar>
#include <QStringList>

namespace rezuror {

namespace {

using Classification = SmartInsertionTargetClassification;

bool isWhitespaceCharacter(const QString& character)
{
    // A character is whitespace when its first scalar is.
    const QList<uint> scalars = character.toUcs4();
    // The isEmpty test guards first(), which needs a non-empty list; an empty character therefore
    // ends up as BoundaryKind::other.
    return !scalars.isEmpty() && QChar::isSpace(static_cast<char32_t>(scalars.first()));
}

bool isOneOf(const QString& character, const QStringList& characters)
{
    // The composed form lets canonically equivalent characters match: the Greek question mark
    // U+037E normalizes to ";" and so counts as punctuation.
    const QString normalized = character.normalized(QString::NormalizationForm_C);
    return characters.contains(normalized);
}

} // namespace

// One letter, number or underscore anywhere in the character is enough, so an "e" followed by a
// separate combining accent is still a word character.
bool SmartInsertionPlanner::isWordLike(const QString& character)
{
    for (const uint scalar : character.toUcs4()) {
        if (QChar::isLetter(static_cast<char32_t>(scalar)) ||
            QChar::isNumber(static_cast<char32_t>(scalar)) || scalar == U'_') {
            return true;
        }
    }
    return false;
}

// The first matching kind wins. The curly apostrophe U+2019 is listed as closing and the straight
// one as a joiner, but neither kind makes applyingBoundaries add a space.
SmartInsertionPlanner::BoundaryKind SmartInsertionPlanner::boundaryKind(const QString& character)
{
    static const QStringList opening = {QStringLiteral("("),      QStringLiteral("["),
                                        QStringLiteral("{"),      QStringLiteral("<"),
                                        QStringLiteral("\u201C"), QStringLiteral("\u2018"),
                                        QStringLiteral("\"")};
    static const QStringList closing = {QStringLiteral(")"),      QStringLiteral("]"),
                                        QStringLiteral("}"),      QStringLiteral(">"),
                                        QStringLiteral("\u201D"), QStringLiteral("\u2019")};
    static const QStringList joiners = {QStringLiteral("'"),      QStringLiteral("-"),
                                        QStringLiteral("\u2010"), QStringLiteral("\u2011"),
                                        QStringLiteral("\u2013"), QStringLiteral("\u2014")};
    static const QStringList punctuation = {
        QStringLiteral("."), QStringLiteral(","), QStringLiteral(";"),     QStringLiteral(":"),
        QStringLiteral("!"), QStringLiteral("?"), QStringLiteral("\u2026")};
    if (isWhitespaceCharacter(character)) {
        return BoundaryKind::whitespace;
    }
    if (isWordLike(character)) {
        return BoundaryKind::word;
    }
    if (isOneOf(character, opening)) {
        return BoundaryKind::opening;
    }
    if (isOneOf(character, closing)) {
        return BoundaryKind::closing;
    }
    if (isOneOf(character, joiners)) {
        return BoundaryKind::joiner;
    }
    if (isOneOf(character, punctuation)) {
        return BoundaryKind::punctuation;
    }
    return BoundaryKind::other;
}

// Checks the captured snapshot before the current one, so the older finding decides when both are
// rejected: captured protectedContent with current secure gives protectedTarget. A text
// classification says nothing against the target, and the `continue` moves the loop on to the next
// snapshot.
SmartInsertionReason
SmartInsertionPlanner::rejectionReason(const SmartInsertionTargetSnapshot& captured,
                                       const SmartInsertionTargetSnapshot& current)
{
    for (const Classification classification : {captured.classification, current.classification}) {
        switch (classification) {
        case Classification::text:
            continue;
        case Classification::secure:
            return SmartInsertionReason::secureTarget;
        case Classification::protectedContent:
            return SmartInsertionReason::protectedTarget;
        case Classification::unclassifiable:
            return SmartInsertionReason::unclassifiableTarget;
        }
    }
    // Reached when neither snapshot gave a reason; makePlan does not call this when both are text.
    return SmartInsertionReason::unclassifiableTarget;
}

SmartInsertionPlan
SmartInsertionPlanner::makePlan(const QString& transcript,
                                const std::optional<SmartInsertionTargetSnapshot>& capturedTarget,
                                const SmartInsertionTargetSnapshot& current,
                                std::optional<SmartInsertionRecommendation> recommendation)
{
    using Reason = SmartInsertionReason;
    // The order of the checks decides which reason is reported when several apply, and later steps
    // dereference optionals that earlier ones have tested.
    if (transcript.isEmpty()) {
        return SmartInsertionPlan::clipboardOnly(Reason::emptyTranscript);
    }
    if (!recommendation || *recommendation == SmartInsertionRecommendation::clipboardOnly) {
        return SmartInsertionPlan::clipboardOnly(Reason::clipboardOnly);
    }
    if (!capturedTarget) {
        return SmartInsertionPlan::clipboardOnly(Reason::missingCapturedTarget);
    }
    const SmartInsertionTargetSnapshot& captured = *capturedTarget;
    if (captured.classification != Classification::text ||
        current.classification != Classification::text) {
        return SmartInsertionPlan::clipboardOnly(rejectionReason(captured, current));
    }
    // Both identities must be present and complete before they are compared; two equally
    // incomplete ones would otherwise pass as the same element.
    if (!captured.identity || !captured.identity->isComplete() || !current.identity ||
        !current.identity->isComplete()) {
        return SmartInsertionPlan::clipboardOnly(Reason::incompleteIdentity);
    }
    if (*captured.identity != *current.identity) {
        return SmartInsertionPlan::clipboardOnly(Reason::targetMismatch);
    }
    // Two absent ranges compare equal here, so they get past this test and are caught by the
    // presence check further down.
    if (captured.selectionRange != current.selectionRange) {
        return SmartInsertionPlan::clipboardOnly(Reason::rangeMismatch);
    }
    // Unlike the range, an absent fingerprint counts as a mismatch even when it is absent on both
    // sides.
    if (!captured.selectedTextFingerprint || !current.selectedTextFingerprint ||
        *captured.selectedTextFingerprint != *current.selectedTextFingerprint) {
        return SmartInsertionPlan::clipboardOnly(Reason::fingerprintMismatch);
    }
    if (!sameCharacter(captured.prefix, current.prefix) ||
        !sameCharacter(captured.suffix, current.suffix)) {
        return SmartInsertionPlan::clipboardOnly(Reason::boundaryMismatch);
    }
    // Only `current` needs testing, because the captured range is already known to equal it.
    if (!current.selectionRange || current.selectionRange->location < 0 ||
        current.selectionRange->length < 0) {
        return SmartInsertionPlan::clipboardOnly(Reason::rangeMismatch);
    }
    const bool hasSelection = current.selectionRange->length > 0;
    // A replacement needs a non-empty selection. The transcript goes in unchanged, without
    // boundary spaces.
    if (*recommendation == SmartInsertionRecommendation::replaceSelection) {
        return hasSelection ? SmartInsertionPlan::replaceSelection(transcript)
                            : SmartInsertionPlan::clipboardOnly(Reason::incompatibleRecommendation);
    }
    // What remains is `insert`, which needs a bare caret: a paste would overwrite a selection that
    // the recommendation did not ask to replace.
    return hasSelection ? SmartInsertionPlan::clipboardOnly(Reason::incompatibleRecommendation)
                        : SmartInsertionPlan::commandV(
                              applyingBoundaries(transcript, current.prefix, current.suffix));
}

// A space goes in only where the later of two neighbours is a word character and the earlier one
// is a word or punctuation character. With prefix "," and suffix "n", "yes" becomes " yes "; with
// prefix "(" and suffix ".", it stays "yes".
QString SmartInsertionPlanner::applyingBoundaries(const QString& text,
                                                  const std::optional<QString>& prefix,
                                                  const std::optional<QString>& suffix)
{
    if (text.isEmpty()) {
        return text;
    }
    std::optional<QString> first;
    std::optional<QString> last;
    for (const QString& character : graphemeClusters(text)) {
        if (boundaryKind(character) == BoundaryKind::whitespace) {
            continue;
        }
        if (!first) {
            first = character;
        }
        // Overwritten on each pass, so it ends as the final character that is not whitespace.
        last = character;
    }
    // Text made up of whitespace alone is returned as it is. Past this point both `first` and
    // `last` are set, which the dereferences below rely on.
    if (!first) {
        return text;
    }
    const auto joinsWord = [](BoundaryKind kind) {
        return kind == BoundaryKind::word || kind == BoundaryKind::punctuation;
    };
    QString result = text;
    if (prefix && boundaryKind(*first) == BoundaryKind::word && joinsWord(boundaryKind(*prefix))) {
        result.prepend(QLatin1Char(' '));
    }
    if (suffix && boundaryKind(*suffix) == BoundaryKind::word && joinsWord(boundaryKind(*last))) {
        result.append(QLatin1Char(' '));
    }
    return result;
}

} // namespace rezuror
