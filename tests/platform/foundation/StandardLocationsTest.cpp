/*
 * Checks which folders are chosen as the environment changes. The tests alter variables between
 * calls in one process and expect new answers, so a lookup that kept its first result would fail.
 * Steps build on the environment left by the ones before them, so their order matters.
 */
#include "platform/foundation/StandardLocations.h"

#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace rezuror::platform;

TEST(StandardLocations, FollowTheXdgVariablesThenHome)
{
    rezuror::test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    // Both variables are expected to lead into the temporary home at this point, before the
    // fallbacks are tried.
    EXPECT_EQ(StandardLocations::applicationSupportDirectory().value(), home.dataHome());
    EXPECT_EQ(StandardLocations::userConfigDirectory().value(), home.configHome());

    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(StandardLocations::applicationSupportDirectory().value(),
              QDir(home.path()).filePath(QStringLiteral(".local/share")));
    // A relative value is not a valid XDG folder and is ignored.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(StandardLocations::userConfigDirectory().value(), QDir(home.path()).filePath(QStringLiteral(".config")));

    qunsetenv("XDG_DATA_HOME");
    // With neither the data variable nor HOME there is nothing to build a path from, so the result
    // is empty rather than a guess.
    qunsetenv("HOME");
    EXPECT_FALSE(StandardLocations::applicationSupportDirectory().has_value());
}

TEST(StandardLocations, PrivateTemporaryFolderIsOnlyOurs)
{
    rezuror::test::TemporaryHome home;
    const QString runtime = QDir(home.path()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

    const auto folder = StandardLocations::privateTemporaryDirectory();
    ASSERT_TRUE(folder.has_value()) << folder.error().toStdString();
    EXPECT_EQ(*folder, QDir(runtime).filePath(QStringLiteral("rezuror")));
    struct stat info {};
    // lstat makes sure the mode read is that of the path itself, not of a link's target.
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Without a runtime folder the temporary folder is used, still private.
    qunsetenv("XDG_RUNTIME_DIR");
    const auto fallback = StandardLocations::privateTemporaryDirectory();
    ASSERT_TRUE(fallback.has_value());
    // Only the start of the name is fixed here; what follows the hyphen is left open.
    EXPECT_TRUE(QFileInfo(*fallback).fileName().startsWith(QStringLiteral("rezuror-")));

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}
