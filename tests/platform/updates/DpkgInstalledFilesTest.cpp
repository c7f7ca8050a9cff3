#include "platform/updates/DpkgInstalledFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace rezuror::platform {
namespace {

// A dpkg database folder and an installed tree of its own, as dpkg writes them.
class DpkgInstalledFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("info")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
        program = QDir(root.path()).filePath(QStringLiteral("usr/bin/rezuror"));
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    void writeList(const QString& name, const QByteArray& lines)
    {
        QFile list(QDir(info()).filePath(name));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(lines);
    }

    QString info() const { return QDir(root.path()).filePath(QStringLiteral("info")); }

    QTemporaryDir root;
    QString program;
};

TEST_F(DpkgInstalledFilesTest, TheNamedPackageThatListsTheProgramOwnsIt)
{
    struct Case {
        const char* name;
        QString listFile;
        bool lastLineEnds;
    };
    for (const Case& listed :
         {Case{"a package of one architecture", QStringLiteral("rezuror.list"), true},
          Case{"a package of several architectures", QStringLiteral("rezuror:amd64.list"), true},
          Case{"a list whose last line has no end", QStringLiteral("rezuror.list"), false}}) {
        SCOPED_TRACE(listed.name);
        for (const QString& old : QDir(info()).entryList(QDir::Files))
            QFile::remove(QDir(info()).filePath(old));
        writeList(listed.listFile, "/.\n/usr\n/usr/bin\n" + QFile::encodeName(program) +
                                       (listed.lastLineEnds ? "\n" : ""));
        EXPECT_EQ(DpkgInstalledFiles::packageOwning(program, {QStringLiteral("rezuror")}, info()),
                  std::optional<QString>(QStringLiteral("rezuror")));
    }
}

TEST_F(DpkgInstalledFilesTest, AProgramNoNamedPackageListsIsNotPackageManaged)
{
    // Another package lists it (the lists of other packages are not read), and the named
    // package lists only a file of the same name elsewhere.
    writeList(QStringLiteral("other.list"), QFile::encodeName(program) + "\n");
    writeList(QStringLiteral("rezuror.list"), "/usr/bin/rezuror-helper\n/opt/usr/bin/rezuror\n");
    EXPECT_EQ(DpkgInstalledFiles::packageOwning(program, {QStringLiteral("rezuror")}, info()),
              std::nullopt);
    // A copy in a build folder, and no database at all.
    EXPECT_EQ(DpkgInstalledFiles::packageOwning(program, {QStringLiteral("rezuror")},
                                                QDir(root.path()).filePath(QStringLiteral("none"))),
              std::nullopt);
    // A name that would reach outside the database is not looked up.
    writeList(QStringLiteral("rezuror.list"), QFile::encodeName(program) + "\n");
    EXPECT_EQ(
        DpkgInstalledFiles::packageOwning(program, {QStringLiteral("../info/rezuror")}, info()),
        std::nullopt);
}

TEST_F(DpkgInstalledFilesTest, ALinkToTheListedFileCounts)
{
    writeList(QStringLiteral("rezuror.list"), QFile::encodeName(program) + "\n");
    const QString link = QDir(root.path()).filePath(QStringLiteral("rezuror-link"));
    ASSERT_TRUE(QFile::link(program, link));
    EXPECT_EQ(DpkgInstalledFiles::packageOwning(link, {QStringLiteral("rezuror")}, info()),
              std::optional<QString>(QStringLiteral("rezuror")));
}

} // namespace
} // namespace rezuror::platform
