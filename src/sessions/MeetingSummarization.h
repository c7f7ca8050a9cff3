#pragma once

#include "meetings/SessionTranscript.h"
#include "refinement/TranscriptRewriting.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <optional>

namespace rezuror {

// Why a summary could not be made: the agent call's own failure, or the transcript did not
// fit the budget of a call or the pass limit.
struct MeetingSummarizationError {
    enum class Kind { rewriteFailed, transcriptExceededBudget, exceededPassLimit };

    Kind kind = Kind::rewriteFailed;
    TranscriptRewriteError rewriteError; // rewriteFailed only
    qint64 limit = 0;
    qint64 actual = 0; // transcriptExceededBudget only

    static MeetingSummarizationError rewriteFailed(TranscriptRewriteError error)
    {
        return {Kind::rewriteFailed, std::move(error), 0, 0};
    }
    static MeetingSummarizationError transcriptExceededBudget(qint64 limit, qint64 actual)
    {
        return {Kind::transcriptExceededBudget, {}, limit, actual};
    }
    static MeetingSummarizationError exceededPassLimit(qint64 limit)
    {
        return {Kind::exceededPassLimit, {}, limit, 0};
    }

    // The user-facing sentence.
    QString description() const;
    // The code recorded with the failed rewrite event.
    QString errorCase() const;
};

// The text work of a meeting summary: one agent call for a short transcript, passes of
// window summaries for a long one, and the normalisation of the answer into the six
// sections of a meeting summary.
namespace MeetingSummarization {

inline constexpr qsizetype characterBudget = 12000; // user-perceived characters per call
inline constexpr int passLimit = 8;

enum class Section {
    summary,
    participants,
    keyDecisions,
    actionItems,
    notesBySpeaker,
    discussionNotes
};
QString heading(Section section);

using InstructionSource = std::function<QString()>;

// Summarises the speaker-labelled transcript with the rewriter; the instruction is read at
// the moment of the final call.
std::expected<QString, MeetingSummarizationError>
rewrittenMeetingSummary(const QString& speakerLabeledTranscript, TranscriptRewriting& rewriter,
                        std::chrono::milliseconds timeout, const InstructionSource& instruction);

// The trimmed text in windows of at most `maxCharacters`, packed line by line; a longer line
// is cut into pieces of its own.
QStringList transcriptWindows(const QString& text, qsizetype maxCharacters);
QStringList splitText(const QString& text, qsizetype maxCharacters);
QString windowSummaryInstruction(int passNumber, int windowNumber, int totalWindows);
QString joinedWindowSummaries(const QStringList& summaries, int passNumber);

// The six sections in their order, each once; defaults for what the answer left out.
QString normalizedMeetingSummaryOutput(const QString& answer, const SessionTranscript& transcript);
std::map<Section, QString> parsedSummarySections(const QString& text);
std::optional<Section> summarySection(const QString& title);
QString normalizedActionItemsSection(const QString& body, const QStringList& speakerLabels);
QString strippedBulletPrefix(const QString& line);
std::pair<QString, QString> actionItemTaskAndOwner(const QString& item,
                                                   const QStringList& speakerLabels);
QString cleanedOwnerLabel(const QString& owner);
QString normalizedOwnerLabel(const QString& owner, const QStringList& speakerLabels);
std::optional<QString> inferredOwnerLabel(const QString& task, const QStringList& speakerLabels);

// Lines separated by any line break (LF, VT, FF, CR, CR LF, NEL, LS, PS).
QStringList lines(const QString& text);

} // namespace MeetingSummarization

} // namespace rezuror
