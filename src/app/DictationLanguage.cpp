/*
 * Translates a dictation language into its stored text, its interface name and its transcription
 * code, and the stored text back into a language. Reading back compares the text with what
 * toRawValue gives for each listed language, so the stored spelling lives in one place only. A
 * changed spelling there makes values stored earlier unreadable.
 */
#include "app/DictationLanguage.h"

namespace rezuror {

namespace {

// A language left out of this list could still be written by toRawValue but would never be read
// back. The array's size is part of the return type of allDictationLanguages, so it changes along
// with the list.
constexpr std::array<DictationLanguage, 3> allLanguages{
    DictationLanguage::automatic, DictationLanguage::english, DictationLanguage::korean};

} // namespace

QString toRawValue(DictationLanguage language)
{
    switch (language) {
    case DictationLanguage::automatic:
        return QStringLiteral("automatic");
    case DictationLanguage::english:
        return QStringLiteral("english");
    case DictationLanguage::korean:
        return QStringLiteral("korean");
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return {};
}

std::optional<DictationLanguage> dictationLanguageFromRawValue(const QString& rawValue)
{
    for (DictationLanguage language : allLanguages) {
        if (toRawValue(language) == rawValue) {
            return language;
        }
    }
    return std::nullopt;
}

QString displayName(DictationLanguage language)
{
    switch (language) {
    case DictationLanguage::automatic:
        return QStringLiteral("Auto");
    case DictationLanguage::english:
        return QStringLiteral("English");
    case DictationLanguage::korean:
        return QStringLiteral("한국어 (Korean)");
    }
    return {};
}

std::optional<QString> languageCode(DictationLanguage language)
{
    switch (language) {
    case DictationLanguage::automatic:
        return std::nullopt;
    case DictationLanguage::english:
        return QStringLiteral("en");
    case DictationLanguage::korean:
        return QStringLiteral("ko");
    }
    return std::nullopt;
}

const std::array<DictationLanguage, 3>& allDictationLanguages()
{
    return allLanguages;
}

} // namespace rezuror
