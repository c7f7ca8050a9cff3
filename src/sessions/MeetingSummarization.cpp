/*
 * Condenses a speaker-labelled transcript through a rewriter and brings the answer into a fixed
 * shape. rewrittenMeetingSummary makes one call when the text fits characterBudget; otherwise it
 * cuts the text into windows, summarises each, joins the answers and repeats until the joined text
 * fits or passLimit is reached, and then makes the final call. normalizedMeetingSummaryOutput is a
 * separate step on such an answer: it sorts the lines into sections by heading, fills gaps with
 * defaults and writes the sections in a set order. No results are kept between calls, and lengths
 * are counted in graphemes, not in UTF-16 units.
 */
#include "sessions/MeetingSummarization.h"

#include "sessions/SessionText.h"
#include "sessions/SpeakerLabeledTranscript.h"
#include "sessions/SpeakerLabels.h"

#include <QRegularExpression>

#include <array>

namespace rezuror {

QString MeetingSummarizationError::description() const
{
    // There is no default label, so compilers can warn when a new kind is not handled; the return
    // after the switch is reached only by a value outside the enum.
    switch (kind) {
    case Kind::rewriteFailed:
        return rewriteError.description();
    case Kind::transcriptExceededBudget:
        return QStringLiteral("Meeting summary chunk exceeded transcript budget (%1 > %2).")
            .arg(actual)
            .arg(limit);
    case Kind::exceededPassLimit:
        return QStringLiteral("Meeting summary exceeded hierarchical pass limit (%1).").arg(limit);
    }
    return {};
}

// Gives a compact code for the failure. The limit errors carry their numbers, as in
// "transcriptExceededBudget(limit: 100, actual: 120)", with the limit first, while description()
// puts the actual size first. A rewrite failure uses the agent's case code if there is one, then
// the description, then "unknown".
QString MeetingSummarizationError::errorCase() const
{
    switch (kind) {
    case Kind::transcriptExceededBudget:
        return QStringLiteral("transcriptExceededBudget(limit: %1, actual: %2)")
            .arg(limit)
            .arg(actual);
    case Kind::exceededPassLimit:
        return QStringLiteral("exceededPassLimit(limit: %1)").arg(limit);
    case Kind::rewriteFailed:
        break;
    }
    if (const auto& agent = rewriteError.agentError) {
        return agent->caseCode();
    }
    const QString text = rewriteError.description().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown") : text;
}

namespace MeetingSummarization {
namespace {

using SessionText::graphemeCount;

const QString noDecisions = QStringLiteral("- (no key decisions captured)");
// As the default body this line also runs through normalizedActionItemsSection and comes out
// unchanged: the task is cut before "(owner:" and the owner reads as unknown. A new wording has to
// keep that form.
const QString noActionItems = QStringLiteral("- [ ] No action items captured. (owner: unknown)");
const QString noSpeakerNotes = QStringLiteral("- (no speaker-attributed notes captured)");

// Sets both the order of the output and the titles that summarySection can find; a section left
// out here would be neither written nor recognised.
constexpr std::array allSections = {Section::summary,        Section::participants,
                                    Section::keyDecisions,   Section::actionItems,
                                    Section::notesBySpeaker, Section::discussionNotes};

// Covers line feed to carriage return, next line, and the line and paragraph separators. Each of
// them is a single UTF-16 unit, so testing one QChar is enough.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Removes the given characters from both ends.
QString stripped(const QString& text, const QString& characters)
{
    // Text made up of nothing but the given characters ends with start equal to end and gives an
    // empty string, which callers test for.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text.at(start))) {
        ++start;
    }
    while (end > start && characters.contains(text.at(end - 1))) {
        --end;
    }
    return text.mid(start, end - start);
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether the label stands in the text as a whole word (or words), ignoring case.
bool containsWholeWord(const QString& text, const QString& label)
{
    // The label must not be empty, because front() and back() below need a character;
    // inferredOwnerLabel skips empty labels before it calls.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(label, from, Qt::CaseInsensitive);
        if (at < 0) {
            return false;
        }
        const qsizetype after = at + label.size();
        // A word boundary is asked for only where the label itself begins or ends with a word
        // character. A label such as "Bob (PM)" ends in a bracket, so whatever follows it is
        // accepted.
        const bool startsWord =
            at == 0 || !isWordCharacter(text.at(at - 1)) || !isWordCharacter(label.front());
        const bool endsWord = after >= text.size() || !isWordCharacter(text.at(after)) ||
                              !isWordCharacter(label.back());
        if (startsWord && endsWord) {
            return true;
        }
        // Moves on by one character, not by the label's length, so that overlapping matches are
        // seen. In "xa a a" the label "a a" fails at 1, after the x, but stands as whole words at
        // 3.
        from = at + 1;
    }
}

// The rewriter is called nowhere else in this code, so the checks here hold for window calls and
// the final call alike. Blank input is refused before the call and reports the same error as a
// blank answer.
std::expected<QString, MeetingSummarizationError>
rewriteWithinBudget(const QString& transcript, const QString& instruction,
                    TranscriptRewriting& rewriter, std::chrono::milliseconds timeout)
{
    const QString trimmed = transcript.trimmed();
    if (trimmed.isEmpty()) {
        return std::unexpected(MeetingSummarizationError::rewriteFailed(
            TranscriptRewriteError::agent(CLIAgentError::emptyOutput())));
    }
    const qsizetype characters = graphemeCount(trimmed);
    // Counted after trimming, so white space around the text uses up no budget.
    // rewrittenMeetingSummary passes in texts already measured against the same limit, which makes
    // this a last guard in front of the rewriter.
    if (characters > characterBudget) {
        return std::unexpected(
            MeetingSummarizationError::transcriptExceededBudget(characterBudget, characters));
    }
    const auto answer = rewriter.rewrite(trimmed, instruction, timeout);
    if (!answer) {
        return std::unexpected(MeetingSummarizationError::rewriteFailed(answer.error()));
    }
    const QString result = answer->trimmed();
    if (result.isEmpty()) {
        return std::unexpected(MeetingSummarizationError::rewriteFailed(
            TranscriptRewriteError::agent(CLIAgentError::emptyOutput())));
    }
    return result;
}

// Text for a section that the answer left out or left empty. Participants and notes are built from
// the labels, so without any label these two come out empty.
QString defaultBody(Section section, const QStringList& labels)
{
    QStringList parts;
    switch (section) {
    case Section::summary:
        return QStringLiteral("- (summary not available)");
    case Section::participants:
        for (const QString& label : labels) {
            parts.append(QStringLiteral("- ") + label);
        }
        return parts.join(QLatin1Char('\n'));
    case Section::keyDecisions:
        return noDecisions;
    case Section::actionItems:
        return noActionItems;
    case Section::notesBySpeaker:
        for (const QString& label : labels) {
            parts.append(QStringLiteral("### ") + label + QLatin1Char('\n') + noSpeakerNotes);
        }
        return parts.join(QStringLiteral("\n\n"));
    case Section::discussionNotes:
        return QStringLiteral("- (no discussion notes captured)");
    }
    return {};
}

} // namespace

// The titles are written to the output, matched by summarySection and requested by name in
// windowSummaryInstruction, so a change to one has to be made in the instruction as well.
QString heading(Section section)
{
    switch (section) {
    case Section::summary:
        return QStringLiteral("Summary");
    case Section::participants:
        return QStringLiteral("Participants");
    case Section::keyDecisions:
        return QStringLiteral("Key Decisions");
    case Section::actionItems:
        return QStringLiteral("Action Items");
    case Section::notesBySpeaker:
        return QStringLiteral("Notes by Speaker");
    case Section::discussionNotes:
        return QStringLiteral("Discussion Notes");
    }
    return {};
}

QStringList lines(const QString& text)
{
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text.at(i))) {
            continue;
        }
        result.append(text.mid(start, i - start));
        // CR LF is one line break.
        if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    // Appended in any case, so a final line break yields a last empty line and an empty text
    // yields one empty line. "a\r\nb\n" gives "a", "b" and "".
    result.append(text.mid(start));
    return result;
}

