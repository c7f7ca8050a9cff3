#include "platform/workspace/LinuxApplicationIdentifiers.h"

#include <QHash>
#include <QStringList>

namespace rezuror::platform {

namespace {

struct Mapping {
    const char* bundleIdentifier;
    std::initializer_list<const char*> linuxIds; // desktop-file ids and WM_CLASS names, lower case
};

const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> mappings = [] {
        const Mapping rows[] = {
            // Browsers
            {"com.google.Chrome", {"google-chrome", "google-chrome-stable", "com.google.chrome"}},
            {"org.chromium.Chromium", {"chromium", "chromium-browser", "org.chromium.chromium"}},
            {"org.mozilla.firefox", {"firefox", "firefox-esr", "org.mozilla.firefox"}},
            {"com.brave.Browser", {"brave-browser", "com.brave.browser"}},
            {"com.microsoft.edgemac", {"microsoft-edge", "microsoft-edge-stable"}},
            {"com.vivaldi.Vivaldi", {"vivaldi", "vivaldi-stable"}},
            {"com.operasoftware.Opera", {"opera"}},
            // Terminals
            {"com.apple.Terminal",
             {"org.gnome.terminal",
              "gnome-terminal",
              "gnome-terminal-server",
              "org.gnome.console",
              "kgx",
              "org.kde.konsole",
              "konsole",
              "xfce4-terminal",
              "org.xfce.terminal",
              "terminator",
              "tilix",
              "com.gexperts.tilix",
              "xterm",
              "uxterm",
              "debian-xterm",
              "debian-uxterm",
              "lxterminal",
              "mate-terminal",
              "qterminal",
              "terminology",
              "urxvt",
              "rxvt",
              "st",
              "st-256color",
              "foot",
              "footclient",
              "guake",
              "yakuake",
              "sakura",
              "deepin-terminal",
              "x-terminal-emulator"}},
            {"io.alacritty", {"alacritty", "org.alacritty"}},
            {"net.kovidgoyal.kitty", {"kitty"}},
            {"com.github.wez.wezterm", {"wezterm", "org.wezfurlong.wezterm"}},
            {"dev.warp.Warp-Stable", {"warp", "dev.warp.warp"}},
            // Editors
            {"com.microsoft.VSCode",
             {"code", "code-oss", "visual-studio-code", "com.visualstudio.code", "codium",
              "vscodium", "com.vscodium.codium"}},
            {"com.microsoft.VSCodeInsiders", {"code-insiders", "code - insiders"}},
            {"com.todesktop.230313mzl4w4u92", {"cursor", "co.anysphere.cursor"}},
            {"com.sublimetext.4", {"sublime_text", "sublime-text", "com.sublimetext.four"}},
            {"dev.zed.Zed", {"zed", "dev.zed.zed"}},
            {"md.obsidian", {"obsidian", "md.obsidian"}},
            {"notion.id", {"notion", "notion-app", "notion-app-enhanced", "notion.id"}},
            {"com.microsoft.Word", {"libreoffice-writer", "org.libreoffice.libreoffice.writer"}},
            // Chat
            {"com.tinyspeck.slackmacgap", {"slack", "com.slack.slack"}},
            {"com.hammerandchisel.discord", {"discord", "com.discordapp.discord"}},
            {"com.microsoft.teams2",
             {"teams-for-linux", "microsoft teams - preview", "teams",
              "com.github.iospirit.teams-for-linux"}},
            {"org.telegram.desktop",
             {"telegramdesktop", "telegram-desktop", "org.telegram.desktop"}},
            {"net.whatsapp.WhatsApp",
             {"whatsapp", "whatsapp-for-linux", "com.github.eneshecan.whatsappforlinux"}},
            {"org.whispersystems.signal-desktop",
             {"signal", "signal-desktop", "org.signal.signal"}},
            {"com.google.Chat", {"google-chat"}},
            {"com.cisco.webexteams", {"webexteams"}},
            // Mail
            {"com.apple.mail",
             {"thunderbird", "org.mozilla.thunderbird", "evolution", "org.gnome.evolution", "geary",
              "org.gnome.geary", "org.kde.kmail2", "kmail", "kmail2", "claws-mail", "mailspring",
              "betterbird", "eu.betterbird.betterbird"}},
            {"com.microsoft.Outlook", {"prospect-mail", "outlook-for-linux"}},
            // Meetings
            {"us.zoom.xos", {"zoom", "us.zoom.zoom", "zoom.real"}},
            {"com.cisco.webexmeetingsapp", {"webex", "com.cisco.webex", "ciscowebexstart"}},
        };
        QHash<QString, QString> result;
        for (const Mapping& row : rows) {
            for (const char* id : row.linuxIds) {
                result.insert(QString::fromLatin1(id), QString::fromLatin1(row.bundleIdentifier));
            }
        }
        return result;
    }();
    return mappings;
}

} // namespace

bool isTerminalEmulator(const QString& bundleIdentifier)
{
    static const QStringList terminals = {
        QStringLiteral("com.apple.Terminal"),   QStringLiteral("io.alacritty"),
        QStringLiteral("net.kovidgoyal.kitty"), QStringLiteral("com.github.wez.wezterm"),
        QStringLiteral("dev.warp.Warp-Stable"),
    };
    return terminals.contains(bundleIdentifier);
}

bool pastesPrimarySelectionOnShiftInsert(const QString& linuxApplicationId)
{
    static const QStringList terminals = {
        QStringLiteral("xterm"),         QStringLiteral("uxterm"), QStringLiteral("debian-xterm"),
        QStringLiteral("debian-uxterm"), QStringLiteral("urxvt"),  QStringLiteral("rxvt"),
    };
    QString key = linuxApplicationId.trimmed().toLower();
    if (key.endsWith(QLatin1String(".desktop"))) {
        key.chop(8);
    }
    return terminals.contains(key);
}

std::optional<QString> wellKnownBundleIdentifier(const QString& linuxApplicationId)
{
    QString key = linuxApplicationId.trimmed().toLower();
    if (key.endsWith(QLatin1String(".desktop"))) {
        key.chop(8);
    }
    const auto found = table().constFind(key);
    if (found == table().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

} // namespace rezuror::platform
