// The Home panel's texts and figures, each a plain function of what the controller
// publishes and of the current moment, so that every redraw computes them afresh.
#include "ui/home/ControlPanel.h"

#include "delivery/DeliveryWayDescription.h"
#include "platform/foundation/CountedText.h"
#include "transcription/DictationProcessingModeDisplayName.h"
#include "ui/home/SetupCenterStepLook.h"
#include "ui/kit/ZanCalmDesign.h"

#include <QLocale>
#include <QSet>

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <vector>

namespace rezuror {

using ZanCalmDesign::Palette::accentBlue;
using ZanCalmDesign::Palette::accentOrange;

// The local hour is matched against closed ranges of whole hours, so 11:59 is still morning and
// 12:00 is afternoon. The hours from 22 to 4 match no range and fall through to the last line.
QString ControlPanel::timeOfDayGreeting(const QDateTime& now)
{
    const int hour = now.toLocalTime().time().hour();
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    if (hour >= 17 && hour <= 21)
        return QStringLiteral("Good evening");
    return QStringLiteral("Working late");
}

// Splits on spaces and drops the empty pieces, so repeated spaces do no harm. A blank name leaves
// no piece, and the greeting then addresses "there".
QString ControlPanel::homeFirstName(const QString& fullUserName)
{
    const QStringList pieces = fullUserName.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("there") : pieces.first();
}

QString ControlPanel::systemFullUserName()
{
    // getpwuid_r puts the strings of the entry into this buffer and lets the entry point into it,
    // so the buffer must live until the name has been copied into a QString.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an account entry is not an error for getpwuid_r: it returns 0 and leaves
    // found null, so both are checked. The empty name returned here becomes "there" in
    // homeFirstName().
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_gecos)
        return QString();
    // The first comma-separated field of the GECOS entry is the full name.
    return QString::fromLocal8Bit(found->pw_gecos).section(QLatin1Char(','), 0, 0);
}

// The shortcut as the desktop names its keys ("Ctrl+Alt+Space"): the symbols that stand for
// modifier keys on other systems mean nothing on a Linux keyboard.
QString ControlPanel::homeHotkeyDisplay(const DictationHotkey& hotkey)
{
    return hotkey.displayString();
}

