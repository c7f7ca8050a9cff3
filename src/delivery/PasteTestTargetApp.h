#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The applications a user can confirm automatic pasting for, in the order every list shows:
// the terminals, browsers, editors, chat and mail programs Linux users paste into most.
enum class PasteTestTargetApp {
    slack,
    visualStudioCode,
    gnomeTerminal,
    konsole,
    firefox,
    googleChrome,
    thunderbird,
    telegram,
    obsidian,
    libreOfficeWriter
};

inline constexpr std::array<PasteTestTargetApp, 10> allPasteTestTargetApps = {
    PasteTestTargetApp::slack,         PasteTestTargetApp::visualStudioCode,
    PasteTestTargetApp::gnomeTerminal, PasteTestTargetApp::konsole,
    PasteTestTargetApp::firefox,       PasteTestTargetApp::googleChrome,
    PasteTestTargetApp::thunderbird,   PasteTestTargetApp::telegram,
    PasteTestTargetApp::obsidian,      PasteTestTargetApp::libreOfficeWriter};

// The application's desktop id, which is also how the checklist stores it.
QString toRawValue(PasteTestTargetApp app);
// Also reads the names earlier versions stored for the checklist's rows, each as the
// application that took its row's place.
std::optional<PasteTestTargetApp> pasteTestTargetAppFromRawValue(const QString& raw);
QString displayName(PasteTestTargetApp app);

} // namespace rezuror
