/*
 * Recognises applications by their various Linux names and by the identifiers once stored for
 * them. The static table knownApplications is turned, on first use, into two hashes: one leads
 * from a Linux name to a table row, the other from a legacy identifier to the desktop ids that
 * share it. The terminal questions and wellKnownDesktopId go through the first hash,
 * desktopIdsOfLegacyIdentifier through the second. To teach the program another application, add a
 * row.
 */
#include "platform/workspace/LinuxApplicationIdentifiers.h"

#include <QHash>

namespace rezuror::platform {

namespace {

// The lists refer to their elements without owning them. They stay valid because the rows live in
// a static array; a row created as a temporary must not have its lists kept.
struct KnownApplication {
    // The id of the desktop entry the application's own package installs.
    const char* desktopId;
    // What earlier versions stored for it: the identifier of its Mac counterpart.
    std::initializer_list<const char*> legacyIdentifiers;
    // Its other desktop ids (Flatpak, Snap, distribution renames) and WM_CLASS or process
    // names, lower case.
    std::initializer_list<const char*> aliases;
    // False by default, so only terminal rows need to spell it out.
    bool isTerminal = false;
};

// Shared by many rows. Each row that uses one of these joins the family that the stored identifier
// expands to.
constexpr const char* macTerminal = "com.apple.Terminal";
constexpr const char* macMail = "com.apple.mail";

// Aliases must be written in lower case, because they become keys unchanged while lookups are
// lower-cased: an alias "Kgx" would never match. The desktop id may keep its capitals, as its key
// is lower-cased separately. Rows sharing a legacy identifier are returned in the order they stand
// here. A Linux name should appear in one row only, since a later row would replace the earlier
// one in the hash.
const KnownApplication knownApplications[] = {
    // Browsers
    {"google-chrome", {"com.google.Chrome"}, {"google-chrome-stable", "com.google.chrome"}},
    {"chromium", {"org.chromium.Chromium"}, {"chromium-browser", "org.chromium.chromium"}},
    {"firefox", {"org.mozilla.firefox"}, {"firefox-esr", "org.mozilla.firefox", "firefox_firefox"}},
    {"brave-browser", {"com.brave.Browser"}, {"com.brave.browser"}},
    {"microsoft-edge", {"com.microsoft.edgemac"}, {"microsoft-edge-stable", "com.microsoft.edge"}},
    {"vivaldi-stable", {"com.vivaldi.Vivaldi"}, {"vivaldi"}},
    {"opera", {"com.operasoftware.Opera"}, {}},
    // Terminals
    {"org.gnome.Terminal", {macTerminal}, {"gnome-terminal", "gnome-terminal-server"}, true},
    {"org.gnome.Console", {macTerminal}, {"kgx"}, true},
    {"org.kde.konsole", {macTerminal}, {"konsole"}, true},
    {"xfce4-terminal", {macTerminal}, {"org.xfce.terminal"}, true},
    {"terminator", {macTerminal}, {}, true},
    {"com.gexperts.Tilix", {macTerminal}, {"tilix"}, true},
    {"xterm", {macTerminal}, {"debian-xterm"}, true},
    {"uxterm", {macTerminal}, {"debian-uxterm"}, true},
    {"lxterminal", {macTerminal}, {}, true},
    {"mate-terminal", {macTerminal}, {}, true},
    {"qterminal", {macTerminal}, {"org.lxqt.qterminal"}, true},
    {"terminology", {macTerminal}, {}, true},
    {"urxvt", {macTerminal}, {"rxvt-unicode"}, true},
    {"rxvt", {macTerminal}, {}, true},
    {"st", {macTerminal}, {"st-256color"}, true},
    {"foot", {macTerminal}, {"footclient", "org.codeberg.dnkl.foot"}, true},
    {"guake", {macTerminal}, {}, true},
    {"org.kde.yakuake", {macTerminal}, {"yakuake"}, true},
    {"sakura", {macTerminal}, {}, true},
    {"deepin-terminal", {macTerminal}, {}, true},
    {"x-terminal-emulator", {macTerminal}, {}, true},
    {"Alacritty", {"io.alacritty"}, {"org.alacritty"}, true},
    {"kitty", {"net.kovidgoyal.kitty"}, {}, true},
    {"org.wezfurlong.wezterm", {"com.github.wez.wezterm"}, {"wezterm"}, true},
    {"dev.warp.Warp", {"dev.warp.Warp-Stable"}, {"warp", "warp-terminal"}, true},
    // Editors
    {"code",
     {"com.microsoft.VSCode"},
     {"code-oss", "visual-studio-code", "com.visualstudio.code", "code_code"}},
    {"codium", {"com.microsoft.VSCode"}, {"vscodium", "com.vscodium.codium"}},
    {"code-insiders", {"com.microsoft.VSCodeInsiders"}, {"code - insiders"}},
    {"cursor", {"com.todesktop.230313mzl4w4u92"}, {"co.anysphere.cursor"}},
    {"sublime_text", {"com.sublimetext.4"}, {"sublime-text", "com.sublimetext.four"}},
    {"dev.zed.Zed", {"dev.zed.Zed"}, {"zed"}},
    {"obsidian", {"md.obsidian"}, {"md.obsidian", "md.obsidian.obsidian"}},
    {"notion-app", {"notion.id"}, {"notion", "notion-app-enhanced", "notion.id"}},
    {"libreoffice-writer", {"com.microsoft.Word"}, {"org.libreoffice.libreoffice.writer"}},
    // Chat
    {"slack", {"com.tinyspeck.slackmacgap"}, {"com.slack.slack"}},
    {"discord", {"com.hammerandchisel.discord"}, {"com.discordapp.discord"}},
    {"teams-for-linux",
     {"com.microsoft.teams2"},
     {"microsoft teams - preview", "com.github.iospirit.teams-for-linux",
      "com.github.ismaelmartinez.teams_for_linux"}},
    // Microsoft's own, discontinued client; earlier versions took it for the new one.
    {"teams", {"com.microsoft.teams2", "com.microsoft.teams"}, {}},
    {"org.telegram.desktop", {"org.telegram.desktop"}, {"telegramdesktop", "telegram-desktop"}},
    {"whatsapp-for-linux",
     {"net.whatsapp.WhatsApp"},
     {"whatsapp", "com.github.eneshecan.whatsappforlinux"}},
    {"signal-desktop", {"org.whispersystems.signal-desktop"}, {"signal", "org.signal.signal"}},
    {"google-chat", {"com.google.Chat"}, {}},
    {"webexteams", {"com.cisco.webexteams"}, {}},
    // Mail
    {"thunderbird", {macMail}, {"org.mozilla.thunderbird", "net.thunderbird.thunderbird"}},
    {"org.gnome.Evolution", {macMail}, {"evolution"}},
    {"org.gnome.Geary", {macMail}, {"geary"}},
    {"org.kde.kmail2", {macMail}, {"kmail", "kmail2"}},
    {"claws-mail", {macMail}, {}},
    {"mailspring", {macMail}, {}},
    {"eu.betterbird.Betterbird", {macMail}, {"betterbird"}},
    {"prospect-mail", {"com.microsoft.Outlook"}, {"outlook-for-linux"}},
    // Meetings: Zoom's meeting window runs in the client's own process here.
    {"zoom", {"us.zoom.xos", "us.zoom.xos.CptHost"}, {"us.zoom.zoom", "zoom.real"}},
    {"webex",
     {"com.cisco.webexmeetingsapp", "com.webex.meetingmanager"},
     {"com.cisco.webex", "ciscowebexstart"}},
};

QString lookupKey(const QString& id)
{
    // Blanks go first, as a trailing one would hide the suffix: " Firefox.desktop " becomes
    // "firefox".
    QString key = id.trimmed().toLower();
    if (key.endsWith(QLatin1String(".desktop"))) {
        key.chop(8);
    }
    return key;
}

struct Tables {
    // Points into knownApplications, which lives as long as the program, so the rows need no
    // copying.
    QHash<QString, const KnownApplication*> byLinuxName;
    QHash<QString, QStringList> desktopIdsByLegacyIdentifier;
};

const Tables& tables()
{
    // A function-local static is initialised once, even when several threads arrive together, and
    // is only read afterwards.
    static const Tables built = [] {
        Tables result;
        for (const KnownApplication& application : knownApplications) {
            const QString desktopId = QString::fromLatin1(application.desktopId);
            result.byLinuxName.insert(desktopId.toLower(), &application);
            for (const char* alias : application.aliases) {
                result.byLinuxName.insert(QString::fromLatin1(alias), &application);
            }
            for (const char* legacy : application.legacyIdentifiers) {
                // The subscript creates an empty list the first time an identifier is met, and
                // later rows append to it. "com.microsoft.teams2" thus ends up with
                // "teams-for-linux" and "teams", in that order.
                result.desktopIdsByLegacyIdentifier[QString::fromLatin1(legacy).toLower()].append(
                    desktopId);
            }
        }
        return result;
    }();
    return built;
}

const KnownApplication* knownApplication(const QString& linuxApplicationId)
{
    // Gives null for a name the table does not have; both callers test for it.
    return tables().byLinuxName.value(lookupKey(linuxApplicationId), nullptr);
}

} // namespace

std::optional<QString> wellKnownDesktopId(const QString& linuxApplicationId)
{
    if (const KnownApplication* application = knownApplication(linuxApplicationId)) {
        // Returns the table's spelling, whatever was passed in: "gnome-terminal-server" and
        // "ORG.GNOME.TERMINAL" both give "org.gnome.Terminal".
        return QString::fromLatin1(application->desktopId);
    }
    return std::nullopt;
}

bool isKnownTerminalEmulator(const QString& desktopId)
{
    // Aliases work here as well as desktop ids: "konsole" finds the row of "org.kde.konsole" and
    // gives true. An unknown name gives false.
    const KnownApplication* application = knownApplication(desktopId);
    return application != nullptr && application->isTerminal;
}

bool pastesPrimarySelectionOnShiftInsert(const QString& linuxApplicationId)
{
    // Resolving the name first lets the short list below hold desktop ids alone: "rxvt-unicode"
    // becomes "urxvt" and matches, while "konsole" becomes "org.kde.konsole" and does not.
    const std::optional<QString> desktopId = wellKnownDesktopId(linuxApplicationId);
    if (!desktopId) {
        return false;
    }
    for (const char* terminal : {"xterm", "uxterm", "urxvt", "rxvt"}) {
        // An exact comparison is enough, because the id comes from the table in its own spelling.
        // A terminal added to this list must be written as in its row.
        if (*desktopId == QLatin1String(terminal)) {
            return true;
        }
    }
    return false;
}

std::optional<QStringList> desktopIdsOfLegacyIdentifier(const QString& storedIdentifier)
{
    // The keys were lower-cased when the hash was built, so the stored text gets the same
    // treatment; surrounding blanks are ignored too.
    const auto found =
        tables().desktopIdsByLegacyIdentifier.constFind(storedIdentifier.trimmed().toLower());
    if (found == tables().desktopIdsByLegacyIdentifier.constEnd()) {
        return std::nullopt;
    }
    // Copies the list out, so a caller can change its result without touching the shared table.
    return *found;
}

} // namespace rezuror::platform
