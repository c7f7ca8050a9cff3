#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The applications a user can confirm automatic pasting for, in the order every list shows.
enum class PasteTestTargetApp {
    slack,
    vscodeCursor,
    terminal,
    notion,
    safariChrome,
    appleMail,
    messages,
    googleDocs
};

inline constexpr std::array<PasteTestTargetApp, 8> allPasteTestTargetApps = {
    PasteTestTargetApp::slack,    PasteTestTargetApp::vscodeCursor, PasteTestTargetApp::terminal,
    PasteTestTargetApp::notion,   PasteTestTargetApp::safariChrome, PasteTestTargetApp::appleMail,
    PasteTestTargetApp::messages, PasteTestTargetApp::googleDocs};

QString toRawValue(PasteTestTargetApp app);
std::optional<PasteTestTargetApp> pasteTestTargetAppFromRawValue(const QString& raw);
QString displayName(PasteTestTargetApp app);

} // namespace rezuror
