// Small pure rules the settings, translation sessions and meetings rely on.
#include "dictation/DictationMenuController.h"

#include <QLocale>

namespace rezuror {

// A missing key and one of only whitespace both come back as nothing, so callers have a single
// case for "no key".
std::optional<QString>
DictationMenuController::normalizedProviderAPIKey(const std::optional<QString>& key)
{
    if (!key)
        return std::nullopt;
    QString trimmed = key->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

LiveTranslationMode
DictationMenuController::normalizedLiveTranslationMode(const LiveTranslationMode& mode)
{
    // English is the only target the translation pipeline offers.
    LiveTranslationMode normalized = mode;
    // A disabled mode keeps whatever target it had; the target is replaced only while translation
    // is on.
    if (normalized.isEnabled)
        normalized.targetLanguage = LiveTranslationLanguage::english;
    return normalized;
}

QString DictationMenuController::defaultTranslationSessionTitle(const QDateTime& startedAt,
                                                                const LiveTranslationMode& mode)
{
    const QString languages = mode.isEnabled
                                  ? displayName(mode.sourceLanguage) + QStringLiteral(" → ") +
                                        displayName(mode.targetLanguage)
                                  : QStringLiteral("Off");
    return languages + QStringLiteral(" • ") + sessionStartDisplayText(startedAt);
}

// Reads a size text into megabytes, for comparing models: "~1,536 MB" gives 1536, "1.5 GB" gives
// 1.5 * 1024 = 1536, and "512 KB" gives 0.5. Text that does not start with a number gives 0.
double DictationMenuController::modelSizeInMegabytes(const QString& sizeDescription)
{
    // Commas are dropped as thousands separators, and upper case lets the unit checks below match
    // "gb" as well as "GB".
    const QString text = QString(sizeDescription).remove(QLatin1Char(',')).toUpper();
    int index = 0;
    while (index < text.size() &&
           (text[index] == QLatin1Char('~') || text[index] == QLatin1Char(' ')))
        ++index;
    int end = index;
    // A second dot ends the number, so "1.5.2" is read as 1.5.
    bool seenDot = false;
    while (end < text.size() &&
           (text[end].isDigit() || (text[end] == QLatin1Char('.') && !seenDot))) {
        seenDot = seenDot || text[end] == QLatin1Char('.');
        ++end;
    }
    // With no digits the slice is empty or a lone dot, the conversion fails, and `ok` stays false.
    bool ok = false;
    const double number = text.mid(index, end - index).toDouble(&ok);
    if (!ok)
        return 0;
    if (text.contains(QLatin1String("GB")))
        return number * 1024;
    if (text.contains(QLatin1String("KB")))
        return number / 1024;
    // Megabytes are assumed for "MB" and for a number with no unit.
    return number;
}

std::optional<QString> DictationMenuController::largestAvailableModelID(
    const std::vector<DictationModelOption>& availableModels)
{
    // The first model is taken whatever its size, so a list whose sizes are all unreadable (0)
    // still yields its first entry. Only an empty list yields nothing.
    std::optional<QString> largestID;
    double largestSize = 0;
    for (const DictationModelOption& option : availableModels) {
        const double size = modelSizeInMegabytes(option.sizeDescription);
        // Strictly larger: among equal sizes the earlier entry stays.
        if (!largestID || size > largestSize) {
            largestID = option.id;
            largestSize = size;
        }
    }
    return largestID;
}

std::optional<QString> DictationMenuController::largestAvailableModelID() const
{
    return largestAvailableModelID(modelDownloadState_.availableModels);
}

const std::map<QString, QString>&
DictationMenuController::knownAutoSessionSourceSuffixByApplicationIdentifier()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. Two identifiers share the suffix "teams", so a suffix does not lead back to a
    // single application.
    static const std::map<QString, QString> table = {
        {QStringLiteral("zoom"), QStringLiteral("zoom")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("teams")},
        {QStringLiteral("teams"), QStringLiteral("teams")},
        {QStringLiteral("webex"), QStringLiteral("webex")},
        {QStringLiteral("discord"), QStringLiteral("discord")},
        {QStringLiteral("slack"), QStringLiteral("slack")},
    };
    return table;
}

} // namespace rezuror
