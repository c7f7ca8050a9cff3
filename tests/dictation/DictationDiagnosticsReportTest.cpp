// The support report and the copy actions through the controller, over the real stores of a
// temporary home: its sections and their order, the lines that depend on state, and the
// things it must never carry (saved keys, transcript and clipboard text).
#include "ControllerHarness.h"

#include "delivery/ClipboardHistoryEntry.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;

// Builds a cloud-mode log entry with a fresh id. The latency is derived from the age, 420 +
// minutesAgo, so a test can tell from a printed latency which entry it is looking at: an entry two
// minutes old shows latencyMs=422.
DictationEventLogEntry eventEntry(DictationEventStatus status, int minutesAgo,
                                  std::optional<DictationEventFailureReason> reason = {})
{
    DictationEventLogEntry entry;
    entry.id = QUuid::createUuid();
    // A larger argument means an older entry, so a list built with rising minutesAgo is already
    // ordered newest first.
    entry.timestamp = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    // Rebuilds the time from hour, minute and second, which drops the milliseconds and puts the
    // entry on a whole second.
    entry.timestamp.setTime(QTime(entry.timestamp.time().hour(), entry.timestamp.time().minute(),
                                  entry.timestamp.time().second()));
    entry.status = status;
    entry.mode = DictationProcessingMode::cloud;
    entry.latencyMilliseconds = 420 + minutesAgo;
    entry.failureReason = reason;
    return entry;
}

class DictationDiagnosticsReportTest : public testing::Test {
protected:
    // Tests fill the stores and the audio hardware before calling this, because the controller is
    // built from the stores' dependencies at this point. The caller owns the result and, holding
    // it in a local, destroys it before the fixture's stores and registrar go.
    std::unique_ptr<DictationMenuController> makeController()
    {
        return std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }

    // split() keeps empty parts by default, and section() needs them: the empty lines are what
    // separates one section from the next.
    static QStringList lines(const QString& report) { return report.split(QLatin1Char('\n')); }

    // The lines of one section, without its heading and the empty line after it.
    static QStringList section(const QString& report, const QString& heading)
    {
        // The heading must equal a whole line, so a bullet that merely contains the word "Status"
        // is not taken for the heading. An absent heading gives an empty list, which then fails
        // the caller's size or content checks.
        const QStringList all = lines(report);
        const qsizetype start = all.indexOf(heading);
        if (start < 0)
            return {};
        QStringList body;
        // Stops at the first empty line or at the end of the report. The second condition matters
        // for the last section, since the report does not end with a line break.
        for (qsizetype i = start + 1; i < all.size() && !all[i].isEmpty(); ++i)
            body << all[i];
        return body;
    }

    // Order of declaration matters from here on: the stores are built from this home's path, and
    // the registrar takes the hot key system, so each must be constructed after what it uses and
    // destroyed before it.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
};

