/*
 * Turns the sidebar's raw values, such as tabs, list lengths, model names, hotkeys, the account
 * state and a download fraction, into the short texts it shows. The functions keep no state
 * between calls, so what one learns reaches another only as an argument. Some are built to be
 * chained: the count feeds the accessibility label, the stripped model title feeds the badge
 * letter, and the account name feeds the avatar letter. The operating-system name is read from the
 * password database and serves as a fallback for the account name.
 */
#include "ui/workbench/StatusSidebarPresentation.h"

#include <QStringList>

#include "account/AuthStatePresentation.h"

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace rezuror::StatusSidebarPresentation {

QString tabTitle(ContentTab tab)
{
    switch (tab) {
    case ContentTab::home:
        return QStringLiteral("Home");
    case ContentTab::dictionary:
        return QStringLiteral("Dictionary");
    case ContentTab::clipboard:
        return QStringLiteral("Clipboard");
    case ContentTab::sessions:
        return QStringLiteral("Sessions");
    case ContentTab::support:
        return QStringLiteral("Support");
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler that
    // checks switches can point out a newly added tab.
    return {};
}

std::optional<QString> tabCount(ContentTab tab, qsizetype itemCount)
{
    if (tab == ContentTab::home || tab == ContentTab::support || itemCount <= 0)
        return std::nullopt;
    return QString::number(itemCount);
}

QString accessibilityLabel(ContentTab tab, const std::optional<QString>& count)
{
    if (!count)
        return tabTitle(tab);
    return tabTitle(tab) + QStringLiteral(", ") + *count;
}

QString sidebarModelTitle(const QString& displayName)
{
    QString title = displayName;
    // Matched case-sensitively and removed wherever they occur, one after the other, so "Whisper
    // (English) - local" ends as "Whisper".
    for (const char* suffix : {" (English)", " - local", " - Deepgram", " - Groq", " - OpenAI"})
        title.remove(QLatin1String(suffix));
    return title;
}

QString modelProviderCaption(const QString& displayName)
{
    const QString name = displayName.toLower();
    // The first match wins, so a name holding both "groq" and "openai" reads as Groq. Pass the
    // full display name: the sidebar title has already lost the provider words looked for here.
    if (name.contains(QLatin1String("deepgram")))
        return QStringLiteral("Deepgram \u00B7 Cloud");
    if (name.contains(QLatin1String("groq")))
        return QStringLiteral("Groq \u00B7 Cloud");
    if (name.contains(QLatin1String("openai")))
        return QStringLiteral("OpenAI \u00B7 Cloud");
    if (name.contains(QLatin1String("local")))
        return QStringLiteral("Local \u00B7 English");
    return QStringLiteral("Dictation model");
}

QString modelBadgeLetter(const QString& sidebarModelTitle)
{
    QString title = sidebarModelTitle.trimmed();
    // The stripped title no longer names the provider, so a Nova title is swapped for it: "Nova-3"
    // gives "D", while "Whisper" gives "W".
    if (title.toLower().startsWith(QLatin1String("nova")))
        title = QStringLiteral("Deepgram");
    if (title.isEmpty())
        return {};
    return title.left(1).toUpper();
}

QString sidebarHotkeyTitle(DictationRecordingMode mode)
{
    switch (mode) {
    case DictationRecordingMode::pushToHold:
        return QStringLiteral("Push to Hold");
    case DictationRecordingMode::toggle:
        return QStringLiteral("Toggle");
    case DictationRecordingMode::session:
        return QStringLiteral("Session");
    }
    return {};
}

QString shortHotkeyDisplay(const QString& hotkeyDisplayString)
{
    // Linux keyboards and menus spell the modifiers out ("Ctrl+Shift+Space"); a name
    // another system uses for the same key reads as the key it is here.
    QStringList keys = hotkeyDisplayString.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    const std::vector<std::pair<const char*, const char*>> linuxNames{
        {"Command", "Super"}, {"Cmd", "Super"}, {"Control", "Ctrl"}, {"Option", "Alt"}};
    for (QString& key : keys) {
        key = key.trimmed();
        // Whole names are compared, case included, after trimming: "Cmd + Shift + Space" becomes
        // "Super+Shift+Space". No replacement is itself a name to be replaced, so going on through
        // the list changes nothing further.
        for (const auto& [other, here] : linuxNames)
            if (key == QLatin1String(other))
                key = QLatin1String(here);
    }
    return keys.join(QLatin1Char('+'));
}

QString accountDisplayName(const AuthState& authState, const QString& fullUserName)
{
    // Both tests are needed: a signed-in state without a user falls through to the system name.
    if (authState.isSignedIn() && authState.user)
        return AuthStatePresentation::displayName(*authState.user);
    const QString name = fullUserName.trimmed();
    return name.isEmpty() ? QStringLiteral("Account") : name;
}

QString avatarLetter(const QString& accountDisplayName)
{
    return accountDisplayName.left(1).toUpper();
}

QString operatingSystemFullUserName()
{
    // The answer is -1 when the system states no size; the fixed size then stands in.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry is not an error: the call returns 0 and leaves `found` null. The entry's
    // strings lie in `buffer`, so the name must be copied into a QString before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_gecos)
        return {};
    // The comment field may hold room and telephone numbers after the name.
    return QString::fromLocal8Bit(found->pw_gecos).section(QLatin1Char(','), 0, 0);
}

QString downloadPercentText(double fractionCompleted)
{
    // Converting NaN or infinity to an integer is undefined, so both are caught before the cast
    // below.
    if (!std::isfinite(fractionCompleted))
        return QStringLiteral("0%");
    return QString::number(static_cast<long long>(std::round(fractionCompleted * 100))) +
           QStringLiteral("%");
}

} // namespace rezuror::StatusSidebarPresentation
