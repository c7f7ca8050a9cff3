/*
 * Registers a desktop entry as the default handler of the rezuror scheme and then asks the
 * desktop's own tool who the default is. Both happen in a temporary home. The entry has to be
 * installed before the registration starts, and the answer is read after the finished signal, from
 * the tool as well as from the list file. A second test passes unsuitable names, which are turned
 * down by the return value of start.
 */
#include "support/TemporaryHome.h"
#include "ui/URLSchemeDesktopEntry.h"
#include "ui/URLSchemeHandlerRegistration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

namespace rezuror {
namespace {

QString queryDefaultHandler()
{
    QProcess query;
    query.start(URLSchemeHandlerRegistration::toolPath(),
                {QStringLiteral("query"), QStringLiteral("default"),
                 URLSchemeHandlerRegistration::mimeType});
    // A tool that does not start or takes over ten seconds yields a text that matches no entry
    // name, so the comparison fails with a readable value.
    if (!query.waitForFinished(10000))
        return QStringLiteral("<no answer>");
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

TEST(URLSchemeHandlerRegistrationTest, MakesTheEntryTheDefaultHandlerOfTheScheme)
{
    if (URLSchemeHandlerRegistration::toolPath().isEmpty()) {
        // Under CI a missing tool is a failure, so the check cannot drop out there as a mere skip.
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "xdg-mime (xdg-utils) is not installed";
        GTEST_SKIP() << "xdg-mime (xdg-utils) is not installed";
    }
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    // The desktop reports a default only for an entry it can find.
    ASSERT_TRUE(installURLSchemeDesktopEntry(home.dataHome() + QStringLiteral("/applications"),
                                             QStringLiteral("com.rezuror.app"),
                                             QStringLiteral("/usr/bin/true"))
                    .has_value());
    QFile list(home.configHome() + QStringLiteral("/mimeapps.list"));
    // The list must not exist yet, so that the line found in it at the end comes from this
    // registration.
    ASSERT_FALSE(list.exists());

    URLSchemeHandlerRegistration registration;
    QSignalSpy finished(&registration, &URLSchemeHandlerRegistration::finished);
    ASSERT_TRUE(registration.start(QStringLiteral("com.rezuror.app.desktop")));
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << finished.at(0).at(1).toString().toStdString();
    EXPECT_EQ(queryDefaultHandler().toStdString(), "com.rezuror.app.desktop");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().contains("x-scheme-handler/rezuror=com.rezuror.app.desktop"));
}

TEST(URLSchemeHandlerRegistrationTest, RefusesNamesThatAreNotPlainDesktopFiles)
{
    URLSchemeHandlerRegistration registration;
    QSignalSpy finished(&registration, &URLSchemeHandlerRegistration::finished);
    for (const char* name : {"", "com.rezuror.app", "../x.desktop", "a b.desktop", "-x.desktop",
                             ".desktop"})
        EXPECT_FALSE(registration.start(QString::fromLatin1(name))) << name;
    // A refused name is reported by the return value alone: no finished signal has come when the
    // calls return.
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
} // namespace rezuror