// Puts a provider key and a clipboard text into the real stores first, so that their absence from
// the report at the end means they were left out and not that there was nothing to print.
TEST_F(DictationDiagnosticsReportTest, SectionsComeInOrderAndNoSecretOrTextIsInTheReport)
{
    const QString providerKey = QStringLiteral("dg-secret-key-1234567890");
    stores->modesProviderKeyStore.saveProviderAPIKey(providerKey, CloudSTTProvider::deepgram);
    ClipboardHistoryEntry clip;
    clip.id = QUuid::createUuid();
    clip.text = QStringLiteral("private clipboard words");
    clip.timestamp = QDateTime::currentDateTimeUtc();
    stores->clipboardHistoryStore.saveClipboardHistoryEntries({clip});
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(true);
    // One success and one failure, one and two minutes old, give distinct counts to check and a
    // failure line that must carry its reason.
    stores->eventLogStore.saveEventLogEntries(
        {eventEntry(DictationEventStatus::success, 1),
         eventEntry(DictationEventStatus::failure, 2,
                    DictationEventFailureReason::emptyTranscription)});

    auto controller = makeController();
    const QString report = controller->diagnosticsReport();
    const QStringList all = lines(report);

    // Guards the fixed indexes 0 to 3 used below; a shorter report ends the test here instead of
    // reading past the list.
    ASSERT_GE(all.size(), 4);
    EXPECT_EQ(all[0], QStringLiteral("rezuror Diagnostics"));
    // The time itself changes with each run, so only its form is checked: UTC with three digits of
    // milliseconds, and nothing before or after it on the line.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
            .match(all[1])
            .hasMatch())
        << all[1].toStdString();
    EXPECT_EQ(all[2], QStringLiteral("App: com.rezuror.app.test v1.2.3 (45)"));
    EXPECT_TRUE(all[3].startsWith(QStringLiteral("OS: "))) << all[3].toStdString();
    EXPECT_FALSE(report.endsWith(QLatin1Char('\n')));

    // Each heading follows an empty line, in this order.
    const QStringList headings{QStringLiteral("Status"),
                               QStringLiteral("Desktop"),
                               QStringLiteral("Microphone"),
                               QStringLiteral("Model"),
                               QStringLiteral("Ready Check"),
                               QStringLiteral("Dictation Events"),
                               QStringLiteral("Observability"),
                               QStringLiteral("Meeting Session")};
    // Index 3 is the OS line, so the first heading has to come after the four header lines.
    qsizetype previous = 3;
    for (const QString& heading : headings) {
        const qsizetype at = all.indexOf(heading);
        // Covers presence and order together. A missing heading gives -1, which is never greater
        // than previous, and the test stops before all[at - 1] is read with a bad index.
        ASSERT_GT(at, previous) << heading.toStdString();
        EXPECT_TRUE(all[at - 1].isEmpty()) << heading.toStdString();
        previous = at;
    }

    const QStringList status = section(report, QStringLiteral("Status"));
    EXPECT_TRUE(status.contains(QStringLiteral("- Recording state: idle")));
    EXPECT_TRUE(status.contains(QStringLiteral("- Processing mode: Offline")));
    EXPECT_TRUE(status.contains(QStringLiteral("- Cloud provider: Deepgram (Nova 3)")));
    // The shortcut's text is taken from the controller, so this line keeps passing if the default
    // shortcut changes; the "(Ready)" suffix is what is being tested.
    EXPECT_TRUE(status.contains(QStringLiteral("- Hotkey: ") +
                                controller->hotkey().displayString() + QStringLiteral(" (Ready)")));
    EXPECT_TRUE(status.contains(QStringLiteral(
        "- Onboarding: dismissed=false micTest=false hotkeyTest=false firstDictation=true")));

    const QStringList events = section(report, QStringLiteral("Dictation Events"));
    // Four lines are the count, the "Recent:" line and one line for each of the two entries. The
    // entry two minutes old therefore sits at index 3, with latency 420 + 2 = 422.
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0], QStringLiteral("- Logged: 2 (success=1, failure=1)"));
    EXPECT_EQ(events[1], QStringLiteral("- Recent:"));
    EXPECT_TRUE(events[3].endsWith(
        QStringLiteral(" status=failure mode=cloud latencyMs=422 failure=emptyTranscription")))
        << events[3].toStdString();

    // Only the number of lines is fixed here, so adding or removing a ready check means changing
    // this 6.
    EXPECT_EQ(section(report, QStringLiteral("Ready Check")).size(), 6);
    EXPECT_EQ(section(report, QStringLiteral("Meeting Session")),
              QStringList{QStringLiteral("- No recent meeting session diagnostics.")});
    const QStringList observability = section(report, QStringLiteral("Observability"));
    EXPECT_TRUE(observability.contains(QStringLiteral("- Debug artifact retention: true")));
    EXPECT_TRUE(observability.contains(QStringLiteral("- Save meeting audio: true")));

    EXPECT_FALSE(report.contains(providerKey));
    // The check above finds only the complete key. This one also catches a shortened or masked
    // form that still shows the key's beginning.
    EXPECT_FALSE(report.contains(QStringLiteral("dg-secret")));
    EXPECT_FALSE(report.contains(clip.text));
}