QStringList splitText(const QString& text, qsizetype maxCharacters)
{
    // At least one character per piece, since a size of 0 would leave position where it is and the
    // loop would not end.
    const qsizetype size = std::max<qsizetype>(maxCharacters, 1);
    QStringList pieces;
    qsizetype position = 0;
    while (position < text.size()) {
        // Cuts at grapheme boundaries, so a surrogate pair or a letter with its combining mark is
        // not torn apart. Ten characters with a limit of 4 give pieces of 4, 4 and 2.
        const qsizetype end = SessionText::graphemeBoundaryAfter(text, position, size);
        pieces.append(text.mid(position, end - position));
        position = end;
    }
    return pieces;
}

// Packs whole lines into windows for as long as they fit, and cuts inside a line only when the
// line alone is too long. With a limit of 10, lines of 4, 5 and 3 characters give two windows: 4 +
// 1 + 5 = 10 just fits, and the 3 would make 14.
QStringList transcriptWindows(const QString& text, qsizetype maxCharacters)
{
    const qsizetype size = std::max<qsizetype>(maxCharacters, 1);
    QStringList windows;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return windows;
    }
    QString current;
    qsizetype currentCharacters = 0;
    // Trimming can only shorten a window, so the limit still holds, and a window of nothing but
    // white space is dropped.
    const auto flushCurrentWindow = [&] {
        const QString window = current.trimmed();
        if (!window.isEmpty()) {
            windows.append(window);
        }
        current.clear();
        currentCharacters = 0;
    };
    for (const QString& line : lines(trimmed)) {
        const qsizetype lineCharacters = graphemeCount(line);
        if (lineCharacters > size) {
            // The lines collected so far must go out first, or they would land behind the long
            // line. The pieces of that line become windows of their own, and the last one is not
            // filled up with the lines that follow.
            flushCurrentWindow();
            windows.append(splitText(line, size));
        } else if (current.isEmpty()) {
            // An empty line leaves current empty, so the next line comes here again and replaces
            // it; blank lines at the start of a window take no room.
            current = line;
            currentCharacters = lineCharacters;
        } else if (currentCharacters + 1 + lineCharacters > size) {
            // A line feed is always a character of its own, so the counts add up.
            flushCurrentWindow();
            current = line;
            currentCharacters = lineCharacters;
        } else {
            current += QLatin1Char('\n') + line;
            currentCharacters += 1 + lineCharacters;
        }
    }
    flushCurrentWindow();
    return windows;
}

