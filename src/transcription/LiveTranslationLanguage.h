#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The languages of live translation, in their fixed display order. The raw value is the case
// name; `automatic` stands for speech in any language.
enum class LiveTranslationLanguage {
    automatic,
    arabic,
    belarusian,
    bosnian,
    bulgarian,
    catalan,
    croatian,
    czech,
    danish,
    dutch,
    english,
    estonian,
    finnish,
    korean,
    japanese,
    spanish,
    french,
    german,
    greek,
    hebrew,
    hindi,
    hungarian,
    indonesian,
    italian,
    kannada,
    latvian,
    lithuanian,
    macedonian,
    malay,
    marathi,
    norwegian,
    persian,
    polish,
    portuguese,
    romanian,
    russian,
    serbian,
    slovak,
    slovenian,
    swedish,
    tagalog,
    tamil,
    thai,
    turkish,
    ukrainian,
    urdu,
    vietnamese,
    welsh,
};

inline constexpr int liveTranslationLanguageCount = 48;
extern const std::array<LiveTranslationLanguage, liveTranslationLanguageCount>
    allLiveTranslationLanguages;

QString toRawValue(LiveTranslationLanguage language);
std::optional<LiveTranslationLanguage> liveTranslationLanguageFromRawValue(const QString& raw);

// English name shown in the interface ("Multilingual" for `automatic`).
QString displayName(LiveTranslationLanguage language);
// The code given to recognisers and to the translator; "multi" for `automatic`, which is
// not a code recognisers know, so callers that pass it on map it to their own "detect".
QString localeCode(LiveTranslationLanguage language);

// A language stored as free text (saved sessions keep codes and names as typed): trimmed and
// lower-cased, it matches a raw value or a locale code ("Korean", " ko "); display names are
// not matched. Absent, blank or unknown text gives no language.
std::optional<LiveTranslationLanguage> storedLiveTranslationLanguage(const std::optional<QString>& value);

} // namespace rezuror