// Separates the totals from the list: the count covers the whole log, while the list stops at five
// entries. With an empty log the "Recent:" line is missing too.
TEST_F(DictationDiagnosticsReportTest, EventListShowsTheFiveNewestAndAnEmptyLogNone)
{
    auto empty = makeController();
    EXPECT_EQ(section(empty->diagnosticsReport(), QStringLiteral("Dictation Events")),
              QStringList{QStringLiteral("- Logged: 0 (success=0, failure=0)")});
    // Ends the first controller before the log is rewritten, so two controllers never share the
    // stores and the registrar.
    empty.reset();

    std::vector<DictationEventLogEntry> eight;
    // Ages run from 0 to 7 minutes, so the latencies run from 420 for the newest to 427 for the
    // oldest.
    for (int i = 0; i < 8; ++i)
        eight.push_back(eventEntry(DictationEventStatus::success, i));
    stores->eventLogStore.saveEventLogEntries(eight);
    auto controller = makeController();
    const QStringList events =
        section(controller->diagnosticsReport(), QStringLiteral("Dictation Events"));
    // The count line and "Recent:" take indexes 0 and 1, and the five entries take 2 to 6.
    ASSERT_EQ(events.size(), 2 + 5);
    EXPECT_EQ(events[0], QStringLiteral("- Logged: 8 (success=8, failure=0)"));
    // Newest first, as the log keeps them.
    EXPECT_TRUE(events[2].contains(QStringLiteral("latencyMs=420 "))) << events[2].toStdString();
    // Index 6 is the fifth entry, i = 4, hence 420 + 4 = 424. The entries with 425 to 427 are
    // counted in the total of 8 but not listed.
    EXPECT_TRUE(events[6].contains(QStringLiteral("latencyMs=424 "))) << events[6].toStdString();
}

TEST_F(DictationDiagnosticsReportTest, MicrophoneSectionNamesDevicesAndSignals)
{
    platform::InMemoryAudioHardware::Device usb;
    usb.uid = QStringLiteral("usb-mic");
    usb.name = QStringLiteral("USB Mic");
    usb.inputStreamChannelCounts = {1};
    // Copies the USB device, including its one input channel, and then changes the id, name and
    // transport, so the two microphones differ only in what the report has to tell apart.
    platform::InMemoryAudioHardware::Device headset = usb;
    headset.uid = QStringLiteral("bt-headset");
    headset.name = QStringLiteral("Headset");
    headset.transportType = platform::AudioTransportType::bluetooth;
    stores->startAudioHardware.addDevice(usb);
    const auto headsetID = stores->startAudioHardware.addDevice(headset);
    // Uses the id that addDevice() returned, not the uid; the report in turn prints the uid.
    stores->startAudioHardware.setDefaultInputDevice(headsetID);

    auto controller = makeController();
    const QStringList microphone =
        section(controller->diagnosticsReport(), QStringLiteral("Microphone"));
    EXPECT_TRUE(microphone.contains(QStringLiteral("- Default input id: bt-headset")));
    EXPECT_TRUE(microphone.contains(QStringLiteral("- Preferred input id: none")));
    EXPECT_TRUE(microphone.contains(QStringLiteral("- Inputs detected: 2")));
    // contains() on a string list compares whole lines, so the two leading spaces that nest a
    // device under the count are part of the expectation.
    EXPECT_TRUE(microphone.contains(QStringLiteral("  - USB Mic (id=usb-mic bluetooth=false)")))
        << microphone.join('\n').toStdString();
    EXPECT_TRUE(microphone.contains(
        QStringLiteral("  - Headset (System Default) (id=bt-headset bluetooth=true)")))
        << microphone.join('\n').toStdString();
    // The default input is the one routed to, so the active input is the headset.
    EXPECT_TRUE(
        microphone.contains(QStringLiteral("- Active route input: Headset (id=bt-headset)")));
    EXPECT_TRUE(microphone.contains(QStringLiteral("- Active input is Bluetooth: true")));
    // The start-up route refresh is a microphone signal of its own.
    const qsizetype signalsLine = microphone.indexOf(
        QRegularExpression(QStringLiteral(R"(^- Recent microphone signals: [1-5]$)")));
    ASSERT_GE(signalsLine, 0) << microphone.join('\n').toStdString();
    EXPECT_TRUE(microphone[signalsLine + 1].contains(
        QStringLiteral(" action=route_refresh status=success reason=startup ")))
        << microphone[signalsLine + 1].toStdString();
}

