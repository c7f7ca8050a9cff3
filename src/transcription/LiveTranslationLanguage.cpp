/*
 * Turns languages into their texts and texts back into languages, all from one constant table
 * whose rows stand in enum order. Language-to-text calls index the table by the enum's value;
 * text-to-language calls scan it from the top and give no language when no row matches. One lookup
 * is exact and takes raw values; the other is lenient and also takes locale codes. The public list
 * of languages is copied from the same table, so it has the table's order.
 */
#include "transcription/LiveTranslationLanguage.h"

namespace rezuror {

namespace {

struct LanguageRow {
    LiveTranslationLanguage language;
    const char* rawValue;
    const char* displayName;
    const char* localeCode;
};

// A row's position must equal the numeric value of its enumerator, because rowOf indexes by that
// value: korean is enumerator 13 and sits in row 13. Insert or move a language here and in the
// enum together, and adjust the count. Too many rows fail to compile, but too few leave
// zero-filled rows at the end, with null texts.
constexpr std::array<LanguageRow, liveTranslationLanguageCount> languageRows = {{
    {LiveTranslationLanguage::automatic, "automatic", "Multilingual", "multi"},
    {LiveTranslationLanguage::arabic, "arabic", "Arabic", "ar"},
    {LiveTranslationLanguage::belarusian, "belarusian", "Belarusian", "be"},
    {LiveTranslationLanguage::bosnian, "bosnian", "Bosnian", "bs"},
    {LiveTranslationLanguage::bulgarian, "bulgarian", "Bulgarian", "bg"},
    {LiveTranslationLanguage::catalan, "catalan", "Catalan", "ca"},
    {LiveTranslationLanguage::croatian, "croatian", "Croatian", "hr"},
    {LiveTranslationLanguage::czech, "czech", "Czech", "cs"},
    {LiveTranslationLanguage::danish, "danish", "Danish", "da"},
    {LiveTranslationLanguage::dutch, "dutch", "Dutch", "nl"},
    {LiveTranslationLanguage::english, "english", "English", "en"},
    {LiveTranslationLanguage::estonian, "estonian", "Estonian", "et"},
    {LiveTranslationLanguage::finnish, "finnish", "Finnish", "fi"},
    {LiveTranslationLanguage::korean, "korean", "Korean", "ko"},
    {LiveTranslationLanguage::japanese, "japanese", "Japanese", "ja"},
    {LiveTranslationLanguage::spanish, "spanish", "Spanish", "es"},
    {LiveTranslationLanguage::french, "french", "French", "fr"},
    {LiveTranslationLanguage::german, "german", "German", "de"},
    {LiveTranslationLanguage::greek, "greek", "Greek", "el"},
    {LiveTranslationLanguage::hebrew, "hebrew", "Hebrew", "he"},
    {LiveTranslationLanguage::hindi, "hindi", "Hindi", "hi"},
    {LiveTranslationLanguage::hungarian, "hungarian", "Hungarian", "hu"},
    {LiveTranslationLanguage::indonesian, "indonesian", "Indonesian", "id"},
    {LiveTranslationLanguage::italian, "italian", "Italian", "it"},
    {LiveTranslationLanguage::kannada, "kannada", "Kannada", "kn"},
    {LiveTranslationLanguage::latvian, "latvian", "Latvian", "lv"},
    {LiveTranslationLanguage::lithuanian, "lithuanian", "Lithuanian", "lt"},
    {LiveTranslationLanguage::macedonian, "macedonian", "Macedonian", "mk"},
    {LiveTranslationLanguage::malay, "malay", "Malay", "ms"},
    {LiveTranslationLanguage::marathi, "marathi", "Marathi", "mr"},
    {LiveTranslationLanguage::norwegian, "norwegian", "Norwegian", "no"},
    {LiveTranslationLanguage::persian, "persian", "Persian", "fa"},
    {LiveTranslationLanguage::polish, "polish", "Polish", "pl"},
    {LiveTranslationLanguage::portuguese, "portuguese", "Portuguese", "pt"},
    {LiveTranslationLanguage::romanian, "romanian", "Romanian", "ro"},
    {LiveTranslationLanguage::russian, "russian", "Russian", "ru"},
    {LiveTranslationLanguage::serbian, "serbian", "Serbian", "sr"},
    {LiveTranslationLanguage::slovak, "slovak", "Slovak", "sk"},
    {LiveTranslationLanguage::slovenian, "slovenian", "Slovenian", "sl"},
    {LiveTranslationLanguage::swedish, "swedish", "Swedish", "sv"},
    {LiveTranslationLanguage::tagalog, "tagalog", "Tagalog", "tl"},
    {LiveTranslationLanguage::tamil, "tamil", "Tamil", "ta"},
    {LiveTranslationLanguage::thai, "thai", "Thai", "th"},
    {LiveTranslationLanguage::turkish, "turkish", "Turkish", "tr"},
    {LiveTranslationLanguage::ukrainian, "ukrainian", "Ukrainian", "uk"},
    {LiveTranslationLanguage::urdu, "urdu", "Urdu", "ur"},
    {LiveTranslationLanguage::vietnamese, "vietnamese", "Vietnamese", "vi"},
    {LiveTranslationLanguage::welsh, "welsh", "Welsh", "cy"},
}};

// There is no range check, so the argument must be a declared enumerator. The reference points
// into static storage and stays valid.
const LanguageRow& rowOf(LiveTranslationLanguage language)
{
    return languageRows[static_cast<std::size_t>(language)];
}

} // namespace

const std::array<LiveTranslationLanguage, liveTranslationLanguageCount>
    allLiveTranslationLanguages = [] {
        std::array<LiveTranslationLanguage, liveTranslationLanguageCount> all{};
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = languageRows[i].language;
        }
        return all;
    }();

QString toRawValue(LiveTranslationLanguage language)
{
    return QString::fromLatin1(rowOf(language).rawValue);
}

// Matches exactly, without trimming or case folding: "korean" is found, while "Korean" and "ko"
// give nothing. It reverses toRawValue for each language.
std::optional<LiveTranslationLanguage> liveTranslationLanguageFromRawValue(const QString& raw)
{
    for (const LanguageRow& row : languageRows) {
        if (raw == QLatin1String(row.rawValue)) {
            return row.language;
        }
    }
    return std::nullopt;
}

QString displayName(LiveTranslationLanguage language)
{
    return QString::fromLatin1(rowOf(language).displayName);
}

QString localeCode(LiveTranslationLanguage language)
{
    return QString::fromLatin1(rowOf(language).localeCode);
}

std::optional<LiveTranslationLanguage> storedLiveTranslationLanguage(const std::optional<QString>& value)
{
    if (!value) {
        return std::nullopt;
    }
    // Folds case and outer whitespace before the scan, so " KO " becomes "ko" and finds Korean.
    const QString text = value->trimmed().toLower();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // No text occurs in two rows, neither as raw value nor as code, so the first hit is the only
    // one. A new row has to keep that, or the earlier row wins. "multi" gives automatic.
    for (const LanguageRow& row : languageRows) {
        if (text == QLatin1String(row.rawValue).toString().toLower() ||
            text == QLatin1String(row.localeCode).toString().toLower()) {
            return row.language;
        }
    }
    return std::nullopt;
}

} // namespace rezuror
