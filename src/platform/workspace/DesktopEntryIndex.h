#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace rezuror::platform {

// The installed desktop entries (".desktop" files under the XDG application folders), used
// to turn a window's WM_CLASS into the desktop-file id that names its application and to learn
// what kind of application an entry is.
class DesktopEntryIndex {
public:
    // The application folders of the XDG data directories, most important first.
    static QStringList standardApplicationDirectories();

    explicit DesktopEntryIndex(
        QStringList applicationDirectories = standardApplicationDirectories());

    // The id of the entry named after the class or instance (ignoring case), else of the entry
    // whose StartupWMClass is the class; no value when none matches.
    std::optional<QString> desktopFileId(const QString& wmInstance, const QString& wmClass) const;

    // Every installed entry's id, as its file is named.
    QStringList desktopFileIds() const;

    // Whether the entry of that id (ignoring case) lists the TerminalEmulator category.
    bool isTerminalEmulator(const QString& desktopFileId) const;

private:
    QHash<QString, QString> idsByLowerId_;
    QHash<QString, QString> idsByLowerStartupClass_;
    QSet<QString> lowerTerminalIds_;
};

} // namespace rezuror::platform
