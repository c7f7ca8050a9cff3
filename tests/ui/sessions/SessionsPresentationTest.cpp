// The Sessions tab's text rules: durations, speaker labels and groups, the row's date,
// word count and secondary line, the summary text and the clipboard text of a transcript.
#include "ui/sessions/SessionsPanel.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

namespace rezuror {
namespace {

using Mode = SessionsPanel::SessionTranscriptViewMode;

// A record of a manual meeting unless told otherwise, with a fixed start so that no result depends
// on the clock. Fields not set here keep their defaults.
SessionRecordingSummaryRecord record(QString source = QStringLiteral("manual"), QString fullTranscript = {},
                                     std::optional<QString> summary = std::nullopt,
                                     std::optional<QString> translated = std::nullopt)
{
    SessionRecordingSummaryRecord r;
    r.id = QUuid::createUuid();
    r.startedAt = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::UTC);
    r.source = std::move(source);
    r.fullTranscript = std::move(fullTranscript);
    r.summary = std::move(summary);
    r.translatedTranscript = std::move(translated);
    return r;
}

// A segment with a fresh id, from system audio by default. A speaker of std::nullopt stands for a
// segment that nobody was assigned to, which the tests keep apart from a blank id.
TranscriptSegment presentedSegment(double offset, std::optional<QString> speaker, QString text,
                                   TranscriptAudioSource source = TranscriptAudioSource::system)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.offsetSeconds = offset;
    s.speakerID = std::move(speaker);
    s.text = std::move(text);
    s.source = source;
    return s;
}

// Without a name the speaker is stored but unnamed, so texts fall back on the label derived from
// its id.
SessionSpeaker speaker(QString id, std::optional<QString> name = std::nullopt)
{
    SessionSpeaker s;
    s.speakerID = std::move(id);
    s.displayName = std::move(name);
    return s;
}

// A length in seconds and its clock text. The seconds are a double, so that fractions and values
// that are not finite can be tested.
struct DurationCase {
    const char* name;
    double seconds;
    const char* text;
};