// All numbers count from 1. The arg calls follow the order of the placeholders, window, total,
// pass, and not the order of the parameters.
QString windowSummaryInstruction(int passNumber, int windowNumber, int totalWindows)
{
    return QStringLiteral("You are summarizing chunk window %1 of %2 for hierarchical pass %3")
               .arg(windowNumber)
               .arg(totalWindows)
               .arg(passNumber) +
           QStringLiteral(
               " of a long meeting transcript.\n\nRules:\n"
               "- Summarize only facts explicitly present in this chunk.\n"
               "- Keep speaker attribution whenever confidence is high enough.\n"
               "- If speaker is uncertain, label as \"Unknown speaker\".\n"
               "- Do not invent decisions, owners, or names.\n"
               "- Action items must include owner attribution when a speaker can be identified; "
               "otherwise mark owner as \"unknown\".\n\nOutput format:\n## Summary\n"
               "## Participants\n## Key Decisions\n## Action Items\n## Notes by Speaker\n"
               "## Discussion Notes");
}

QString joinedWindowSummaries(const QStringList& summaries, int passNumber)
{
    QStringList blocks;
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        // The tag, such as "[Pass 1 Window 2]", keeps the parts apart for the next reader. It
        // counts towards the length that the caller compares with the budget.
        blocks.append(QStringLiteral("[Pass %1 Window %2]\n").arg(passNumber).arg(i + 1) +
                      summaries.at(i));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

std::expected<QString, MeetingSummarizationError>
rewrittenMeetingSummary(const QString& speakerLabeledTranscript, TranscriptRewriting& rewriter,
                        std::chrono::milliseconds timeout, const InstructionSource& instruction)
{
    // instruction() is asked only for the call that yields the final answer, so at most once per
    // run, and not at all when a window pass fails first.
    if (graphemeCount(speakerLabeledTranscript) <= characterBudget) {
        return rewriteWithinBudget(speakerLabeledTranscript, instruction(), rewriter, timeout);
    }
    QString current = speakerLabeledTranscript;
    // The loop is left when no window remains, when the joined answers fit, or with an error. With
    // a budget of 1000, say, a text of 2500 characters needs at least three windows; if their
    // joined answers come to 800, they go to the final call.
    for (int pass = 1;; ++pass) {
        const QStringList windows = transcriptWindows(current, characterBudget);
        if (windows.isEmpty()) {
            break;
        }
        QStringList summaries;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            // The timeout applies to each call, so a whole run can take up to the number of calls
            // times this value.
            const auto summary =
                rewriteWithinBudget(windows.at(i),
                                    windowSummaryInstruction(pass, static_cast<int>(i + 1),
                                                             static_cast<int>(windows.size())),
                                    rewriter, timeout);
            // One failed window ends the run, since a summary built from the rest would silently
            // lack a part of the meeting.
            if (!summary) {
                return summary;
            }
            summaries.append(*summary);
        }
        const QString joined = joinedWindowSummaries(summaries, pass);
        current = joined;
        // Tested before the pass limit, so a text that fits after the very last allowed pass still
        // succeeds.
        if (graphemeCount(joined) <= characterBudget) {
            break;
        }
        // Nothing forces an answer to be shorter than its window, and the tags add length too, so
        // this limit is what guarantees an end.
        if (pass == passLimit) {
            return std::unexpected(MeetingSummarizationError::exceededPassLimit(passLimit));
        }
    }
    return rewriteWithinBudget(current, instruction(), rewriter, timeout);
}