TEST_F(DictationDiagnosticsReportTest, TheDesktopSectionSaysWhatTheDesktopOffersOnceProbed)
{
    auto controller = makeController();
    EXPECT_EQ(section(controller->diagnosticsReport(), QStringLiteral("Desktop")),
              QStringList{QStringLiteral("- not probed yet")});
    // The connection is made after the controller is built, so signals emitted during construction
    // are not counted.
    int changes = 0;
    QObject::connect(controller.get(), &DictationMenuController::settingsChanged,
                     [&changes] { ++changes; });
    const QStringList found{QStringLiteral("Session: Wayland (sway)"),
                            QStringLiteral("Shortcut: set it in your desktop's keyboard settings")};
    controller->setDesktopSummary(found);
    controller->setDesktopSummary(found);
    // The second call passes an equal list and must not emit settingsChanged, which keeps repeated
    // probes with the same result from causing needless updates.
    EXPECT_EQ(changes, 1);
    // The summary is passed without bullets; the report adds "- " to each line.
    EXPECT_EQ(section(controller->diagnosticsReport(), QStringLiteral("Desktop")),
              (QStringList{QStringLiteral("- Session: Wayland (sway)"),
                           QStringLiteral("- Shortcut: set it in your desktop's keyboard settings")}));
}

TEST_F(DictationDiagnosticsReportTest, AFailedShortcutRegistrationShowsAsBlocked)
{
    // Must come before makeController(): the issue message is expected as soon as the controller
    // exists, without a further call.
    system.setRegistrationFailure(QStringLiteral("taken"));
    auto controller = makeController();
    // The message is an optional that is dereferenced below, so the test ends here if it is empty.
    ASSERT_TRUE(controller->hotkeyRegistrationIssueMessage());
    // The message has its own parentheses inside those of the state, so the line closes with two
    // of them.
    const QString expected = QStringLiteral("- Hotkey: ") + controller->hotkey().displayString() +
                             QStringLiteral(" (Blocked (") +
                             *controller->hotkeyRegistrationIssueMessage() + QStringLiteral("))");
    EXPECT_TRUE(
        section(controller->diagnosticsReport(), QStringLiteral("Status")).contains(expected));
}

// One variation of a common snapshot. Entries in present must match whole lines, while those in
// absent are searched for as substrings of the joined text, so a label such as "- Warning: " is
// enough to rule out that line whatever follows it.
struct MeetingLinesCase {
    const char* name;
    std::function<void(MeetingSessionDiagnosticsSnapshot&)> change;
    QStringList present;
    QStringList absent;
};

class MeetingSessionLinesTest : public testing::TestWithParam<MeetingLinesCase> {};

