#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The spoken language of dictation.
enum class DictationLanguage {
    automatic,
    english,
    korean,
};

QString toRawValue(DictationLanguage language);
// Exactly one of the three raw values (case-sensitive); anything else gives none.
std::optional<DictationLanguage> dictationLanguageFromRawValue(const QString& rawValue);
// How the interface names it: "Auto", "English", "한국어 (Korean)".
QString displayName(DictationLanguage language);
// The code handed to transcription; none for `automatic`, so the recogniser detects it.
std::optional<QString> languageCode(DictationLanguage language);
const std::array<DictationLanguage, 3>& allDictationLanguages();

} // namespace rezuror
