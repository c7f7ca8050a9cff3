/*
 * Goes from the allotment to a desktop id, from the id to a file of export lines, and from those
 * lines to variables of this process. An empty result means success or no allotment; any other
 * text is the error to show.
 */
#include "support/AllottedDesktop.h"

#include <QFile>
#include <QRegularExpression>
#include <QtGlobal>

namespace rezuror::test {

QString useAllottedDesktop()
{
    // "id:2,slots:1"
    const QString allotment = qEnvironmentVariable("CTEST_RESOURCE_GROUP_0_DESKTOP");
    if (allotment.isEmpty()) {
        return {};
    }
    // Takes "2" from "id:2,slots:1". The id becomes part of a file name below, and the allowed
    // characters leave out slashes and dots.
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("(?:^|,)id:([a-z0-9_]+)(?:,|$)")).match(allotment);
    const QString folder = qEnvironmentVariable("REZUROR_TEST_DESKTOPS_DIR");
    if (!id.hasMatch() || folder.isEmpty()) {
        return QStringLiteral("CTest allotted the desktop \"%1\", but no desktop of that name was "
                              "started (REZUROR_TEST_DESKTOPS_DIR=\"%2\")")
            .arg(allotment, folder);
    }
    QFile file(folder + QLatin1Char('/') + id.captured(1) + QStringLiteral(".env"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QStringLiteral("the variables of desktop %1 cannot be read: %2")
            .arg(id.captured(1), file.errorString());
    }
    // export NAME='value', where a quote inside the value is written '\''.
    static const QRegularExpression exportLine(
        QStringLiteral("^export ([A-Za-z_][A-Za-z0-9_]*)=(?:'(.*)'|(\\S*))$"));
    int set = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QRegularExpressionMatch match = exportLine.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        QString value = match.captured(2).isNull() ? match.captured(3) : match.captured(2);
        // For NAME='it'\''s' the captured text is it'\''s, which becomes it's.
        value.replace(QStringLiteral("'\\''"), QStringLiteral("'"));
        qputenv(match.captured(1).toUtf8().constData(), value.toUtf8());
        ++set;
    }
    // Lines of another form are skipped, so a file without one export line would otherwise pass as
    // success with the environment unchanged.
    if (set == 0) {
        return QStringLiteral("desktop %1 has no variables in %2")
            .arg(id.captured(1), file.fileName());
    }
    return {};
}

} // namespace rezuror::test
