/*
 * Installs the build tree into temporary folders and checks what arrives there. The first test
 * stages an install for the prefix /usr, compares the installed paths with the expected set in
 * both directions, and then looks at contents, icons, the desktop entry and the metainfo, partly
 * through the desktop's own validators. The second installs straight into an unusual prefix and
 * checks the lines of the entry that depend on it. Both stop at a failed install, since the later
 * checks read the files it should have left.
 */
#include "app/RezurorResourceBundle.h"
#include "install/InstallTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace rezuror {
namespace {

using test::contentOf;
using test::desktopEntryValue;
using test::filesUnder;
using test::installBuildTree;
using test::runTool;
using test::ToolRun;
const QString& applicationId = test::installedApplicationId;

TEST(InstalledProgramTest, InstallsTheExpectedFilesWhichTheDesktopsValidatorsAccept)
{
    QTemporaryDir destination;
    ASSERT_TRUE(destination.isValid());
    // The second argument is a staging folder: files land in its usr subfolder while the prefix
    // itself stays /usr. That is why the entry's Exec below is the bare program name and not a
    // path into the temporary folder.
    const ToolRun installed = installBuildTree(QStringLiteral("/usr"), destination.path());
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString prefix = destination.filePath(QStringLiteral("usr"));

    const QSet<QString> expected = test::expectedInstalledFiles();
    // Without the bundle's files in the expected set, the content loop below would skip everything
    // and pass without comparing anything.
    ASSERT_TRUE(
        expected.contains(QStringLiteral("share/rezuror/rezuror_rezuror.bundle/MenuBarIcon.svg")))
        << "the compiled-in bundle was not read";
    const QSet<QString> found = filesUnder(destination.path());
    QSet<QString> foundUnderPrefix;
    // Dropping the four characters of "usr/" turns usr/bin/rezuror into bin/rezuror. A file
    // outside the prefix gets a leading slash instead, so etc/x becomes /etc/x and cannot be
    // mistaken for a file under the prefix.
    for (const QString& file : found)
        foundUnderPrefix.insert(
            file.startsWith(QLatin1String("usr/")) ? file.mid(4) : QStringLiteral("/") + file);
    // The difference is joined into one text so that a failure prints the names of the files
    // rather than two set sizes.
    EXPECT_EQ(
        QStringList((foundUnderPrefix - expected).values()).join(QLatin1Char(' ')).toStdString(),
        "")
        << "installed but not expected";
    EXPECT_EQ(
        QStringList((expected - foundUnderPrefix).values()).join(QLatin1Char(' ')).toStdString(),
        "")
        << "expected but not installed";
    // The bundle on disk is the compiled-in one, file for file.
    for (const QString& file : expected) {
        if (!file.startsWith(QLatin1String("share/rezuror/")))
            continue;
        // Leaves the name relative to the bundle, such as MenuBarIcon.svg. This relies on
        // everything below share/rezuror/ lying in that one bundle folder.
        const QString name =
            file.mid(QStringLiteral("share/rezuror/rezuror_rezuror.bundle/").size());
        EXPECT_EQ(contentOf(QDir(prefix).filePath(file)),
                  contentOf(QDir(RezurorResourceBundle::compiledInBundle).filePath(name)))
            << file.toStdString();
    }
    EXPECT_TRUE(QFileInfo(QDir(prefix).filePath(QStringLiteral("bin/rezuror"))).isExecutable());
    for (const int size : {16, 48, 512}) {
        // The single size fills both places of %1, giving 48x48 for 48. A missing or unreadable
        // picture loads as a null image of size 0x0, so it fails the size check too.
        const QImage icon(QDir(prefix).filePath(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(applicationId)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }

    const QString entry =
        QDir(prefix).filePath(QStringLiteral("share/applications/%1.desktop").arg(applicationId));
    const QString metainfo =
        QDir(prefix).filePath(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(applicationId));
    // The validators print warnings and hints too: nothing at all is printed for clean files.
    const ToolRun desktopCheck = runTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(desktopCheck.exitCode, 0) << desktopCheck.output.toStdString();
    EXPECT_EQ(desktopCheck.output.trimmed().toStdString(), "");
    // With --no-net the validator does not look up the addresses in the file, so the result does
    // not depend on a network.
    const ToolRun appstreamCheck = runTool(QStringLiteral("appstreamcli"),
                                           {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                            QStringLiteral("--pedantic"), metainfo});
    EXPECT_EQ(appstreamCheck.exitCode, 0) << appstreamCheck.output.toStdString();
    // MultilineOption makes ^ match at the start of each line; otherwise a message after the first
    // line would go unnoticed.
    EXPECT_FALSE(appstreamCheck.output.contains(
        QRegularExpression(QStringLiteral("^[EWI]:"), QRegularExpression::MultilineOption)))
        << appstreamCheck.output.toStdString();

    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Version")).toStdString(), "1.4");
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Exec")).toStdString(), "rezuror %u");
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Icon")), applicationId);
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("StartupWMClass")).toStdString(), "rezuror");
    // The menu of the icon in a launcher: a dictation started or stopped in the running program.
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Actions")).toStdString(), "new-dictation;");
    // An action's group is named by its identifier in Actions, without the semicolon that ends the
    // list there.
    const QString action = QStringLiteral("Desktop Action new-dictation");
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Name"), action).toStdString(),
              "New dictation");
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Exec"), action).toStdString(),
              "rezuror --dictation-toggle");
    // Split into its parts so that the position in the list does not matter; the empty part after
    // a closing semicolon does no harm.
    EXPECT_TRUE(desktopEntryValue(entry, QStringLiteral("MimeType"))
                    .split(QLatin1Char(';'))
                    .contains(QStringLiteral("x-scheme-handler/rezuror")));
    const QString data = QString::fromUtf8(contentOf(metainfo));
    EXPECT_TRUE(
        data.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>")
                          .arg(applicationId)));
    EXPECT_TRUE(data.contains(QStringLiteral("<binary>rezuror</binary>")));
    EXPECT_TRUE(data.contains(QStringLiteral("<mediatype>x-scheme-handler/rezuror</mediatype>")));
}

// Where the prefix's bin folder is on no usual PATH, the entry names the installed file.
TEST(InstalledProgramTest, AnEntryInstalledElsewhereNamesTheInstalledProgram)
{
    QTemporaryDir destination;
    ASSERT_TRUE(destination.isValid());
    const QString prefix = destination.filePath(QStringLiteral("opt/rezuror"));
    // No staging folder this time: the prefix is the real place of the files, so the entry has to
    // carry absolute paths.
    const ToolRun installed = installBuildTree(prefix);
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString entry =
        QDir(prefix).filePath(QStringLiteral("share/applications/%1.desktop").arg(applicationId));
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Exec")),
              QDir(prefix).filePath(QStringLiteral("bin/rezuror")) + QStringLiteral(" %u"));
    // The action has an Exec line of its own, which must name the same installed program as the
    // main one.
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Exec"),
                                QStringLiteral("Desktop Action new-dictation")),
              QDir(prefix).filePath(QStringLiteral("bin/rezuror")) +
                  QStringLiteral(" --dictation-toggle"));
    const ToolRun desktopCheck = runTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(desktopCheck.exitCode, 0) << desktopCheck.output.toStdString();
}

} // namespace
} // namespace rezuror
