/*
 * Checks how the program asks for microphone access and leads the user to the right settings page:
 * capture availability becomes a permission status, alerts are shown one by one, and a settings
 * command is resolved and launched. The permission and alert tests spin a local QEventLoop,
 * because their results arrive after the call has returned, and a single-shot timer bounds each
 * wait. The command tests inject the desktop name and the installed programs. The last test
 * instead starts a real process from a script in a temporary folder and inspects it through /proc,
 * polling with blocking sleeps.
 */
#include "ui/alerts/SystemMicrophonePermissionAlertPresenter.h"
#include "audio/SystemMicrophonePermissionController.h"
#include "audio/SystemSettingsOpener.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "support/ScopedVariable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace rezuror {
namespace {

using platform::AudioCaptureAvailability;

TEST(SystemMicrophonePermissionController, StatusFollowsWhetherCaptureIsPossible)
{
    EXPECT_EQ(SystemMicrophonePermissionController::statusFor(AudioCaptureAvailability::available),
              MicrophonePermissionStatus::authorized);
    EXPECT_EQ(
        SystemMicrophonePermissionController::statusFor(AudioCaptureAvailability::accessDenied),
        MicrophonePermissionStatus::denied);
    // Having no capture at all is kept apart from a refusal: it maps to restricted, not denied.
    EXPECT_EQ(
        SystemMicrophonePermissionController::statusFor(AudioCaptureAvailability::unavailable),
        MicrophonePermissionStatus::restricted);
}

TEST(SystemMicrophonePermissionController, RequestIsAnsweredLaterOnTheGuiThread)
{
    platform::InMemoryAudioHardware hardware;
    SystemMicrophonePermissionController controller(hardware);
    for (const auto availability :
         {AudioCaptureAvailability::available, AudioCaptureAvailability::accessDenied}) {
        hardware.setCaptureAvailability(availability);
        // Stays empty until the callback runs, so "not answered yet" can be told from an answer of
        // false.
        std::optional<bool> answer;
        QEventLoop loop;
        controller.requestAccess([&](bool granted) {
            answer = granted;
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            loop.quit();
        });
        EXPECT_FALSE(answer); // not inside the call
        // Ends the wait after 5 s if no answer comes, so the assertion on the answer fails instead
        // of the test hanging. The loop is the timer's context object, so a late timeout cannot
        // reach a destroyed loop on the next round.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, availability == AudioCaptureAvailability::available);
    }
}

// Presses a button of the modal alert on screen as soon as one shows, recording its texts.
class AlertClicker : public QObject {
public:
    // Takes one entry per expected alert, in order: 0 presses "Open Settings", another
    // non-negative number presses "Not Now", and a negative one dismisses the alert without a
    // button.
    explicit AlertClicker(std::vector<int> buttonsToPress) : buttons_(std::move(buttonsToPress))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        // A repeating timer keeps firing inside the nested event loop of a modal dialog, so the
        // alert can be answered while it blocks its caller.
        timer_.start(5);
    }
    std::vector<QString> seenTitles;
    int maximumOpenAtOnce = 0;

private:
    void poll()
    {
        int open = 0;
        QMessageBox* alert = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->isVisible()) {
                ++open;
                alert = box;
            }
        }
        // Recorded before the early return, so overlapping alerts are still noticed once the list
        // of answers has run out.
        maximumOpenAtOnce = std::max(maximumOpenAtOnce, open);
        if (alert == nullptr || buttons_.empty()) {
            return;
        }
        seenTitles.push_back(alert->text());
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        const int index = buttons_.front();
        // The answer is used up before the alert is closed, so whatever poll comes next finds the
        // following entry at the front.
        buttons_.erase(buttons_.begin());
        if (index < 0) {
            alert->reject();
            return;
        }
        for (QAbstractButton* button : alert->buttons()) {
            // The button is found by its text, since QMessageBox may order buttons differently
            // from one platform style to another.
            if (button->text() ==
                (index == 0 ? QStringLiteral("Open Settings") : QStringLiteral("Not Now"))) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "button not found";
    }

    std::vector<int> buttons_;
    QTimer timer_;
};

