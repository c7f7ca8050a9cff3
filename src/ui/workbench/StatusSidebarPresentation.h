#pragma once

#include "account/AuthState.h"
#include "transcription/DictationRecordingMode.h"
#include "ui/workbench/ContentTab.h"

#include <QString>

#include <optional>

namespace rezuror::StatusSidebarPresentation {

// The tab's title in the sidebar.
QString tabTitle(ContentTab tab);
// The count beside a tab: none for Home and Support and for an empty list, else the
// length as a plain decimal integer.
std::optional<QString> tabCount(ContentTab tab, qsizetype itemCount);
// "Clipboard, 12", or the bare title without a count.
QString accessibilityLabel(ContentTab tab, const std::optional<QString>& count);

// The model card's title: the display name without the local and provider suffixes the
// caption says instead.
QString sidebarModelTitle(const QString& displayName);
QString modelProviderCaption(const QString& displayName);
// The badge's one upper-case letter; Deepgram's Nova models show "D".
QString modelBadgeLetter(const QString& sidebarModelTitle);

QString sidebarHotkeyTitle(DictationRecordingMode mode);
// The hotkey as Linux users read it: "Ctrl+Shift+Space"; "Command" reads "Super", "Option"
// "Alt" and "Control" "Ctrl".
QString shortHotkeyDisplay(const QString& hotkeyDisplayString);

// The signed-in user's name, else the operating-system user's full name, else "Account".
QString accountDisplayName(const AuthState& authState, const QString& fullUserName);
// The first character of `accountDisplayName`, upper-cased.
QString avatarLetter(const QString& accountDisplayName);

// The full name of the logged-in user from the password database (the comment field up to
// its first comma), empty when there is none.
QString operatingSystemFullUserName();

// "42%": the fraction times 100, rounded half away from zero.
QString downloadPercentText(double fractionCompleted);

} // namespace rezuror::StatusSidebarPresentation
