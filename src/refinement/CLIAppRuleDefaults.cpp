/*
 * Builds two fixed prompt texts, one for turning a speech transcript into notes and one for
 * summarising a meeting. Each function lists the prompt line by line and joins the list with line
 * feeds, so the order of the list is the order the agent reads. Nothing is stored or looked up, so
 * both functions return the same text on every call.
 */
#include "refinement/CLIAppRuleDefaults.h"

#include <QStringList>

namespace rezuror {

QString CLIAppRuleDefaults::defaultInstruction()
{
    // Each list element becomes one line, and an empty QString() becomes a blank line. Adjacent
    // literals inside one QStringLiteral merge without a break, so the first sentence stays on one
    // line. The nine elements are joined by eight line feeds with none at the end.
    return QStringList{
        QStringLiteral("You are a note-taking assistant. Convert the following raw speech "
                       "transcript into clean, structured notes."),
        QString(),
        QStringLiteral("Rules:"),
        QStringLiteral("- Use bullet points for main ideas"),
        QStringLiteral("- Use sub-bullets for supporting details"),
        QStringLiteral("- Bold key terms and action items"),
        QStringLiteral("- Remove filler words, false starts, and repetition"),
        QStringLiteral("- Preserve all factual content; do not add information"),
        QStringLiteral("- Keep it concise but complete"),
    }
        .join(QLatin1Char('\n'));
}

QString CLIAppRuleDefaults::meetingSummaryInstruction()
{
    // The "##" headings and the "- [ ]" task form are Markdown that the agent is asked to
    // reproduce, so editing them changes the shape of the summary requested.
    return QStringList{
        QStringLiteral("You are a meeting notes assistant. Summarize the following meeting "
                       "transcript."),
        QString(),
        QStringLiteral("Rules:"),
        QStringLiteral("- Keep speaker attribution whenever confidence is high enough."),
        QStringLiteral("- If speaker is uncertain, label as \"Unknown speaker\"."),
        QStringLiteral("- Do not invent decisions, owners, or names."),
        QStringLiteral("- Action items must include owner attribution when a speaker can be "
                       "identified; otherwise mark owner as \"unknown\"."),
        QString(),
        QStringLiteral("Output format:"),
        QStringLiteral("## Summary"),
        QStringLiteral("(2-3 sentence overview)"),
        QString(),
        QStringLiteral("## Participants"),
        QStringLiteral("- (speaker label and optional inferred role)"),
        QString(),
        QStringLiteral("## Key Decisions"),
        QStringLiteral("- (bullet points)"),
        QString(),
        QStringLiteral("## Action Items"),
        QStringLiteral("- [ ] (task - owner)"),
        QString(),
        QStringLiteral("## Notes by Speaker"),
        QStringLiteral("### You"),
        QStringLiteral("- ..."),
        QString(),
        QStringLiteral("## Discussion Notes"),
        QStringLiteral("- (topic-grouped bullet points)"),
    }
        .join(QLatin1Char('\n'));
}

} // namespace rezuror