TEST_P(MeetingSessionLinesTest, LinesFollowTheSnapshot)
{
    MeetingSessionDiagnosticsSnapshot snapshot;
    // A fixed UTC time with 120 milliseconds, so the expected text depends neither on the clock
    // nor on the machine's time zone.
    snapshot.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7, 120), Qt::UTC);
    snapshot.action = QStringLiteral("finished");
    snapshot.source = QStringLiteral("manual");
    snapshot.systemAudioTarget = QStringLiteral("all");
    snapshot.transcriptionModeDescription = QStringLiteral("offline");
    // The two durations pin rounding to the nearest second: 12.5 becomes 13s, where truncation
    // would give 12s, and 1.49 becomes 1s, where rounding up would give 2s.
    snapshot.chunkDurationSeconds = 12.5;
    snapshot.chunkOverlapSeconds = 1.49;
    snapshot.totalSegments = 5;
    snapshot.microphoneSegments = 3;
    snapshot.systemSegments = 2;
    snapshot.speakerCount = 2;
    // Runs after the common values are set, so a case can override them or derive from them, as
    // the end time does from startedAt.
    GetParam().change(snapshot);
    const QStringList lines = DictationMenuController::meetingSessionDiagnosticsLines(snapshot);
    for (const QString& line : GetParam().present)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n"
                                          << lines.join('\n').toStdString();
    for (const QString& prefix : GetParam().absent)
        EXPECT_FALSE(lines.join('\n').contains(prefix)) << prefix.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingSessionLinesTest,
    testing::Values(
        MeetingLinesCase{"RunningSessionHasNoEndAndNoWarning",
                         [](MeetingSessionDiagnosticsSnapshot&) {},
                         {QStringLiteral("- Started: 2026-03-04T09:05:07.120Z"),
                          QStringLiteral("- System audio artifact: none"),
                          QStringLiteral("- Capture scope: Automatic"),
                          QStringLiteral("- Chunking: duration=13s overlap=1s"),
                          QStringLiteral("- Transcript segments: total=5 mic=3 system=2"),
                          QStringLiteral("- Speaker count: 2")},
                         {QStringLiteral("- Ended: "), QStringLiteral("- Warning: ")}},
        MeetingLinesCase{"BlankWarningIsLeftOut",
                         [](MeetingSessionDiagnosticsSnapshot& s) {
                             // Blank includes line breaks: a warning made only of white space
                             // counts as no warning.
                             s.warningMessage = QStringLiteral("  \n ");
                         },
                         {},
                         {QStringLiteral("- Warning: ")}},
        MeetingLinesCase{"FinishedSessionWithWarningAndArtifact",
                         [](MeetingSessionDiagnosticsSnapshot& s) {
                             // 90 seconds after 09:05:07.120 is 09:06:37.120, the time expected
                             // below.
                             s.endedAt = s.startedAt.addSecs(90);
                             // The outer spaces are kept as given, which is why the expected line
                             // has two spaces after the colon and one at its end.
                             s.warningMessage = QStringLiteral(" chunk dropped ");
                             s.systemAudioArtifactPath = QStringLiteral("/tmp/a.caf");
                             s.captureScope = MeetingCaptureScope::detectedAppOnly;
                         },
                         {QStringLiteral("- Ended: 2026-03-04T09:06:37.120Z"),
                          QStringLiteral("- Warning:  chunk dropped "),
                          QStringLiteral("- System audio artifact: /tmp/a.caf"),
                          QStringLiteral("- Capture scope: Detected app only")},
                         {}}),
    [](const testing::TestParamInfo<MeetingLinesCase>& info) { return info.param.name; });

// The same line that the full report shows in its "Meeting Session" section when the controller
// has no session to describe.
TEST(MeetingSessionLines, NoSnapshotIsOneLine)
{
    EXPECT_EQ(DictationMenuController::meetingSessionDiagnosticsLines(std::nullopt),
              QStringList{QStringLiteral("- No recent meeting session diagnostics.")});
}

TEST_F(DictationDiagnosticsReportTest, CopiesPutTheReportAndTheSignalCSVOnTheClipboard)
{
    auto controller = makeController();
    // A known starting text, so a copy action that wrote nothing would be noticed.
    stores->resultPasteboard.setString(QStringLiteral("before"));
    // The start-up route refresh is the one signal event so far.
    controller->copyObservabilitySignalsCSVToClipboard();
    const QString csv = stores->resultPasteboard.string().value_or(QString());
    // Compared with the logger's own export taken right afterwards, so the test does not repeat
    // the CSV layout. It holds only while no signal is logged between the copy and this line.
    EXPECT_EQ(csv, stores->startSignalLogger.exportSignalEventsCSV());
    EXPECT_NE(csv, QStringLiteral("before"));

    controller->copyDiagnosticsToClipboard();
    // Only the beginning is compared, because the generation time follows directly after it. It
    // also shows that the second copy replaced the CSV.
    EXPECT_TRUE(stores->resultPasteboard.string().value_or(QString()).startsWith(
        QStringLiteral("rezuror Diagnostics\nGenerated: ")));
}

} // namespace
} // namespace rezuror
