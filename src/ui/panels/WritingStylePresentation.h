#pragma once

#include "refinement/WritingStyleContext.h"

#include <QString>
#include <QStringList>

namespace rezuror::WritingStylePresentation {

// The fixed texts of the writing-style pane: what each category covers, three applications
// it stands for, and a built-in example of the chosen settings. Nothing here reads dictated
// text or runs the rewrite agent.
QString title(WritingStyleCategory category);
QString description(WritingStyleCategory category);
QStringList appExamples(WritingStyleCategory category);
// The example shown under "ORIGINAL".
QString sample(WritingStyleCategory category);
QString title(WritingTone tone);
QString title(WritingLength length);

// The example rewritten in `tone`; the custom tone gives `customPreview`.
QString basePreviewRewrite(WritingStyleCategory category, WritingTone tone);
QString customPreview(WritingStyleCategory category);
// The example under "PREVIEW REWRITE": the tone's sentence shaped by the length, then the
// trimmed habits, if any.
QString previewRewrite(WritingStyleCategory category, const WritingStyleProfile& profile);

} // namespace rezuror::WritingStylePresentation