// The whole title has to match once it is cleaned and lower-cased: "## Key   Decisions:" becomes
// "key decisions" and is found, while "Summary of risks" is not a section.
std::optional<Section> summarySection(const QString& title)
{
    QString name = title;
    // Hash marks, colons and white space, from both ends, in any mix.
    qsizetype start = 0;
    qsizetype end = name.size();
    const auto strippable = [](QChar c) {
        return c == QLatin1Char('#') || c == QLatin1Char(':') || c.isSpace();
    };
    while (start < end && strippable(name.at(start))) {
        ++start;
    }
    while (end > start && strippable(name.at(end - 1))) {
        --end;
    }
    // Runs of white space shrink to one blank, so tabs or double blanks inside a title do not
    // matter.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    name = name.mid(start, end - start)
               .split(whiteSpace, Qt::SkipEmptyParts)
               .join(QLatin1Char(' '))
               .toLower();
    for (const Section section : allSections) {
        if (heading(section).toLower() == name) {
            return section;
        }
    }
    return std::nullopt;
}

std::map<Section, QString> parsedSummarySections(const QString& text)
{
    std::map<Section, QStringList> collected;
    std::optional<Section> current;
    QStringList beforeAnyHeading;
    for (const QString& line : lines(text)) {
        const QString trimmed = line.trimmed();
        std::optional<QString> candidate;
        if (!trimmed.isEmpty()) {
            // Only one or two hash marks followed by a blank are taken here. "### Ana" starts with
            // neither form and stays in the body, which keeps the speaker headings inside their
            // section.
            if (trimmed.startsWith(QStringLiteral("## "))) {
                candidate = trimmed.mid(3);
            } else if (trimmed.startsWith(QStringLiteral("# "))) {
                candidate = trimmed.mid(2);
            } else if (const qsizetype colon = trimmed.indexOf(QLatin1Char(':')); colon >= 0) {
                candidate = trimmed.left(colon);
            }
        }
        if (candidate) {
            if (const auto section = summarySection(*candidate)) {
                current = section;
                // Creates an empty entry if there is none, so a heading without a body still
                // counts as present below. A heading that comes twice continues the same body.
                collected[*section];
                continue;
            }
        }
        if (current) {
            collected[*current].append(line);
        } else if (!trimmed.isEmpty()) {
            beforeAnyHeading.append(line);
        }
    }
    if (!collected.contains(Section::summary)) {
        // Text ahead of the first known heading serves as the summary only when the answer has no
        // Summary heading of its own; otherwise it is left out.
        if (!beforeAnyHeading.isEmpty()) {
            collected[Section::summary] = beforeAnyHeading;
        } else if (collected.empty()) {
            collected[Section::summary] = QStringList{text};
        }
    }
    std::map<Section, QString> sections;
    for (const auto& [section, body] : collected) {
        sections[section] = body.join(QLatin1Char('\n')).trimmed();
    }
    return sections;
}

