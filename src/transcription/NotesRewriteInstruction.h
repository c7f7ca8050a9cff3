#pragma once

#include "refinement/WritingStyleContext.h"

#include <QString>

#include <optional>

namespace rezuror {

// The texts of a notes rewrite: the built-in note-taking instruction and the context block
// that tells the agent about the application the notes are for.
class NotesRewriteInstruction {
public:
    NotesRewriteInstruction() = delete;

    // The note-taking instruction used when no application rule and no default apply.
    static QString defaultInstruction();

    // The instruction, unchanged when there is no application, no selected text and no
    // writing style; otherwise followed by a line feed and the context block. Blank values
    // count as absent.
    static QString
    appendRewriteContextIfNeeded(const QString& instruction,
                                 const std::optional<QString>& foregroundAppIdentifier,
                                 const std::optional<QString>& selectedTextSnippet,
                                 const std::optional<WritingStyleContext>& writingStyleContext);

    // Display texts of the writing-style block.
    static QString label(WritingStyleCategory category);
    static QString label(WritingLength length);
    static QString displayText(const WritingStyleProfile& profile);
};

} // namespace rezuror
