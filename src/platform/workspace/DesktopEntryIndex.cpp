/*
 * Indexes desktop entry files once, in the constructor, and answers later questions from memory.
 * The constructor walks the directories in order, reads each file that is not hidden with
 * entryKeys and fills tables keyed by lower-cased text, which the const lookups then read. Entries
 * installed or changed afterwards are not seen until a new index is built.
 */
#include "platform/workspace/DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace rezuror::platform {

namespace {

struct EntryKeys {
    QString startupWmClass;
    QStringList categories;
};

// The keys of the main group that say which windows and what kind of application it is.
EntryKeys entryKeys(const QString& path)
{
    EntryKeys keys;
    QFile file(path);
    // A file that cannot be opened yields empty keys. The constructor still indexes its id, but
    // without a class or category.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return keys;
    }
    bool inDesktopEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Another group header, such as "[Desktop Action new-window]", turns reading off, so
            // keys in that group cannot replace those of the main one.
            inDesktopEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inDesktopEntry && line.startsWith(QLatin1String("StartupWMClass="))) {
            // 15 is the length of "StartupWMClass=", as 11 is that of "Categories=" below. If a
            // key is repeated, the last one wins.
            keys.startupWmClass = line.mid(15).trimmed();
        } else if (inDesktopEntry && line.startsWith(QLatin1String("Categories="))) {
            keys.categories = line.mid(11).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
    }
    return keys;
}

} // namespace

QStringList DesktopEntryIndex::standardApplicationDirectories()
{
    QStringList roots;
    // An empty variable is treated like an unset one, here and for XDG_DATA_DIRS. The user's own
    // directory goes first, so its entries hide system ones of the same id.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    roots << (dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : dataHome);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    roots << dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList directories;
    for (const QString& root : roots) {
        directories << root + QStringLiteral("/applications");
    }
    return directories;
}

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirectories)
{
    for (const QString& directory : applicationDirectories) {
        const QDir base(directory);
        QDirIterator files(directory, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Ids of entries in subfolders join the folder names with dashes.
            QString id = base.relativeFilePath(path);
            // Drops the 8 characters of ".desktop": "kde/foo.desktop" becomes "kde/foo" here and
            // "kde-foo" after the next step.
            id.chop(8);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // An entry earlier in the search path hides later ones of the same id.
            if (idsByLowerId_.contains(id.toLower())) {
                continue;
            }
            // A hidden entry never gets this far, so its class and categories are ignored too.
            idsByLowerId_.insert(id.toLower(), id);
            const EntryKeys keys = entryKeys(path);
            if (keys.categories.contains(QLatin1String("TerminalEmulator"))) {
                lowerTerminalIds_.insert(id.toLower());
            }
            const QString& startupClass = keys.startupWmClass;
            if (!startupClass.isEmpty() &&
                !idsByLowerStartupClass_.contains(startupClass.toLower())) {
                // The first entry to claim a class keeps it, which follows the same search order
                // as the ids.
                idsByLowerStartupClass_.insert(startupClass.toLower(), id);
            }
        }
    }
}

std::optional<QString> DesktopEntryIndex::desktopFileId(const QString& wmInstance,
                                                        const QString& wmClass) const
{
    // Both names are tried as ids before any StartupWMClass is considered, so an entry named after
    // the instance wins over one that merely declares the class.
    for (const QString& name : {wmClass, wmInstance}) {
        if (name.isEmpty()) {
            continue;
        }
        const auto found = idsByLowerId_.constFind(name.toLower());
        if (found != idsByLowerId_.constEnd()) {
            return *found;
        }
    }
    if (!wmClass.isEmpty()) {
        const auto found = idsByLowerStartupClass_.constFind(wmClass.toLower());
        if (found != idsByLowerStartupClass_.constEnd()) {
            return *found;
        }
    }
    return std::nullopt;
}

QStringList DesktopEntryIndex::desktopFileIds() const
{
    // The values keep the file names' own letter case, unlike the keys. Their order is that of the
    // hash, so callers must not rely on it.
    return idsByLowerId_.values();
}

bool DesktopEntryIndex::isTerminalEmulator(const QString& desktopFileId) const
{
    return lowerTerminalIds_.contains(desktopFileId.toLower());
}

} // namespace rezuror::platform