class DurationStringTest : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationStringTest, GivesTheClockText)
{
    EXPECT_EQ(SessionsPanel::durationString(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

// Fractions are cut off, never rounded up: 59.9 gives 00:59 and 3599.99 gives 59:59. Hours appear
// from 3600 on, without padding and without days: 90061 = 25 × 3600 + 61 gives 25:01:01. Negative,
// infinite and NaN values give 00:00, as does 1e300. Those that fit no integer must be caught
// before the conversion, which C++ leaves undefined for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationStringTest,
    testing::Values(DurationCase{"Zero", 0, "00:00"}, DurationCase{"FiftyNinePointNine", 59.9, "00:59"},
                    DurationCase{"FourSevenMinutes", 247, "04:07"}, DurationCase{"JustBelowAnHour", 3599.99, "59:59"},
                    DurationCase{"AnHour", 3600, "1:00:00"}, DurationCase{"OneHourTwoMinutes", 3725, "1:02:05"},
                    DurationCase{"MoreThanADay", 90061, "25:01:01"}, DurationCase{"Negative", -5, "00:00"},
                    DurationCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "00:00"},
                    DurationCase{"Infinite", std::numeric_limits<double>::infinity(), "00:00"},
                    DurationCase{"PastSixtyFourBits", 1e300, "00:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// A raw speaker id and the label it gets when no display name is stored.
struct SpeakerLabelCase {
    const char* name;
    const char* id;
    const char* label;
};

class DefaultSpeakerLabelTest : public testing::TestWithParam<SpeakerLabelCase> {};

TEST_P(DefaultSpeakerLabelTest, NamesTheRawId)
{
    EXPECT_EQ(SessionsPanel::defaultSpeakerLabel(QString::fromUtf8(GetParam().id)),
              QString::fromUtf8(GetParam().label));
}

// Ids are read without regard to case or outer spaces. A "speaker_" id gets a label only if its
// rest is a number above zero: "007" and "+5" read as 7 and 5, while 0, -3, an empty rest and
// letters leave the id as it is. Other ids are only trimmed, except that a blank one comes back
// unchanged, since trimming would leave no text at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultSpeakerLabelTest,
    testing::Values(SpeakerLabelCase{"You", "YOU", "You"}, SpeakerLabelCase{"Unknown", "unknown", "Unknown speaker"},
                    SpeakerLabelCase{"UnknownSystem", " Unknown_System ", "Unknown speaker"},
                    SpeakerLabelCase{"Numbered", "speaker_2", "Speaker 2"},
                    SpeakerLabelCase{"LeadingZeros", "speaker_007", "Speaker 7"},
                    SpeakerLabelCase{"PlusSign", "Speaker_+5", "Speaker 5"},
                    SpeakerLabelCase{"Zero", "speaker_0", "speaker_0"},
                    SpeakerLabelCase{"Negative", "speaker_-3", "speaker_-3"},
                    SpeakerLabelCase{"NoNumber", "speaker_", "speaker_"},
                    SpeakerLabelCase{"Letters", "speaker_x", "speaker_x"},
                    SpeakerLabelCase{"OtherTrimmed", "  Dana ", "Dana"},
                    SpeakerLabelCase{"BlankUnchanged", "   ", "   "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionsPanelTextTest, NormalisedValuesAndPlaceholders)
{
    EXPECT_EQ(SessionsPanel::normalizedValue(QStringLiteral(" \n Budget \t")), QStringLiteral("Budget"));
    // A value of white space alone gives no value, not an empty string, so callers can tell by the
    // optional whether there is anything to show.
    EXPECT_FALSE(SessionsPanel::normalizedValue(QStringLiteral(" \n\t ")));
    // Only the ends are trimmed here; the placeholder is used when nothing is left, as in the next
    // check.
    EXPECT_EQ(SessionsPanel::trimmedOrPlaceholder(QStringLiteral("\n\nHallo\n"), QStringLiteral("None")),
              QStringLiteral("Hallo"));
    EXPECT_EQ(SessionsPanel::trimmedOrPlaceholder(QStringLiteral("  "), QStringLiteral("None")), QStringLiteral("None"));
}

// The raw values double as the visible labels, so changing a label also changes what can be read
// back. Reading is exact: "all" is the enumerator's name and not its raw value, and "By speaker"
// fails on one small letter.
TEST(SessionsPanelTextTest, RawValuesAreTheLabelsAndNothingElseReads)
{
    EXPECT_EQ(toRawValue(SessionsPanel::SessionTypeFilter::meetings), QStringLiteral("Meetings"));
    EXPECT_EQ(sessionTypeFilterFromRawValue(QStringLiteral("Translations")),
              SessionsPanel::SessionTypeFilter::translations);
    EXPECT_FALSE(sessionTypeFilterFromRawValue(QStringLiteral("all")));
    EXPECT_EQ(toRawValue(Mode::groupedBySpeaker), QStringLiteral("By Speaker"));
    EXPECT_EQ(sessionTranscriptViewModeFromRawValue(QStringLiteral("Chronological")), Mode::chronological);
    EXPECT_FALSE(sessionTranscriptViewModeFromRawValue(QStringLiteral("By speaker")));
}

// The stored texts of a session with the word count and the secondary line expected for its row.
// Summary and translation are optional, because a missing text and an empty one are different
// inputs.
struct WordCountCase {
    const char* name;
    const char* source;
    const char* full;
    std::optional<const char*> summary;
    std::optional<const char*> translated;
    const char* words;
    const char* secondary;
};

class RowCaptionTest : public testing::TestWithParam<WordCountCase> {};

TEST_P(RowCaptionTest, CountsTheRightTextAndNamesTheSource)
{
    const auto& c = GetParam();
    // Keeps a missing text missing and turns "" into an empty string, so that both forms reach the
    // code under test.
    const auto optional = [](std::optional<const char*> text) {
        return text ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
    };
    const auto r = record(QString::fromUtf8(c.source), QString::fromUtf8(c.full), optional(c.summary),
                          optional(c.translated));
    EXPECT_EQ(SessionsPanel::wordCountDescription(r), QString::fromUtf8(c.words));
    // The function takes the kind of session from its caller and does not work it out from the
    // record, so the test derives it from the source.
    const bool isTranslation = QString::fromUtf8(c.source).trimmed() == QStringLiteral("dictation_translation");
    EXPECT_EQ(SessionsPanel::sessionSecondaryMetadata(r, isTranslation), QString::fromUtf8(c.secondary));
}

// A meeting counts its full transcript. A translation counts its translated text: "one two" gives
// 2, although the original has 3 words. An empty translation falls back on the summary, here 4
// words. One of spaces alone gives 0 and does not fall back on the original's single word. Any run
// of white space separates words once, so "\r\n" adds no empty word. A manual source is left out
// of the secondary line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowCaptionTest,
    testing::Values(
        WordCountCase{"ManualEmpty", "manual", "", std::nullopt, std::nullopt, "0 words", "0 words"},
        WordCountCase{"OneWordZoom", "auto_zoom", "  hello\n", std::nullopt, std::nullopt, "1 word",
                      "Zoom \u2022 1 word"},
        WordCountCase{"NewlinesAndTabsSeparate", "auto_teams_call", "one\ntwo\tthree\r\nfour", std::nullopt,
                      std::nullopt, "4 words", "Teams \u2022 4 words"},
        WordCountCase{"OtherSourceCapitalised", "calendar_invite", "a b", std::nullopt, std::nullopt, "2 words",
                      "Calendar Invite \u2022 2 words"},
        WordCountCase{"TranslationCountsTheTranslation", "dictation_translation", "eins zwei drei", "x",
                      "one two", "2 words", "Translation Mode \u2022 2 words"},
        WordCountCase{"TranslationFallsBackOnTheSummary", "dictation_translation", "eins zwei drei", "a b c d",
                      "", "4 words", "Translation Mode \u2022 4 words"},
        WordCountCase{"TranslationOfSpacesCountsNothing", "dictation_translation", "eins", std::nullopt, "   ",
                      "0 words", "Translation Mode \u2022 0 words"},
        WordCountCase{"MeetingIgnoresItsSummary", "manual", "one", "two three", std::nullopt, "1 word",
                      "1 word"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionsPanelTextTest, DateLabelByDayAndYear)
{
    const QTimeZone zone("Europe/Berlin");
    // Both the current time and its zone are passed in, so the test does not depend on the
    // machine's clock.
    const QDateTime now(QDate(2027, 1, 1), QTime(10, 0), zone);
    auto r = record();
    // Starts are handed over in UTC. This one is less than twelve hours before now and in another
    // year, yet it is the calendar day before, so it reads as yesterday.
    r.startedAt = QDateTime(QDate(2026, 12, 31), QTime(22, 30), zone).toUTC();
    EXPECT_EQ(SessionsPanel::sessionDateLabel(r, now), QStringLiteral("Yesterday"));
    // Half past midnight in Berlin is 23:30 UTC on 31 December. It reads as today only if the day
    // is taken in Berlin time and not in UTC.
    r.startedAt = QDateTime(QDate(2027, 1, 1), QTime(0, 30), zone).toUTC();
    EXPECT_TRUE(SessionsPanel::sessionDateLabel(r, now).startsWith(QStringLiteral("Today, ")));
    // Two days back is neither today nor yesterday, so the label is a date, and it carries the
    // year because that differs from the current one.
    r.startedAt = QDateTime(QDate(2026, 12, 30), QTime(12, 0), zone).toUTC();
    const QString older = SessionsPanel::sessionDateLabel(r, now);
    EXPECT_TRUE(older.contains(QStringLiteral("2026"))) << older.toStdString();
    const QDateTime later(QDate(2027, 3, 9), QTime(10, 0), zone);
    // A date in the current year leaves the year out. Only parts of the text are checked, so the
    // exact date format is left open.
    r.startedAt = QDateTime(QDate(2027, 1, 2), QTime(12, 0), zone).toUTC();
    const QString thisYear = SessionsPanel::sessionDateLabel(r, later);
    EXPECT_FALSE(thisYear.contains(QStringLiteral("2027"))) << thisYear.toStdString();
    EXPECT_TRUE(thisYear.contains(QStringLiteral("2"))) << thisYear.toStdString();
}

TEST(SessionsPanelTextTest, SummaryTextPrefersTheTranslationThenTheSummaryThenTheKindsPlaceholder)
{
    // Wraps a record as a detail without segments or speakers; the summary text has to come from
    // the record alone.
    const auto detailOf = [](SessionRecordingSummaryRecord r) { return SessionRecordingDetail(r, {}, {}); };
    // The translation wins over the summary "sum" and keeps its outer spaces and newline: trimming
    // decides only whether there is text, not what is returned.
    EXPECT_EQ(SessionsPanel::summaryText(detailOf(record(QStringLiteral("dictation_translation"), QStringLiteral("x"),
                                                         QStringLiteral("sum"), QStringLiteral(" Hello \n")))),
              QStringLiteral(" Hello \n"))
        << "returned as stored";
    // A translation of spaces counts as missing, and with no summary either, the text is the
    // placeholder for translations.
    EXPECT_EQ(SessionsPanel::summaryText(
                  detailOf(record(QStringLiteral("dictation_translation"), QStringLiteral("x"), std::nullopt,
                                  QStringLiteral("   ")))),
              QStringLiteral("No translated transcript available for this session."));
    EXPECT_EQ(SessionsPanel::summaryText(detailOf(record(QStringLiteral("auto_zoom"), QStringLiteral("x"),
                                                         QStringLiteral("Agreed on the budget.")))),
              QStringLiteral("Agreed on the budget."));
    // A summary of white space counts as missing too, and a meeting has a placeholder of its own.
    EXPECT_EQ(SessionsPanel::summaryText(
                  detailOf(record(QStringLiteral("manual"), QStringLiteral("x"), QStringLiteral(" \n")))),
              QStringLiteral("No structured summary available for this session."));
}

TEST(SessionsPanelTranscriptTest, GroupsFollowFirstAppearanceAndFoldBlankAndUnknownSystemIds)
{
    // The first speaker's id is in capitals and its name has spaces around it. The group "unknown"
    // must still find it and show the trimmed name.
    const SessionRecordingDetail detail(record(), {},
                                        {speaker(QStringLiteral("UNKNOWN"), QStringLiteral(" Room mic ")),
                                         speaker(QStringLiteral("speaker_2"), QStringLiteral("Dana"))});
    const std::vector<TranscriptSegment> segments = {
        presentedSegment(0, QStringLiteral("A"), QStringLiteral("1")),
        presentedSegment(1, QStringLiteral("B"), QStringLiteral("2")),
        presentedSegment(2, QStringLiteral("A"), QStringLiteral("3")),
        presentedSegment(3, std::nullopt, QStringLiteral("4")),
        presentedSegment(4, QStringLiteral("  "), QStringLiteral("5")),
        presentedSegment(5, QStringLiteral(" speaker_2 "), QStringLiteral("6")),
        presentedSegment(6, QStringLiteral("speaker_2"), QStringLiteral("7")),
        presentedSegment(7, QStringLiteral("UNKNOWN_SYSTEM"), QStringLiteral("8")),
        presentedSegment(8, QStringLiteral("unknown_system"), QStringLiteral("9")),
        presentedSegment(9, QStringLiteral("Speaker_1"), QStringLiteral("10")),
        presentedSegment(10, QStringLiteral("speaker_1"), QStringLiteral("11")),
    };
    const auto groups = SessionsPanel::transcriptGroupsBySpeaker(detail, segments);
    // Reduces each group to its id, label and texts, so that one comparison checks the order of
    // the groups and of the segments in them.
    std::vector<std::tuple<QString, QString, QStringList>> shown;
    for (const auto& group : groups) {
        QStringList texts;
        for (const auto& s : group.segments)
            texts << s.text;
        shown.emplace_back(group.id, group.label, texts);
    }
    using T = std::tuple<QString, QString, QStringList>;
    // The third segment joins the group A that the first one opened, so a speaker has one group
    // even after others have spoken. A missing and a blank id both fold into "unknown", and both
    // spellings of UNKNOWN_SYSTEM share a group that does not take the name "Room mic". Ordinary
    // ids are trimmed but keep their case, so "Speaker_1" and "speaker_1" stay two groups with the
    // same label.
    EXPECT_EQ(shown, (std::vector<T>{
                         T{"A", "A", {"1", "3"}},
                         T{"B", "B", {"2"}},
                         T{"unknown", "Room mic", {"4", "5"}},
                         T{"speaker_2", "Dana", {"6", "7"}},
                         T{"unknown_system", "Unknown speaker", {"8", "9"}},
                         T{"Speaker_1", "Speaker 1", {"10"}},
                         T{"speaker_1", "Speaker 1", {"11"}},
                     }));
    // No segments give no groups, even though the detail has speakers stored.
    EXPECT_TRUE(SessionsPanel::transcriptGroupsBySpeaker(detail, {}).empty());
}

TEST(SessionsPanelTranscriptTest, CopyTextInBothViewsAndUnderAFilterThatLeavesNothing)
{
    // All four segments come from the microphone, so the filters below leave either everything or
    // nothing. The stored transcript has spaces at both ends, to show whether it is trimmed when
    // copied.
    const SessionRecordingDetail detail(
        record(QStringLiteral("manual"), QStringLiteral("  The whole stored transcript. ")),
        {presentedSegment(5.4, std::nullopt, QStringLiteral("Is this on?"),
                          TranscriptAudioSource::microphone),
         presentedSegment(65.4, QStringLiteral("you"), QStringLiteral("Hello all."),
                          TranscriptAudioSource::microphone),
         presentedSegment(3725, QStringLiteral("speaker_2"), QStringLiteral("Hi."),
                          TranscriptAudioSource::microphone),
         presentedSegment(3730, QStringLiteral("you"), QStringLiteral("Let's start."),
                          TranscriptAudioSource::microphone)},
        {speaker(QStringLiteral("unknown"), QStringLiteral("Room")), speaker(QStringLiteral("you")),
         speaker(QStringLiteral("speaker_2"), QStringLiteral("   "))});
    // Times are cut to whole seconds: 65.4 gives 01:05 and 3725 gives 1:02:05. The first segment
    // has no speaker id, so it gets the default label and not the name stored for "unknown". The
    // name of speaker_2 is blank, which counts as no name.
    EXPECT_EQ(SessionsPanel::transcriptCopyText(detail, Mode::chronological, MeetingTranscriptSourceFilter::all),
              QStringLiteral("[00:05] Unknown speaker: Is this on?\n[01:05] You: Hello all.\n"
                             "[1:02:05] Speaker 2: Hi.\n[1:02:10] You: Let's start."));
    // Grouping puts the segment without an id under "unknown", so here it does take the stored
    // name "Room". The two lines of "you" come together although another speaker stands between
    // them.
    EXPECT_EQ(SessionsPanel::transcriptCopyText(detail, Mode::groupedBySpeaker, MeetingTranscriptSourceFilter::all),
              QStringLiteral("### Room\n- Is this on?\n\n### You\n- Hello all.\n- Let's start.\n\n"
                             "### Speaker 2\n- Hi."));
    // The system filter leaves no segments, so the whole stored transcript is copied in its place,
    // untrimmed and without headings or times, whichever view is chosen.
    for (const Mode mode : SessionsPanel::allSessionTranscriptViewModes)
        EXPECT_EQ(SessionsPanel::transcriptCopyText(detail, mode, MeetingTranscriptSourceFilter::system),
                  QStringLiteral("  The whole stored transcript. "))
            << toRawValue(mode).toStdString();
    // The counterpart: a filter that keeps every segment must give the same text as no filter.
    EXPECT_EQ(
        SessionsPanel::transcriptCopyText(detail, Mode::chronological, MeetingTranscriptSourceFilter::microphone),
        SessionsPanel::transcriptCopyText(detail, Mode::chronological, MeetingTranscriptSourceFilter::all));
}

} // namespace
} // namespace rezuror
