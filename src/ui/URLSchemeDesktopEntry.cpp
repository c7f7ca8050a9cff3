#include "ui/URLSchemeDesktopEntry.h"

#include "platform/foundation/PrivateFiles.h"
#include "ui/URLSchemeHandlerRegistration.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace rezuror {

namespace {

// Quoting of the Exec key: the path in double quotes with `"`, `` ` ``, `$` and `\`
// escaped by a backslash; then `\` doubled again for the string escaping of the value.
// A path of plain characters stays unquoted: xdg-open of xdg-utils 1.1.3 looks up the
// first word of Exec as it stands, quotes included, and fails on a quoted path.
QString quotedExecutable(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString escaped;
    for (const QChar character : path) {
        if (character == QLatin1Char('"') || character == QLatin1Char('`') ||
            character == QLatin1Char('$') || character == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += character;
    }
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("%"), QLatin1String("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool isPlainDesktopFileName(const QString& desktopFileName)
{
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return safeName.match(desktopFileName).hasMatch() &&
           !desktopFileName.startsWith(QLatin1Char('.'));
}

QString desktopEntryPath(const QString& directory, const QString& desktopFileName)
{
    return QDir(directory).filePath(desktopFileName + QStringLiteral(".desktop"));
}

// The values of `key` in the [Desktop Entry] group, a list split at ';'.
QStringList desktopEntryListValue(const QByteArray& text, const QByteArray& key)
{
    bool inMainGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || !line.startsWith(key))
            continue;
        const QByteArray rest = line.mid(key.size()).trimmed();
        if (!rest.startsWith('='))
            continue;
        QStringList values;
        for (const QString& value : QString::fromUtf8(rest.mid(1)).split(QLatin1Char(';')))
            if (!value.trimmed().isEmpty())
                values << value.trimmed();
        return values;
    }
    return {};
}

} // namespace

QString urlSchemeDesktopEntryText(const QString& executablePath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=rezuror\n"
                          "Exec=%1 %u\n"
                          "Icon=rezuror\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(quotedExecutable(executablePath), URLSchemeHandlerRegistration::mimeType);
}

std::expected<QString, QString> installURLSchemeDesktopEntry(const QString& applicationsDirectory,
                                                             const QString& desktopFileName,
                                                             const QString& executablePath)
{
    if (!isPlainDesktopFileName(desktopFileName)) {
        return std::unexpected(QStringLiteral("The desktop entry name is not a plain file name."));
    }
    if (executablePath.contains(QLatin1Char('\n')) || executablePath.contains(QLatin1Char('\r'))) {
        return std::unexpected(
            QStringLiteral("The program path cannot be written into a desktop entry."));
    }
    if (!QDir().mkpath(applicationsDirectory)) {
        return std::unexpected(QStringLiteral("The applications folder could not be created."));
    }
    const QString path = desktopEntryPath(applicationsDirectory, desktopFileName);
    const QByteArray text = urlSchemeDesktopEntryText(executablePath).toUtf8();
    // Every start installs the entry, before the main window shows; an atomic write waits for
    // the disk, which a busy one makes last long. The entry of an earlier start is kept as it is.
    if (QFile existing(path); existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return path;
    const auto written = platform::writeFileAtomically(path, text);
    if (!written) {
        return std::unexpected(written.error());
    }
    return path;
}

std::optional<QString>
installedURLSchemeDesktopEntry(const QStringList& systemApplicationsDirectories,
                               const QString& desktopFileName)
{
    if (!isPlainDesktopFileName(desktopFileName))
        return std::nullopt;
    for (const QString& directory : systemApplicationsDirectories) {
        QFile entry(desktopEntryPath(directory, desktopFileName));
        if (!entry.open(QIODevice::ReadOnly))
            continue;
        // The first folder that has the entry is the one the desktop reads it from.
        if (desktopEntryListValue(entry.readAll(), "MimeType")
                .contains(URLSchemeHandlerRegistration::mimeType))
            return entry.fileName();
        return std::nullopt;
    }
    return std::nullopt;
}

bool removeWrittenURLSchemeDesktopEntry(const QString& applicationsDirectory,
                                        const QString& desktopFileName)
{
    if (!isPlainDesktopFileName(desktopFileName))
        return false;
    const QString path = desktopEntryPath(applicationsDirectory, desktopFileName);
    QFile entry(path);
    if (!entry.open(QIODevice::ReadOnly))
        return false;
    // Ours reads as the program writes it, whatever program path its Exec line names.
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    const QStringList written = urlSchemeDesktopEntryText(QString()).split(QLatin1Char('\n'));
    if (lines.size() != written.size())
        return false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const bool same = written[index].startsWith(QLatin1String("Exec="))
                              ? lines[index].startsWith(QLatin1String("Exec=")) &&
                                    lines[index].endsWith(QLatin1String(" %u"))
                              : lines[index] == written[index];
        if (!same)
            return false;
    }
    entry.close();
    return QFile::remove(path);
}

} // namespace rezuror