// Expects a line without leading white space, since the marks are looked for at its very start.
// Every checkbox form is five characters long, hence mid(5).
QString strippedBulletPrefix(const QString& line)
{
    static const QStringList checkboxes = {QStringLiteral("- [ ]"), QStringLiteral("- [x]"),
                                           QStringLiteral("- [X]"), QStringLiteral("* [ ]"),
                                           QStringLiteral("* [x]"), QStringLiteral("* [X]")};
    // Checkboxes are tried before plain bullets because "- [ ] Send" also starts with "- " and
    // would otherwise keep its "[ ]".
    for (const QString& checkbox : checkboxes) {
        if (line.startsWith(checkbox)) {
            return line.mid(5).trimmed();
        }
    }
    if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* "))) {
        return line.mid(2).trimmed();
    }
    if (line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('*'))) {
        return line.mid(1).trimmed();
    }
    return line.trimmed();
}

// Reduces the text to a single name: the first line with content, then its first non-blank part
// between commas or semicolons, then without brackets and punctuation at the ends. " Ana, Ben)"
// gives "Ana". If nothing is left the result is empty, which normalizedOwnerLabel turns into
// "unknown".
QString cleanedOwnerLabel(const QString& owner)
{
    QString line = owner;
    for (const QString& candidate : lines(owner)) {
        if (!candidate.trimmed().isEmpty()) {
            line = candidate;
            break;
        }
    }
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    const QStringList parts = line.split(separators);
    QString first;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty()) {
            first = part;
            break;
        }
    }
    return stripped(first, QStringLiteral(" \t\r\n()[]{}.,:;"));
}