// Counts the steps from whitespace into text, so runs of spaces and line breaks count once and
// punctuation stays with its word: "well,  yes" is 2, while "a - b" is 3. A text without
// whitespace is one word, however long.
int ControlPanel::wordCount(const QString& text)
{
    int count = 0;
    bool inWord = false;
    for (const QChar character : text) {
        if (character.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

QDateTime ControlPanel::startOfDay(const QDateTime& now)
{
    // The day's first valid moment in local time, which is not midnight where a clock change skips
    // midnight.
    return now.toLocalTime().date().startOfDay();
}

QList<ClipboardHistoryEntry>
ControlPanel::todayClipboardEntries(const QList<ClipboardHistoryEntry>& entries,
                                    const QDateTime& now)
{
    // Only a lower bound is applied: an entry stamped exactly at the start of the day belongs to
    // today, and so does one stamped later than now. The order of the entries is kept.
    const QDateTime start = startOfDay(now);
    QList<ClipboardHistoryEntry> today;
    for (const ClipboardHistoryEntry& entry : entries)
        if (entry.timestamp >= start)
            today.append(entry);
    return today;
}

std::vector<DictationEventLogEntry>
ControlPanel::todayEvents(const std::vector<DictationEventLogEntry>& entries, const QDateTime& now)
{
    const QDateTime start = startOfDay(now);
    std::vector<DictationEventLogEntry> today;
    for (const DictationEventLogEntry& entry : entries)
        if (entry.timestamp >= start)
            today.push_back(entry);
    return today;
}

// The larger of the two sources, never their sum: a dictation usually lands in both.
int ControlPanel::todayDictationCount(const std::vector<DictationEventLogEntry>& todayEvents,
                                      const QList<ClipboardHistoryEntry>& todayClipboardEntries)
{
    // Only successful events count. With 5 successes and 3 clipboard entries the result is 5; with
    // 2 successes and 3 entries it is 3.
    int successes = 0;
    for (const DictationEventLogEntry& entry : todayEvents)
        if (entry.status == DictationEventStatus::success)
            ++successes;
    return std::max(successes, int(todayClipboardEntries.size()));
}

int ControlPanel::todayWords(const QList<ClipboardHistoryEntry>& todayClipboardEntries)
{
    int words = 0;
    for (const ClipboardHistoryEntry& entry : todayClipboardEntries)
        words += wordCount(entry.text);
    return words;
}

// Typing speed taken as 40 words per minute, all of it saved.
QString ControlPanel::estimatedTimeSavedText(int todayWords)
{
    if (todayWords < 1)
        return QStringLiteral("--");
    // Divided as a real number, so that the part below one minute is seen: 39 words give 0.975 and
    // show "<1m". From one minute on halves round up, so 60 words give 1.5 and show "2m".
    const double minutes = todayWords / 40.0;
    if (minutes < 1)
        return QStringLiteral("<1m");
    return QString::number(std::llround(minutes)) + QLatin1Char('m');
}

// Consecutive calendar days ending today, stepping back by calendar day so that a day of 23
// or 25 hours counts as one.
int ControlPanel::dictationStreakDays(const QList<ClipboardHistoryEntry>& entries,
                                      const QDateTime& now)
{
    // A set of dates, so several dictations on one day count as one day and the order of the
    // entries does not matter.
    QSet<QDate> days;
    for (const ClipboardHistoryEntry& entry : entries)
        days.insert(entry.timestamp.toLocalTime().date());
    int count = 0;
    // The walk starts at today, so a day without a dictation yet has a streak of 0 even when
    // yesterday had one. With entries today, yesterday and four days ago it stops at the first gap
    // and gives 2.
    for (QDate cursor = now.toLocalTime().date(); cursor.isValid() && days.contains(cursor);
         cursor = cursor.addDays(-1))
        ++count;
    return count;
}

QString
ControlPanel::averageWordsPerMinuteText(const std::vector<DictationEventLogEntry>& todayEvents,
                                        int todayWords)
{
    // The rate divides the words given by the summed latency of the successful events. Two events
    // of 15000 ms make half a minute, so 60 words show "120".
    qint64 milliseconds = 0;
    bool any = false;
    for (const DictationEventLogEntry& entry : todayEvents) {
        if (entry.status == DictationEventStatus::success && entry.latencyMilliseconds >= 1) {
            milliseconds += entry.latencyMilliseconds;
            any = true;
        }
    }
    // Each counted event adds at least 1 ms, so once there is one the divisor below is above zero.
    // Without one, or without words, dashes stand in for a rate.
    if (!any || todayWords < 1)
        return QStringLiteral("--");
    const double minutes = double(milliseconds) / 60000.0;
    if (minutes <= 0)
        return QStringLiteral("--");
    return QString::number(std::llround(todayWords / minutes));
}

QString ControlPanel::viewAllClipboardLabel(int entryCount)
{
    if (entryCount == 0)
        return QStringLiteral("View all");
    return QStringLiteral("View all ") + QString::number(entryCount);
}

QString ControlPanel::recentDictationPreview(const ClipboardHistoryEntry& entry,
                                             bool showClipboardPreviews)
{
    // The privacy choice is asked first, so a hidden row reads the same whether its text is empty
    // or not.
    if (!showClipboardPreviews)
        return QStringLiteral("Dictation preview hidden");
    if (entry.text.isEmpty())
        return QStringLiteral("Empty dictation");
    return entry.text;
}

std::vector<ControlPanel::RecentDictationPresentation>
ControlPanel::recentDictationRows(const QList<ClipboardHistoryEntry>& entries,
                                  bool showClipboardPreviews)
{
    std::vector<RecentDictationPresentation> rows;
    const QLocale locale;
    // Takes the first three entries as they come, without sorting: the rows are the newest ones
    // only if the caller passes the list newest first.
    for (qsizetype index = 0; index < entries.size() && index < 3; ++index) {
        const ClipboardHistoryEntry& entry = entries.at(index);
        // The values are matched to the struct's fields by position, and all of them are strings,
        // so a swapped pair would still compile. The word count is taken from the entry's own
        // text, not from the preview.
        rows.push_back(
            {entry.id.toString(QUuid::WithoutBraces).toUpper(),
             locale.toString(entry.timestamp.toLocalTime().time(), QStringLiteral("h:mm AP")),
             recentDictationPreview(entry, showClipboardPreviews), displayName(entry.mode),
             QString::number(wordCount(entry.text)) + QLatin1Char('w'),
             deliveryWayLabel(entry.deliveryWay.value_or(QString())),
             entry.deliveryWayDescription.value_or(QString())});
        // The label and its spoken sentence go together: when no label comes out, the sentence is
        // dropped too, so that a screen reader does not read out a way the row does not show.
        if (rows.back().way.isEmpty())
            rows.back().wayDescription.clear();
    }
    return rows;
}

QString ControlPanel::recordingModeLabel(DictationRecordingMode mode)
{
    // Without a default case a compiler can warn when a new mode is not handled here. The return
    // after the switch serves only a value outside the enumeration.
    switch (mode) {
    case DictationRecordingMode::pushToHold:
        return QStringLiteral("Push to Hold");
    case DictationRecordingMode::toggle:
        return QStringLiteral("Toggle");
    case DictationRecordingMode::session:
        return QStringLiteral("Session");
    }
    return QStringLiteral("Push to Hold");
}

QString ControlPanel::dateLine(const QDateTime& now, int todayDictationCount)
{
    // The day and month names follow the user's locale, while the order of the parts and the words
    // after the dot stay English.
    return QLocale().toString(now.toLocalTime().date(), QStringLiteral("dddd, MMMM d")) +
           QStringLiteral(" \u00B7 ") +
           platform::countedText(todayDictationCount, QStringLiteral("dictation"),
                                 QStringLiteral("dictations")) +
           QStringLiteral(" so far today");
}

QString ControlPanel::readinessPillText(ReadinessTone tone)
{
    // Only needsAttention changes the wording. A state with caveats still reads "Ready", and its
    // orange from statusPhaseColor() is what sets it apart.
    return tone == ReadinessTone::needsAttention ? QStringLiteral("Needs attention")
                                                 : QStringLiteral("Ready");
}

QColor ControlPanel::statusPhaseColor(ReadinessTone tone, DictationRecordingState recordingState)
{
    // The recording state matters only while the tone is inProgress: red during the recording
    // itself, blue in the other states of that tone.
    switch (tone) {
    case ReadinessTone::ready:
        return systemGreen();
    case ReadinessTone::inProgress:
        return recordingState == DictationRecordingState::recording ? QColor(Qt::red)
                                                                    : accentBlue();
    case ReadinessTone::readyWithCaveats:
    case ReadinessTone::needsAttention:
        return accentOrange();
    }
    return accentOrange();
}

QString ControlPanel::presetResultText(const OnboardingPresetApplyResult& result)
{
    // The namespace must be spelled out: inside the class the bare name finds this very method,
    // which would then call itself without end.
    return rezuror::presetResultText(result);
}

QString ControlPanel::streakText(int days)
{
    return platform::countedText(days, QStringLiteral("day"), QStringLiteral("days"));
}

std::vector<SetupCenterStepPresentation>
ControlPanel::readyCheckSteps(const SetupCenterPresentation& presentation)
{
    // Steps with other statuses are left out and the order is kept, so an empty result means that
    // no step is in a warning or blocked state.
    std::vector<SetupCenterStepPresentation> steps;
    for (const SetupCenterStepPresentation& step : presentation.steps)
        if (step.status == SetupCenterStepStatus::warning ||
            step.status == SetupCenterStepStatus::blocked)
            steps.push_back(step);
    return steps;
}

QString ControlPanel::allClearAccessibilityLabel(const SetupCenterPresentation& presentation)
{
    return QStringLiteral("Setup: you're all set. ") + presentation.summary;
}

} // namespace rezuror
