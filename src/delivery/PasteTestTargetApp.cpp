#include "delivery/PasteTestTargetApp.h"

namespace rezuror {

QString toRawValue(PasteTestTargetApp app)
{
    switch (app) {
    case PasteTestTargetApp::slack:
        return QStringLiteral("slack");
    case PasteTestTargetApp::vscodeCursor:
        return QStringLiteral("vscodeCursor");
    case PasteTestTargetApp::terminal:
        return QStringLiteral("terminal");
    case PasteTestTargetApp::notion:
        return QStringLiteral("notion");
    case PasteTestTargetApp::safariChrome:
        return QStringLiteral("safariChrome");
    case PasteTestTargetApp::appleMail:
        return QStringLiteral("appleMail");
    case PasteTestTargetApp::messages:
        return QStringLiteral("messages");
    case PasteTestTargetApp::googleDocs:
        return QStringLiteral("googleDocs");
    }
    return {};
}

std::optional<PasteTestTargetApp> pasteTestTargetAppFromRawValue(const QString& raw)
{
    for (PasteTestTargetApp app : allPasteTestTargetApps) {
        if (toRawValue(app) == raw) {
            return app;
        }
    }
    return std::nullopt;
}

QString displayName(PasteTestTargetApp app)
{
    switch (app) {
    case PasteTestTargetApp::slack:
        return QStringLiteral("Slack");
    case PasteTestTargetApp::vscodeCursor:
        return QStringLiteral("VS Code / Cursor");
    case PasteTestTargetApp::terminal:
        return QStringLiteral("Terminal");
    case PasteTestTargetApp::notion:
        return QStringLiteral("Notion");
    case PasteTestTargetApp::safariChrome:
        return QStringLiteral("Safari / Chrome");
    case PasteTestTargetApp::appleMail:
        return QStringLiteral("Apple Mail");
    case PasteTestTargetApp::messages:
        return QStringLiteral("Messages");
    case PasteTestTargetApp::googleDocs:
        return QStringLiteral("Google Docs");
    }
    return {};
}

} // namespace rezuror
