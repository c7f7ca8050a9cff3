/*
 * Holds one table of each application's stored id, shown name and older stored name, and answers
 * the conversions from it. Writing uses only the desktop id while reading also takes the older
 * name, so old data moves to the new ids when it is next encoded. For example, "vscodeCursor"
 * reads as visualStudioCode, which is written as "code".
 */
#include "delivery/PasteTestTargetApp.h"

namespace rezuror {

namespace {

struct TargetDescription {
    const char* desktopId;
    // Null where the application took over no earlier row.
    const char* displayName;
    // What earlier versions stored for the row this application took over.
    const char* legacyRawValue;
};

TargetDescription description(PasteTestTargetApp app)
{
    // Changing an id or dropping an older name makes stored checklists that contain it unreadable,
    // since decoding rejects unknown names.
    switch (app) {
    case PasteTestTargetApp::slack:
        return {"slack", "Slack", "slack"};
    case PasteTestTargetApp::visualStudioCode:
        return {"code", "Visual Studio Code", "vscodeCursor"};
    case PasteTestTargetApp::gnomeTerminal:
        return {"org.gnome.Terminal", "GNOME Terminal", "terminal"};
    case PasteTestTargetApp::konsole:
        return {"org.kde.konsole", "Konsole", nullptr};
    case PasteTestTargetApp::firefox:
        return {"firefox", "Firefox", nullptr};
    case PasteTestTargetApp::googleChrome:
        return {"google-chrome", "Google Chrome", "safariChrome"};
    case PasteTestTargetApp::thunderbird:
        return {"thunderbird", "Thunderbird", "appleMail"};
    case PasteTestTargetApp::telegram:
        return {"org.telegram.desktop", "Telegram", "messages"};
    case PasteTestTargetApp::obsidian:
        return {"obsidian", "Obsidian", "notion"};
    case PasteTestTargetApp::libreOfficeWriter:
        return {"libreoffice-writer", "LibreOffice Writer", "googleDocs"};
    }
    // For a value outside the enum: empty strings, not null, for the two fields read without a
    // null test.
    return {"", "", nullptr};
}

} // namespace

QString toRawValue(PasteTestTargetApp app)
{
    return QString::fromLatin1(description(app).desktopId);
}

std::optional<PasteTestTargetApp> pasteTestTargetAppFromRawValue(const QString& raw)
{
    for (PasteTestTargetApp app : allPasteTestTargetApps) {
        const TargetDescription target = description(app);
        // The null test matters for an empty input: Qt treats null and empty strings as equal, so
        // without it "" would match konsole, the first row with no older name.
        if (raw == QLatin1String(target.desktopId) ||
            (target.legacyRawValue != nullptr && raw == QLatin1String(target.legacyRawValue))) {
            return app;
        }
    }
    return std::nullopt;
}

QString displayName(PasteTestTargetApp app)
{
    return QString::fromUtf8(description(app).displayName);
}

} // namespace rezuror
