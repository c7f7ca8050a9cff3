/*
 * Supplies the strings that describe and preview a writing style, partly from a constant table and
 * partly from labels asked of NotesRewriteInstruction. The table has one entry per category, and
 * the lookups find their text in it by enum number. A preview is built in layers: the tone picks a
 * finished sentence, the length adds words around it, and the habits are appended last. Apart from
 * that table nothing is kept between calls, so the functions can be used in any order.
 */
#include "ui/panels/WritingStylePresentation.h"

#include "transcription/NotesRewriteInstruction.h"

#include <array>

namespace rezuror::WritingStylePresentation {

namespace {

// One category's texts as pointers to string literals, so nothing here is owned or freed. The
// array sizes are part of the contract: three apps, and one sentence for each tone except custom,
// which borrows one. An entry with too few strings would still compile and leave null pointers at
// the end.
struct CategoryTexts {
    const char* description;
    std::array<const char*, 3> apps;
    const char* sample;
    // formal, balanced, casual, excited, extremelyCasual
    std::array<const char*, 5> sentences;
};

// Uses the enum's number as the index, so the entries must stand in the enum's order. A category
// that is inserted or moved there needs the same change here, or it would show another one's
// texts. The returned reference stays valid because the table is static.
const CategoryTexts& texts(WritingStyleCategory category)
{
    static const std::array<CategoryTexts, 6> table{{
        {"Polished replies, updates, and follow-ups.",
         {"Mail", "Outlook", "Gmail"},
         "quick note that the draft is ready and I can send it over this afternoon",
         {"The draft is ready, and I can send it over this afternoon.",
          "The draft is ready, and I can send it over this afternoon.",
          "The draft\u2019s ready \u2014 I can send it over this afternoon.",
          "The draft is ready, and I can send it over this afternoon.",
          "Draft\u2019s ready \u2014 I can send it this afternoon."}},
        {"Clear team chat and project updates.",
         {"Slack", "Teams", "Linear"},
         "standup update I finished the transcript cleanup and I am checking paste behavior next",
         {"I finished the transcript cleanup and will review paste behavior next.",
          "I finished transcript cleanup and I\u2019m checking paste behavior next.",
          "Transcript cleanup is done; I\u2019m checking paste behavior next.",
          "Transcript cleanup is done, and I\u2019m checking paste behavior next.",
          "Cleanup\u2019s done; checking paste next."}},
        {"Relaxed notes for friends and everyday chat.",
         {"Messages", "Discord", "Signal"},
         "running a few minutes late but I am on my way",
         {"I am running a few minutes late, but I am on my way.",
          "I\u2019m running a few minutes late, but I\u2019m on my way.",
          "I\u2019m a few minutes late, but I\u2019m on my way.",
          "I\u2019m a few minutes late, but I\u2019m on my way!",
          "Running a few mins late, on my way!"}},
        {"Readable notes, docs, drafts, and summaries.",
         {"Notes", "Notion", "Google Docs"},
         "meeting notes include launch checklist open risks and follow up owners",
         {"The meeting notes cover the launch checklist, open risks, and follow-up owners.",
          "Meeting notes: launch checklist, open risks, and follow-up owners.",
          "Notes: launch checklist, risks, and follow-up owners.",
          "Notes are ready: launch checklist, risks, and follow-up owners.",
          "Notes: checklist, risks, owners."}},
        {"Concise technical writing for issues, PRs, and code review.",
         {"VS Code", "Cursor", "GitHub"},
         "fix flaky paste test and add coverage for retry timing",
         {"This fixes the flaky paste test and adds retry-timing coverage.",
          "Fix the flaky paste test and cover retry timing.",
          "Fix the flaky paste test and add retry timing coverage.",
          "Flaky paste test fix is ready with retry timing coverage.",
          "Fix flaky paste test + retry timing coverage."}},
        {"A safe default for apps without a specific category.",
         {"Firefox", "Chrome", "Other apps"},
         "capture this thought and make it easy to read later",
         {"Capture this thought in a clear form for later review.",
          "Save this thought so it is easy to read later.",
          "Save this thought so it\u2019s easier to read later.",
          "Captured clearly so it is easy to read later.", "Save this so future me can read it."}},
    }};
    // std::array's operator[] checks no bounds: with six entries the number has to be 0 to 5.
    return table[static_cast<std::size_t>(category)];
}

} // namespace

// The titles are the ones the rewrite instruction names the categories, tones and lengths by.
QString title(WritingStyleCategory category)
{
    return NotesRewriteInstruction::label(category);
}

QString description(WritingStyleCategory category)
{
    return QString::fromUtf8(texts(category).description);
}

QStringList appExamples(WritingStyleCategory category)
{
    QStringList apps;
    for (const char* app : texts(category).apps)
        apps << QString::fromUtf8(app);
    return apps;
}

QString sample(WritingStyleCategory category)
{
    return QString::fromUtf8(texts(category).sample);
}

// displayText takes a whole profile, so a temporary one carries the tone while its other fields
// keep their defaults.
QString title(WritingTone tone)
{
    WritingStyleProfile profile;
    profile.tone = tone;
    return NotesRewriteInstruction::displayText(profile);
}

QString title(WritingLength length)
{
    return NotesRewriteInstruction::label(length);
}

// Borrows the balanced sentence and puts a prefix before it. The call cannot come back here,
// because balanced is not custom; passing custom instead would recurse without end.
QString customPreview(WritingStyleCategory category)
{
    return QStringLiteral("Custom style preview: ") +
           basePreviewRewrite(category, WritingTone::balanced);
}

QString basePreviewRewrite(WritingStyleCategory category, WritingTone tone)
{
    // Custom has to leave before the lookup, since the table has no sentence for it.
    if (tone == WritingTone::custom)
        return customPreview(category);
    // Relies on the tones being numbered in the order of the sentences: formal 0, balanced 1,
    // casual 2, excited 3, extremelyCasual 4.
    return QString::fromUtf8(texts(category).sentences[static_cast<std::size_t>(tone)]);
}

QString previewRewrite(WritingStyleCategory category, const WritingStyleProfile& profile)
{
    const QString base = basePreviewRewrite(category, profile.tone);
    QString text;
    // There is no default case: a length added to the enum needs its own case, or the preview
    // would lose its sentence and show at most the habits.
    switch (profile.length) {
    case WritingLength::direct:
        text = QStringLiteral("Direct: ") + base;
        break;
    case WritingLength::natural:
        text = base;
        break;
    case WritingLength::thorough:
        text = base +
               QStringLiteral(" I included the key context so the next step is easy to act on.");
        break;
    }
    // Habits made only of white space count as none, so no empty "Habit:" is shown.
    const QString habits = profile.customHabits.trimmed();
    if (!habits.isEmpty())
        text += QStringLiteral(" Habit: ") + habits + QLatin1Char('.');
    return text;
}

} // namespace rezuror::WritingStylePresentation