QString normalizedOwnerLabel(const QString& owner, const QStringList& speakerLabels)
{
    const QString trimmed = owner.trimmed();
    // Finding the word anywhere is enough, so "Unknown speaker" as owner also becomes plain
    // "unknown".
    if (trimmed.isEmpty() || trimmed.contains(QLatin1String("unknown"), Qt::CaseInsensitive)) {
        return QStringLiteral("unknown");
    }
    // A known speaker gets the spelling of the label list, so "ana" becomes "Ana". This runs
    // before the test for "you", so a label of that name keeps its own form.
    for (const QString& label : speakerLabels) {
        if (label.compare(trimmed, Qt::CaseInsensitive) == 0) {
            return label;
        }
    }
    if (trimmed.compare(QLatin1String("you"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("You");
    }
    return trimmed;
}

// The order of the labels decides, not the order in the text: with Ben listed before Ana, "Ana
// asks Ben" gives Ben. No match gives nullopt, which the caller turns into "unknown".
std::optional<QString> inferredOwnerLabel(const QString& task, const QStringList& speakerLabels)
{
    for (const QString& label : speakerLabels) {
        if (label.isEmpty() ||
            label.compare(SpeakerLabels::unknownSpeaker, Qt::CaseInsensitive) == 0) {
            continue;
        }
        // Whole words only: "young" names no "You", "Also" no "Al".
        if (containsWholeWord(task, label)) {
            return normalizedOwnerLabel(label, speakerLabels);
        }
    }
    return std::nullopt;
}

// Tries the explicit "owner:" mark first, then a trailing " - name", and last a speaker's name
// inside the text. "Send notes (owner: Ana)" gives "Send notes" and "Ana".
std::pair<QString, QString> actionItemTaskAndOwner(const QString& item,
                                                   const QStringList& speakerLabels)
{
    const QString trimmed = item.trimmed();
    QString task = trimmed;
    std::optional<QString> owner;
    if (const qsizetype at = trimmed.indexOf(QLatin1String("owner:"), 0, Qt::CaseInsensitive);
        at >= 0) {
        // Takes off the opening bracket or dash that led up to "owner:".
        task = stripped(trimmed.left(at), QStringLiteral(" \t\r\n-()[]"));
        // An item that starts with "owner:" has nothing in front of it, so the whole item stays as
        // the task.
        if (task.isEmpty()) {
            task = trimmed;
        }
        // Six is the length of "owner:".
        owner = normalizedOwnerLabel(cleanedOwnerLabel(trimmed.mid(at + 6)), speakerLabels);
    } else if (const qsizetype dash = trimmed.lastIndexOf(QLatin1String(" - ")); dash >= 0) {
        const QString left = trimmed.left(dash).trimmed();
        const QString right = cleanedOwnerLabel(trimmed.mid(dash + 3));
        if (!left.isEmpty() && !right.isEmpty()) {
            task = left;
            owner = normalizedOwnerLabel(right, speakerLabels);
        } else {
            // Reached when only punctuation follows the dash, as in "Call Ana - ()". The item is
            // then not split and is searched as a whole for a name.
            owner = inferredOwnerLabel(trimmed, speakerLabels);
        }
    } else {
        owner = inferredOwnerLabel(trimmed, speakerLabels);
    }
    task = task.trimmed();
    // Only a blank item gets here without a task; normalizedActionItemsSection skips such items
    // itself.
    if (task.isEmpty()) {
        task = QStringLiteral("Unspecified action item");
    }
    return {task, owner.value_or(QStringLiteral("unknown"))};
}

QString normalizedActionItemsSection(const QString& body, const QStringList& speakerLabels)
{
    QStringList output;
    bool anyItem = false;
    for (const QString& line : lines(body)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        // Tested on the trimmed line, so indented bullets count too and are written out at the
        // left margin.
        if (trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(QLatin1Char('*'))) {
            const QString item = strippedBulletPrefix(trimmed);
            if (item.isEmpty()) {
                continue;
            }
            const auto [task, owner] = actionItemTaskAndOwner(item, speakerLabels);
            output.append(QStringLiteral("- [ ] ") + task + QStringLiteral(" (owner: ") + owner +
                          QLatin1Char(')'));
            anyItem = true;
        } else {
            // Lines that are no bullets, such as a subheading, are kept in place with their
            // indentation.
            output.append(line);
        }
    }
    // Counts items, not lines: a body of plain prose is kept and followed by the default line, so
    // the section has at least one item.
    if (!anyItem) {
        output.append(noActionItems);
    }
    return output.join(QLatin1Char('\n'));
}

QString normalizedMeetingSummaryOutput(const QString& answer, const SessionTranscript& transcript)
{
    const QString trimmed = answer.trimmed();
    // A blank answer stays blank rather than turning into a page of defaults, so a missing summary
    // can still be told from a real one.
    if (trimmed.isEmpty()) {
        return trimmed;
    }
    auto sections = parsedSummarySections(trimmed);
    const QStringList labels = SpeakerLabeledTranscript::participantLabels(transcript);
    const bool hasUnknownSpeaker =
        std::any_of(labels.begin(), labels.end(), [](const QString& label) {
            return label.compare(SpeakerLabels::unknownSpeaker, Qt::CaseInsensitive) == 0;
        });
    // Only sections found in the answer are extended. A missing one needs nothing here, since
    // defaultBody lists every label, the unknown speaker included.
    if (hasUnknownSpeaker) {
        if (auto found = sections.find(Section::participants);
            found != sections.end() &&
            !found->second.contains(SpeakerLabels::unknownSpeaker, Qt::CaseInsensitive)) {
            found->second += QStringLiteral("\n- Unknown speaker");
        }
        // Looks for the subheading and not just the words, because the notes of another speaker
        // may mention an unknown speaker.
        if (auto found = sections.find(Section::notesBySpeaker);
            found != sections.end() &&
            !found->second.contains(QStringLiteral("### Unknown speaker"), Qt::CaseInsensitive)) {
            found->second += QStringLiteral("\n\n### Unknown speaker\n") + noSpeakerNotes;
        }
    }
    QStringList blocks;
    // Goes through the fixed list and not the parsed map, so every section appears once and in the
    // same order, whatever the answer contained.
    for (const Section section : allSections) {
        QString body;
        if (const auto found = sections.find(section); found != sections.end()) {
            body = found->second.trimmed();
        }
        // A heading with no text below it is treated like a missing one.
        if (body.isEmpty()) {
            body = defaultBody(section, labels);
        }
        if (section == Section::actionItems) {
            body = normalizedActionItemsSection(body, labels);
        }
        blocks.append(QStringLiteral("## ") + heading(section) + QLatin1Char('\n') + body);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace MeetingSummarization

} // namespace rezuror
