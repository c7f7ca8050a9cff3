#include "ui/URLSchemeDesktopEntry.h"

#include "platform/foundation/PrivateFiles.h"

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
                          "MimeType=x-scheme-handler/rezuror;\n")
        .arg(quotedExecutable(executablePath));
}

std::expected<QString, QString> installURLSchemeDesktopEntry(const QString& applicationsDirectory,
                                                             const QString& desktopFileName,
                                                             const QString& executablePath)
{
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (!safeName.match(desktopFileName).hasMatch() ||
        desktopFileName.startsWith(QLatin1Char('.'))) {
        return std::unexpected(QStringLiteral("The desktop entry name is not a plain file name."));
    }
    if (executablePath.contains(QLatin1Char('\n')) || executablePath.contains(QLatin1Char('\r'))) {
        return std::unexpected(
            QStringLiteral("The program path cannot be written into a desktop entry."));
    }
    if (!QDir().mkpath(applicationsDirectory)) {
        return std::unexpected(QStringLiteral("The applications folder could not be created."));
    }
    const QString path =
        QDir(applicationsDirectory).filePath(desktopFileName + QStringLiteral(".desktop"));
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

} // namespace rezuror