TEST(SystemMicrophonePermissionAlertPresenter,
     AlertsShowOneAfterAnotherAndOnlyTheFirstButtonOpensSettings)
{
    SystemMicrophonePermissionAlertPresenter presenter;
    const auto configuration = [](const char* title) {
        return MicrophonePermissionAlertConfiguration{
            QString::fromUtf8(title), QStringLiteral("Allow access."),
            QStringLiteral("Open Settings"), QStringLiteral("Not Now")};
    };
    std::vector<QString> opened;
    // The first alert gets "Open Settings", the second "Not Now" and the third is rejected, so
    // only "First" may end up in the opened list.
    AlertClicker clicker({0, 1, -1});
    presenter.present(configuration("First"), [&] { opened.push_back("First"); });
    presenter.present(configuration("Second"), [&] { opened.push_back("Second"); });
    presenter.present(configuration("Third"), [&] { opened.push_back("Third"); });
    EXPECT_TRUE(clicker.seenTitles.empty()); // deferred, not shown inside present()
    QEventLoop loop;
    QTimer done;
    // Nothing signals that the third alert has been answered, so a 10 ms timer checks the recorded
    // titles and quits the loop at three.
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (clicker.seenTitles.size() == 3) {
            loop.quit();
        }
    });
    done.start(10);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(clicker.seenTitles, (std::vector<QString>{"First", "Second", "Third"}));
    EXPECT_EQ(clicker.maximumOpenAtOnce, 1);
    EXPECT_EQ(opened, std::vector<QString>{"First"});
}

// One row of the table below: the page wanted, the desktop name, the programs that exist, and the
// command expected, where nullopt means that no command can be offered.
struct CommandCase {
    SystemSettingsOpener::Page page;
    const char* desktop;
    std::vector<QString> installed;
    std::optional<QStringList> command;

    // GoogleTest finds this by argument-dependent lookup and prints a failing row as, for example,
    // "GNOME page 0" instead of raw bytes.
    friend void PrintTo(const CommandCase& c, std::ostream* os)
    {
        *os << c.desktop << " page " << static_cast<int>(c.page);
    }
};

class SettingsCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(SettingsCommands, OpenTheDesktopsOwnPage)
{
    const auto& c = GetParam();
    // Answers from the row's own list, so the result does not depend on what is installed on the
    // machine running the test.
    const auto exists = [&](const QString& program) {
        return std::find(c.installed.begin(), c.installed.end(), program) != c.installed.end();
    };
    EXPECT_EQ(SystemSettingsOpener::settingsCommand(c.page, QString::fromUtf8(c.desktop), exists),
              c.command);
}

using Page = SystemSettingsOpener::Page;
// Both programs are listed so that the GNOME rows also prove a preference: gnome-control-center is
// expected although pavucontrol is there too.
const std::vector<QString> gnome{"gnome-control-center", "pavucontrol"};
const std::vector<QString> plasma{"systemsettings"};

// The rows cover a colon-separated desktop name ("ubuntu:GNOME"), each desktop's own program, and
// pavucontrol as the fallback elsewhere, with --tab=3 for the sound output page and --tab=4 for
// the input. With nothing installed, or for notifications on openbox with pavucontrol alone, the
// result is nullopt.
INSTANTIATE_TEST_SUITE_P(
    Desktops, SettingsCommands,
    ::testing::Values(
        CommandCase{Page::soundInput, "ubuntu:GNOME", gnome,
                    QStringList{"gnome-control-center", "sound"}},
        CommandCase{Page::microphonePrivacy, "GNOME", gnome,
                    QStringList{"gnome-control-center", "microphone"}},
        CommandCase{Page::accessibilityPrivacy, "GNOME", gnome,
                    QStringList{"gnome-control-center", "universal-access"}},
        CommandCase{Page::notifications, "GNOME", gnome,
                    QStringList{"gnome-control-center", "notifications"}},
        // System audio has no permission here: its fix is the sound output settings.
        CommandCase{Page::screenRecordingPrivacy, "GNOME", gnome,
                    QStringList{"gnome-control-center", "sound"}},
        CommandCase{Page::screenRecordingPrivacy, "KDE", plasma,
                    QStringList{"systemsettings", "kcm_pulseaudio"}},
        CommandCase{Page::screenRecordingPrivacy, "openbox", {"pavucontrol"},
                    QStringList{"pavucontrol", "--tab=3"}},
        CommandCase{Page::screenRecordingPrivacy, "openbox", {}, std::nullopt},
        CommandCase{Page::soundInput, "KDE", plasma,
                    QStringList{"systemsettings", "kcm_pulseaudio"}},
        CommandCase{Page::notifications, "KDE", plasma,
                    QStringList{"systemsettings", "kcm_notifications"}},
        CommandCase{
            Page::soundInput, "XFCE", {"pavucontrol"}, QStringList{"pavucontrol", "--tab=4"}},
        CommandCase{
            Page::soundInput, "openbox", {"pavucontrol"}, QStringList{"pavucontrol", "--tab=4"}},
        CommandCase{Page::soundInput, "GNOME", {}, std::nullopt},
        CommandCase{Page::notifications, "openbox", {"pavucontrol"}, std::nullopt}));

