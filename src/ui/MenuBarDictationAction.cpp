/*
 * Builds the menu title for starting a translation from the mode a start would run, which can
 * differ from the saved one.
 */
#include "ui/MenuBarDictationAction.h"

#include "transcription/LiveTranslationLanguage.h"

namespace rezuror::MenuBarDictationAction {

LiveTranslationMode translationStartMode(const LiveTranslationMode& saved)
{
    return LiveTranslationMode::startMode(saved);
}

QString startTranslationTitle(const LiveTranslationMode& saved)
{
    // Both languages come from this resolved mode, so the title and the start agree.
    const LiveTranslationMode mode = translationStartMode(saved);
    return QStringLiteral("Start Translation (") + displayName(mode.sourceLanguage) +
           QStringLiteral(" \u2192 ") + displayName(mode.targetLanguage) + QStringLiteral(")");
}

} // namespace rezuror::MenuBarDictationAction