TEST(SystemSettingsOpener, LaunchesTheResolvedCommand)
{
    std::vector<QStringList> launched;
    SystemSettingsOpener::Environment environment;
    environment.currentDesktop = "GNOME";
    environment.programExists = [](const QString&) {
        return true;
    };
    environment.launch = [&](const QString& program, const QStringList& arguments) {
        // Program and arguments are joined into one list, so each launch compares as a whole
        // command line.
        launched.push_back(QStringList{program} + arguments);
    };
    SystemSettingsOpener opener(environment);
    opener.openSoundInputSettings();
    opener.openScreenRecordingPrivacySettings();
    opener.openAccessibilityPrivacySettings();
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[0], (QStringList{"gnome-control-center", "sound"}));
    EXPECT_EQ(launched[1], (QStringList{"gnome-control-center", "sound"}));
    EXPECT_EQ(launched[2], (QStringList{"gnome-control-center", "universal-access"}));
}

using test::ScopedVariable;

// The file's contents once it exists (the stand-ins write under another name and rename),
// or nothing after 20 s.
QByteArray contentsOnceWritten(const QString& path)
{
    const QDeadlineTimer deadline(20'000);
    while (!deadline.hasExpired()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            return file.readAll();
        }
        QThread::msleep(20);
    }
    return {};
}

// Tests the condition before the deadline, so it runs at least once and gets one more try after
// the last sleep. The thread sleeps between tries and handles no Qt events meanwhile.
bool waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(20'000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

TEST(SystemSettingsOpener, TheSettingsProgramStartsWithTheSessionOnlyAndIsReapedWhenItCloses)
{
    // A stand-in volume control on PATH reports its arguments and number, then turns into a
    // long sleep, a window the user has not closed yet.
    QTemporaryDir folder;
    const QString report = folder.filePath("report");
    QFile program(folder.filePath("pavucontrol"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script writes its arguments on the first line and its process number on the second.
    // Because exec replaces the shell within the same process, that number is later the number of
    // the sleep.
    program.write(("#!/bin/sh\n{ echo \"$*\"; echo $$; } > '" + report + ".tmp'\nmv '" + report +
                   ".tmp' '" + report + "'\nexec sleep 600\n")
                      .toUtf8());
    // Closing flushes the buffered text, so the whole script is on disk before it is started.
    program.close();
    ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The temporary folder comes first, so its pavucontrol is found ahead of an installed one; the
    // system folders stay because the script needs mv and sleep.
    const ScopedVariable path("PATH", QFile::encodeName(folder.path()) + ":/usr/bin:/bin");
    const ScopedVariable desktop("XDG_CURRENT_DESKTOP", "openbox");
    const ScopedVariable display("DISPLAY", ":42");
    // This variable is looked for later by its name prefix and the next one by its value, which
    // would also reveal a copy under another name.
    const ScopedVariable secret("REZUROR_API_BASE_URL", "http://127.0.0.1:9");
    const ScopedVariable key("OPENAI_API_KEY", "sk-never-shown");
    SystemSettingsOpener opener; // as the composition root makes it
    opener.openSoundInputSettings();

    // If the report never appears, splitting the empty text gives a single empty line, so the size
    // check below reports that the program did not start.
    const QStringList lines =
        QString::fromUtf8(contentsOnceWritten(report)).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << "the settings program did not start";
    EXPECT_EQ(lines[0], "--tab=4");
    const pid_t pid = lines[1].toInt();
    // toInt() gives 0 for text that is no number, and kill() with 0 would signal this test's own
    // process group.
    ASSERT_GT(pid, 0);
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    // Until it has become `sleep`, the shell's own descriptor on the script is open; and the
    // kernel names the new program before it lays out its environment.
    ASSERT_TRUE(waitFor([&] {
        QFile comm(proc + "comm");
        QFile environmentEntry(proc + "environ");
        return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sleep" &&
               environmentEntry.open(QIODevice::ReadOnly) && !environmentEntry.readAll().isEmpty();
    }));
    EXPECT_EQ(QDir(proc + "fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"0", "1", "2"}))
        << "descriptors of this program reached it";
    QFile environFile(proc + "environ");
    ASSERT_TRUE(environFile.open(QIODevice::ReadOnly));
    // The kernel separates the NAME=value entries with NUL bytes. The empty piece after the last
    // one passes both checks below.
    const QList<QByteArray> environment = environFile.readAll().split('\0');
    EXPECT_TRUE(environment.contains("DISPLAY=:42")) << "it cannot open its window";
    for (const QByteArray& entry : environment) {
        EXPECT_FALSE(entry.startsWith("REZUROR_")) << entry.toStdString();
        EXPECT_FALSE(entry.contains("sk-never-shown")) << entry.toStdString();
    }

    ASSERT_EQ(::kill(pid, SIGTERM), 0); // the user closes the window
    // A zombie still answers kill(pid, 0); the pid is gone only once this program reaped it.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }))
        << "the closed settings program was left a zombie";
}

} // namespace
} // namespace rezuror
