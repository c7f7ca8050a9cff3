// What the recording windows say and draw, derived from their inputs: result text
// preparation and heights, the classic window's texts and colours, level bars, the tray
// block, the mini capsule, meeting rows and live-translation rows.
#include "ui/kit/ZanCalmDesign.h"
#include "ui/recording/ClassicRecordingResultLayout.h"
#include "ui/recording/ClassicRecordingWindowPresentation.h"
#include "ui/recording/LiveTranslationWindowRows.h"
#include "ui/recording/RecordingLevelBars.h"
#include "ui/recording/RecordingWindowColors.h"
#include "ui/recording/RecordingWindowTextRules.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <limits>

namespace rezuror {
namespace {

namespace Palette = ZanCalmDesign::Palette;
namespace Colors = RecordingWindowColors;
// Soft breaks are this invisible character, so a test that compares text must either expect it or
// remove it first.
const QChar zeroWidthSpace(0x200B);
// One character, not three full stops. The expected texts below use both forms, and they do not
// compare equal: "Listening" in the classic window ends with this one, "Translating..." in the
// translation rows with three stops.
const QChar ellipsis(0x2026);

// Pins the counting rule: a counter goes up by one per grapheme, a blank or newline sets it back
// to zero, and reaching the run length inserts a break and starts again. The break follows the
// grapheme that completes the run even at the end of the text, so 24 letters already gain one.
// With 50 letters the breaks come after the 24th and 48th, and the last two letters stand without
// one.
TEST(ClassicRecordingResultLayoutTest, SoftBreaksCountGraphemesAndRestartAfterBlanks)
{
    // Two UTF-16 units but one grapheme. Counted by units, three of them would reach a run length
    // of 3 in the middle of the second letter and part it from its accent.
    const QString combining = QStringLiteral("e\u0301"); // e with a combining acute
    // Three emoji held together by two joiners, eight UTF-16 units in all. Two such families must
    // count as 2, with the break after the second and none inside either.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        const char* name;
        QString text;
        int run;
        QString expected;
    };
    const Case cases[] = {
        {"run of 24 gets one break", QString(24, 'a'), 24, QString(24, 'a') + zeroWidthSpace},
        {"run of 23 and a space gets none", QString(23, 'a') + ' ' + QString(23, 'b'), 24,
         QString(23, 'a') + ' ' + QString(23, 'b')},
        {"run of 50 gets two", QString(50, 'a'), 24,
         QString(24, 'a') + zeroWidthSpace + QString(24, 'a') + zeroWidthSpace + "aa"},
        {"a newline ends a run", QString(20, 'a') + '\n' + QString(20, 'a'), 24,
         QString(20, 'a') + '\n' + QString(20, 'a')},
        {"run length 1 breaks after every printable character", "ab c", 1,
         QStringLiteral("a\u200Bb\u200B c\u200B")},
        {"run length 0 returns the text", QString(30, 'a'), 0, QString(30, 'a')},
        {"negative run length returns the text", QString(30, 'a'), -3, QString(30, 'a')},
        {"a letter with a combining mark counts once", combining.repeated(3), 3,
         combining.repeated(3) + zeroWidthSpace},
        {"an emoji sequence counts once", family.repeated(2), 2,
         family.repeated(2) + zeroWidthSpace},
    };
    // Both sides go through std::string because the test library prints that type as readable text
    // when a case fails.
    for (const Case& c : cases)
        EXPECT_EQ(ClassicRecordingResultLayout::insertingSoftBreaks(c.text, c.run).toStdString(),
                  c.expected.toStdString())
            << c.name;
}

TEST(ClassicRecordingResultLayoutTest, DisplayTextTrimsCutsAndBreaks)
{
    // Text of nothing but blanks comes back as it was. Trimming applies when something other than
    // blanks is left.
    EXPECT_EQ(ClassicRecordingResultLayout::displayText(QStringLiteral("   ")),
              QStringLiteral("   "));
    // A null QString equals an empty one, so this check holds whichever of the two comes back.
    EXPECT_EQ(ClassicRecordingResultLayout::displayText(QString()), QString());
    EXPECT_EQ(ClassicRecordingResultLayout::displayText(QStringLiteral("  Hello there.\n")),
              QStringLiteral("Hello there."));

    // The cut keeps 1,200 letters, and 1200 / 24 gives the 50 breaks. Left uncut, 1,300 letters
    // would have 54.
    const QString long1300 = QString(1300, 'x');
    const QString shown = ClassicRecordingResultLayout::displayText(long1300);
    EXPECT_EQ(shown.count(zeroWidthSpace), 50);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")));
    // remove() changes the string in place, so it works on a copy and the check of the ending
    // below still sees the breaks. The comparison then shows that the limit counts letters alone:
    // breaks do not use up any of the 1,200.
    QString withoutBreaks = shown;
    withoutBreaks.remove(zeroWidthSpace);
    EXPECT_EQ(withoutBreaks, QString(1200, 'x') + QStringLiteral("..."));
    // The last break comes right after the 1,200th letter, before the full stops.
    EXPECT_TRUE(shown.endsWith(QStringLiteral("x\u200B...")));

    // Hangul text comes back with its spacing tidied.
    EXPECT_EQ(ClassicRecordingResultLayout::displayText(QStringLiteral("안녕하세요 .  반갑습니다")),
              QStringLiteral("안녕하세요. 반갑습니다"));
}

// Ties the panel's fixed sizes to the measured line height: 286 is the least panel height and 392
// the greatest. At the least height the text area is one line plus 76, and the rest is the
// non-text height. With a line of 14, that is 286 - 90 = 196, which leaves 392 - 196 = 196 for
// text at most.
TEST(ClassicRecordingResultLayoutTest, HeightConstantsComeFromTheMonospacedFont)
{
    // QFontInfo reports the font that was really resolved, not the one asked for, so a silent
    // fallback shows up here. The heights further down depend on this font's metrics.
    const QFontInfo info(ClassicRecordingResultLayout::resultFont());
    EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans Mono")) << "the bundled font is missing";
    EXPECT_TRUE(info.fixedPitch());
    const double line = ClassicRecordingResultLayout::lineHeight();
    EXPECT_GE(line, 12);
    EXPECT_LE(line, 18);
    EXPECT_EQ(ClassicRecordingResultLayout::nonTextHeight(), 286 - (line + 76));
    EXPECT_EQ(ClassicRecordingResultLayout::maximumTextHeight(),
              392 - ClassicRecordingResultLayout::nonTextHeight());

    struct Case {
        const char* name;
        QString text;
        double height;
    };
    // displayText cuts the 3,600 letters to 1,200 plus the stops before the height is taken, and
    // that shorter text already reaches the cap. An empty text is as high as a one-line text, so
    // the panel does not shrink below 286.
    const Case cases[] = {
        {"one line keeps the minimum", QStringLiteral("Short."), 286},
        {"the empty text keeps the minimum", QString(), 286},
        {"forty lines stop at the maximum",
         ClassicRecordingResultLayout::displayText(QString(40 * 90, 'w')), 392},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassicRecordingResultLayout::panelHeight(c.text), c.height) << c.name;
    // Between the two, each added line adds its height until the cap.
    const double sixLines = ClassicRecordingResultLayout::panelHeight(QString(6 * 84, 'w'));
    // This text skips displayText and so has no soft breaks. It can rise above the minimum only if
    // a long unbroken word is wrapped as well. Strict bounds are used, as the exact height depends
    // on the measured font.
    EXPECT_GT(sixLines, 286);
    EXPECT_LT(sixLines, 392);
}

// Checks the texts and colours of the classic window for one phase and text at a time. The
// transcribing phase covers both the wait and the finished result, so there the text decides
// between them.
TEST(ClassicRecordingWindowPresentationTest, PhaseColumnsGiveTheirTextsAndColours)
{
    using Phase = RecordingWindowPhase;
    struct Case {
        const char* name;
        Phase phase;
        // No value means that no text has arrived. An empty string is a text that has arrived and
        // holds nothing, and the two differ in colour and accessible name.
        std::optional<QString> text;
        const char* title;
        const char* subtitle;
        const char* eyebrow;
        const char* status;
        QString shown;
        QColor dot;
        QColor textColour;
        const char* chip;
        ZanIconName chipIcon;
        const char* button;
        QString label;
    };
    const QString processing = QStringLiteral("Processing speech") + ellipsis;
    // The getters put three different questions to the text. Title, subtitle, eyebrow, status, dot
    // and chip ask whether it is non-empty, the shown text asks whether anything but blanks is in
    // it, and the text colour and accessible name ask whether it is present. So three blanks give
    // "Captured" above the processing placeholder, while an empty string keeps "Processing" but
    // already has the primary colour and the "transcription complete" name. Merging these tests
    // would change those two rows.
    const Case cases[] = {
        {"ready", Phase::ready, std::nullopt, "Ready", "Use your shortcut to talk", "LIVE DRAFT",
         "waiting", "Press your shortcut to start talking.", Palette::textTertiary(),
         Palette::textTertiary(), "Capturing speech", ZanIconName::keyboard, "Close",
         "Recording window, ready"},
        {"recording with a live draft", Phase::recording, QStringLiteral("so far"), "Listening",
         "Dictation", "LIVE DRAFT", "auto-pasting on release", "so far",
         Colors::rgb(1.0, 0.27, 0.25), Palette::textPrimary(), "Capturing speech",
         ZanIconName::keyboard, "Stop", "Recording window, recording in progress, elapsed 01:15"},
        {"recording without text", Phase::recording, std::nullopt, "Listening", "Dictation",
         "LIVE DRAFT", "auto-pasting on release", QStringLiteral("Listening") + ellipsis,
         Colors::rgb(1.0, 0.27, 0.25), Palette::textTertiary(), "Capturing speech",
         ZanIconName::keyboard, "Stop", "Recording window, recording in progress, elapsed 01:15"},
        {"transcribing without text", Phase::transcribing, std::nullopt, "Processing",
         "Transcribing speech", "LIVE DRAFT", "finalizing", processing, Colors::blue(),
         Palette::textTertiary(), "Capturing speech", ZanIconName::keyboard, "Close",
         "Recording window, transcribing"},
        {"transcribing with blanks", Phase::transcribing, QStringLiteral("   "), "Captured",
         "Review before auto-hide", "CAPTURED", "ready", processing, Palette::accentGreen(),
         Palette::textPrimary(), "Captured", ZanIconName::checkCircleFill, "Close",
         "Recording window, transcription complete:    "},
        {"transcribing with an empty text", Phase::transcribing, QString(), "Processing",
         "Transcribing speech", "LIVE DRAFT", "finalizing", processing, Colors::blue(),
         Palette::textPrimary(), "Capturing speech", ZanIconName::keyboard, "Close",
         "Recording window, transcription complete: "},
        {"transcribing a result", Phase::transcribing, QStringLiteral("Done now."), "Captured",
         "Review before auto-hide", "CAPTURED", "ready", "Done now.", Palette::accentGreen(),
         Palette::textPrimary(), "Captured", ZanIconName::checkCircleFill, "Close",
         "Recording window, transcription complete: Done now."},
    };
    for (const Case& c : cases) {
        // The same feedback goes into each phase, but the elapsed time appears in the name while
        // recording and not in the others. 75.9 seconds reads 01:15, since the fraction is dropped
        // and not rounded up.
        const ClassicRecordingWindowPresentation p{c.phase, {true, 75.9, 0.3}, c.text};
        EXPECT_EQ(p.headerTitle(), QLatin1String(c.title)) << c.name;
        EXPECT_EQ(p.headerSubtitle(), QLatin1String(c.subtitle)) << c.name;
        EXPECT_EQ(p.draftEyebrow(), QLatin1String(c.eyebrow)) << c.name;
        EXPECT_EQ(p.draftStatus(), QLatin1String(c.status)) << c.name;
        EXPECT_EQ(p.displayText(), c.shown) << c.name;
        EXPECT_EQ(p.statusColor(), c.dot) << c.name;
        EXPECT_EQ(p.displayTextColor(), c.textColour) << c.name;
        EXPECT_EQ(p.thirdChipTitle(), QLatin1String(c.chip)) << c.name;
        EXPECT_EQ(p.thirdChipIcon(), c.chipIcon) << c.name;
        EXPECT_EQ(p.footerButtonTitle(), QLatin1String(c.button)) << c.name;
        EXPECT_EQ(p.accessibilityLabel(), c.label) << c.name;
    }
}

// The window's name says where a final text went; a way without a final text, or an empty
// one, adds nothing.
TEST(ClassicRecordingWindowPresentationTest, TheResultsNameSaysTheWayItsTextTook)
{
    const QString way = QStringLiteral("Pasted into the window that had the focus with the paste keys.");
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::optional<QString> way;
        QString label;
    };
    // The dash belongs to the way and not to the result: with an empty way the name ends right
    // after the text, without a trailing dash. A way that is set before any text leaves the plain
    // "transcribing" name as it is.
    const Case cases[] = {
        {"a result with its way", QStringLiteral("Done now."), way,
         QStringLiteral("Recording window, transcription complete: Done now. \u2014 ") + way},
        {"a result with an empty way", QStringLiteral("Done now."), QString(),
         QStringLiteral("Recording window, transcription complete: Done now.")},
        {"a way before the text", std::nullopt, way, QStringLiteral("Recording window, transcribing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClassicRecordingWindowPresentation p{RecordingWindowPhase::transcribing, {true, 75.9, 0.3}, c.text,
                                                   c.way};
        EXPECT_EQ(p.accessibilityLabel().toStdString(), c.label.toStdString());
    }
}

// The level text maps a level onto -60 + 42 * level decibels, so 0.5 gives -39 and 1 gives -18.
// The bars get a level by another rule, which depends on the phase.
TEST(ClassicRecordingWindowPresentationTest, LevelTextAndBarsLevel)
{
    // The mathematical minus sign, which does not compare equal to the hyphen on the keyboard.
    const QString minus(QChar(0x2212));
    struct Case {
        double level;
        QString text;
    };
    // The edges of that formula: 0.5 / 42 lands on -59.5 and shows 59, so the half goes towards
    // zero. A level below 0 is not clamped, and -0.5 gives -81. A level of 1.5 would give +3 and
    // is held at 0. NaN and infinity read like level 0.
    const Case cases[] = {{0, minus + "60 dB"},
                          {0.5, minus + "39 dB"},
                          {1, minus + "18 dB"},
                          {0.5 / 42, minus + "59 dB"},
                          {-0.5, minus + "81 dB"},
                          {1.5, minus + "0 dB"},
                          {std::numeric_limits<double>::quiet_NaN(), minus + "60 dB"},
                          {std::numeric_limits<double>::infinity(), minus + "60 dB"}};
    for (const Case& c : cases)
        EXPECT_EQ(ClassicRecordingWindowPresentation::audioLevelText(c.level), c.text) << c.level;

    using Phase = RecordingWindowPhase;
    auto bars = [](Phase phase, double level) {
        return ClassicRecordingWindowPresentation{phase, {true, 1, level}, std::nullopt}
            .barsLevel();
    };
    // While recording, the level has a floor of 0.12, so the bars stay visible in silence, and NaN
    // ends on that floor too. In the other two phases the level is ignored and a fixed 0.18 is
    // used.
    EXPECT_EQ(bars(Phase::recording, 0.05), 0.12);
    EXPECT_EQ(bars(Phase::recording, 0.7), 0.7);
    EXPECT_EQ(bars(Phase::recording, std::numeric_limits<double>::quiet_NaN()), 0.12);
    EXPECT_EQ(bars(Phase::ready, 0.9), 0.18);
    EXPECT_EQ(bars(Phase::transcribing, 0.9), 0.18);
}

TEST(RecordingLevelBarsTest, ActiveBarsAndHeights)
{
    struct Case {
        double level;
        int bars;
        int active;
    };
    // The count is level times bars, rounded up, with at least one bar lit: 0.1 * 12 = 1.2 gives
    // 2, and 0.42 * 18 = 7.56 gives 8. With zero bars the minimum of one must give way, or more
    // bars would be lit than exist.
    const Case cases[] = {{0, 12, 1},  {0.01, 12, 1}, {0.1, 12, 2}, {0.5, 12, 6},
                          {1, 12, 12}, {0.42, 18, 8}, {0.5, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RecordingLevelBars::activeCount(c.level, c.bars), c.active)
            << c.level << " of " << c.bars;

    // The tables follow a base that repeats over four bars plus a reach that repeats over three,
    // scaled by the level. For the menu these are 9 + 3 * (bar % 4) and 16 + 4 * (bar % 3), so bar
    // 5 goes from 12 to 36. For the overlay they are 8 + 2 * (bar % 4) and 10 + 2 * (bar % 3).
    // Twelve bars cover the whole pattern once, as 12 is the first multiple of both 4 and 3.
    const double menuAtZero[] = {9, 12, 15, 18, 9, 12, 15, 18, 9, 12, 15, 18};
    const double menuAtOne[] = {25, 32, 39, 34, 29, 36, 31, 38, 33, 28, 35, 42};
    const double overlayAtZero[] = {8, 10, 12, 14, 8, 10, 12, 14, 8, 10, 12, 14};
    const double overlayAtOne[] = {18, 22, 26, 24, 20, 24, 22, 26, 22, 20, 24, 28};
    const double overlayAtFloor[] = {9, 11.2, 13.4, 15, 9.2, 11.4, 13, 15.2, 9.4, 11, 13.2, 15.4};
    for (int bar = 0; bar < 12; ++bar) {
        EXPECT_DOUBLE_EQ(RecordingLevelBars::menuBarHeight(bar, 0), menuAtZero[bar]) << bar;
        EXPECT_DOUBLE_EQ(RecordingLevelBars::menuBarHeight(bar, 1), menuAtOne[bar]) << bar;
        EXPECT_DOUBLE_EQ(RecordingLevelBars::overlayBarHeight(bar, 0), overlayAtZero[bar]) << bar;
        EXPECT_DOUBLE_EQ(RecordingLevelBars::overlayBarHeight(bar, 1), overlayAtOne[bar]) << bar;
        // A level of 0.1 has no exact binary form, so this check allows a tiny difference. Bar 1
        // gives 10 + 0.1 * 12 = 11.2.
        EXPECT_NEAR(RecordingLevelBars::overlayBarHeight(bar, 0.1), overlayAtFloor[bar], 1e-9)
            << bar;
    }
}

TEST(LiveRecordingFeedbackPresentationTest, ClockAndAccessibleValue)
{
    struct Clock {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded, so 3599.9 stays at 59:59 and does not jump to the hour early.
    // The hour appears from 3600 on, without a leading zero, while minutes and seconds keep two
    // digits.
    const Clock clocks[] = {{75.9, "Recording 01:15"},
                            {3600, "Recording 1:00:00"},
                            {3599.9, "Recording 59:59"},
                            {3725, "Recording 1:02:05"}};
    for (const Clock& c : clocks)
        EXPECT_EQ(LiveRecordingFeedbackPresentation::clockText({true, c.seconds, 0}),
                  QLatin1String(c.text));
    struct Value {
        double level;
        const char* text;
    };
    // Unlike the clock, the percentage is rounded: 0.005 is half a percent and gives 1%, and 0.004
    // gives 0%.
    const Value values[] = {{0.42, "42%"}, {0.005, "1%"}, {0.004, "0%"}, {1, "100%"}};
    for (const Value& v : values)
        EXPECT_EQ(LiveRecordingFeedbackPresentation::accessibilityValue(v.level),
                  QLatin1String(v.text));
}

// The look comes from phase and content together, the peek text from the content alone. That is
// why the ready row still has a peek text.
TEST(MiniRecordingWindowPresentationTest, LooksPeekTextAndWordCounts)
{
    using Look = MiniRecordingWindowPresentation::Look;
    using Phase = RecordingWindowPhase;
    const auto text = [](const char* t) {
        return RecordingWindowContent::dictation(QString::fromUtf8(t));
    };
    struct Case {
        const char* name;
        Phase phase;
        RecordingWindowContent content;
        Look look;
        std::optional<QString> peek;
    };
    // Peek text is trimmed at its ends, but blanks between words stay, as the two in "two  three"
    // show. Blank dictations, translations and meetings have none, even when the translation
    // carries a text such as "x". In the transcribing rows, having a peek text is what goes with
    // the pasted look. While recording, the look is the same with or without one.
    const Case cases[] = {
        {"ready", Phase::ready, text("hi"), Look::ready, QStringLiteral("hi")},
        {"recording trims the live text", Phase::recording, text("  hello there \n"),
         Look::recording, QStringLiteral("hello there")},
        {"recording blanks", Phase::recording, text("   "), Look::recording, std::nullopt},
        {"recording a translation", Phase::recording,
         RecordingWindowContent::translation({}, QStringLiteral("x"), std::nullopt),
         Look::recording, std::nullopt},
        {"transcribing with text is pasted", Phase::transcribing, text("one two  three"),
         Look::pasted, QStringLiteral("one two  three")},
        {"transcribing blanks", Phase::transcribing, text("  "), Look::transcribing, std::nullopt},
        {"transcribing a meeting", Phase::transcribing, RecordingWindowContent::meeting({}),
         Look::transcribing, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MiniRecordingWindowPresentation::look(c.phase, c.content), c.look) << c.name;
        EXPECT_EQ(MiniRecordingWindowPresentation::livePeekText(c.content), c.peek) << c.name;
    }
    // Words are separated by runs of white space. Splitting at single spaces would find an empty
    // fourth word between "two" and "three".
    EXPECT_EQ(MiniRecordingWindowPresentation::wordCount(QStringLiteral("one two  three")), 3);
    EXPECT_EQ(MiniRecordingWindowPresentation::wordCount(QStringLiteral("a\tb\n\nc d")), 4);
    // The singular is for exactly 1, and zero takes the plural.
    EXPECT_EQ(MiniRecordingWindowPresentation::wordCountText(1), QStringLiteral("1 word"));
    EXPECT_EQ(MiniRecordingWindowPresentation::wordCountText(0), QStringLiteral("0 words"));
    EXPECT_EQ(MiniRecordingWindowPresentation::wordCountText(3), QStringLiteral("3 words"));
}

// Builds a segment with a fresh random id, so two calls with equal arguments do not give the same
// segment. A test that compares whole segments has to copy them, as the one with eight segments
// does.
TranscriptSegment segment(TranscriptAudioSource source, std::optional<QString> speaker,
                          int index = 0)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.index = index;
    s.source = source;
    s.speakerID = std::move(speaker);
    s.text = QStringLiteral("text %1").arg(index);
    return s;
}

// Checks the order in which a label is chosen. The microphone is "You" whatever its speaker id
// says. For system audio, a missing, blank or UNKNOWN_SYSTEM id is "Unknown speaker", a numbered
// id becomes "Spk" and its number, and what is left shows the id itself, shortened if need be.
TEST(MeetingRecordingWindowPresentationTest, SpeakerLabelsFromTheEdgeList)
{
    using Source = TranscriptAudioSource;
    struct Case {
        Source source;
        std::optional<QString> speaker;
        QString label;
    };
    // The id is trimmed and its prefix matched without regard to case, then the rest must read as
    // a number above zero: "03" and "+3" both give 3, while 0, -4, "x" and nothing fall back to
    // the id. Twenty nines do not fit an integer, so they fall back as well. A fallback longer
    // than 12 characters keeps its first 12 and gains an ellipsis: "speaker_9999" is 8 + 4.
    // Exactly 12 characters stay whole.
    const Case cases[] = {
        {Source::microphone, QStringLiteral("speaker_2"), "You"},
        {Source::system, QStringLiteral("speaker_2"), "Spk 2"},
        {Source::system, QStringLiteral(" Speaker_12 "), "Spk 12"},
        {Source::system, QStringLiteral("Speaker_03"), "Spk 3"},
        {Source::system, QStringLiteral("SPEAKER_+3"), "Spk 3"},
        {Source::system, QStringLiteral("speaker_0"), "speaker_0"},
        {Source::system, QStringLiteral("speaker_-4"), "speaker_-4"},
        {Source::system, QStringLiteral("speaker_"), "speaker_"},
        {Source::system, QStringLiteral("speaker_x"), "speaker_x"},
        {Source::system, QStringLiteral("speaker_99999999999999999999"),
         QStringLiteral("speaker_9999") + ellipsis},
        {Source::system, QStringLiteral("UNKNOWN_SYSTEM"), "Unknown speaker"},
        {Source::system, QStringLiteral("unknown_mic"), "unknown_mic"},
        {Source::system, std::nullopt, "Unknown speaker"},
        {Source::system, QStringLiteral("  \n"), "Unknown speaker"},
        {Source::system, QStringLiteral("participant_number_seven"),
         QStringLiteral("participant_") + ellipsis},
        {Source::system, QStringLiteral("twelve_chars"), "twelve_chars"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingRecordingWindowPresentation::speakerLabel(segment(c.source, c.speaker)),
                  c.label)
            << c.speaker.value_or("(none)").toStdString();
    EXPECT_EQ(MeetingRecordingWindowPresentation::sourceBadge(Source::system),
              QStringLiteral("SYSTEM"));
    EXPECT_EQ(MeetingRecordingWindowPresentation::sourceBadge(Source::microphone),
              QStringLiteral("MIC"));
    // The ready phase has no wording of its own here and reads as transcribing.
    EXPECT_EQ(MeetingRecordingWindowPresentation::accessibilityLabel(RecordingWindowPhase::ready),
              QStringLiteral("Meeting recording window, transcribing"));
    EXPECT_EQ(
        MeetingRecordingWindowPresentation::accessibilityLabel(RecordingWindowPhase::recording),
        QStringLiteral("Meeting recording window, recording"));
}

TEST(MeetingRecordingWindowPresentationTest, OnlyTheLastEightSegmentsShow)
{
    std::vector<TranscriptSegment> nine;
    for (int index = 1; index <= 9; ++index)
        nine.push_back(segment(TranscriptAudioSource::system, std::nullopt, index));
    const auto shown = MeetingRecordingWindowPresentation::visibleSegments(nine);
    // This one stops the test on failure, because front() and back() on an empty list would be
    // undefined behaviour.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown.front().index, 2);
    EXPECT_EQ(shown.back().index, 9);
    // Exactly eight segments are the boundary case: nothing is dropped and the order stays. The
    // range leaves out its end, so it copies indexes 1 to 8.
    const std::vector<TranscriptSegment> eight(nine.begin(), nine.begin() + 8);
    EXPECT_EQ(MeetingRecordingWindowPresentation::visibleSegments(eight), eight);
}

LiveTranslationWindowSegment translationSegment(const char* id, const char* heard,
                                                std::optional<QString> translated,
                                                LiveTranslationWindowSegmentStatus status)
{
    return {QString::fromUtf8(id), QString::fromUtf8(heard), std::move(translated), status};
}

// Checks how a segment's status decides what its row says, which line counts as unfinished, and
// the two colours.
TEST(LiveTranslationWindowRowsTest, SegmentRowsByStatus)
{
    using Status = LiveTranslationWindowSegmentStatus;
    struct Case {
        const char* name;
        LiveTranslationWindowSegment segment;
        QString translation;
        // No value means the row has no status text. The status colour is set all the same.
        std::optional<QString> status;
        bool partial;
        QColor translationColour;
        QColor statusColour;
    };
    // A blank translation is replaced by "Translating..." while work goes on, but stays empty once
    // translated. When there is text to show, it is trimmed and "Updating..." moves into the
    // status. A failed segment puts the heard text in place of the translation and turns the
    // status red. An interim segment drops even a translation it has, here "x", and marks the
    // original as partial.
    const Case cases[] = {
        {"translating with blanks",
         translationSegment("a", "hola", QStringLiteral("  "), Status::translating),
         "Translating...", std::nullopt, false, Colors::ink(), Colors::faint()},
        {"translating with text",
         translationSegment("a", "hola", QStringLiteral("Hola "), Status::translating), "Hola",
         QStringLiteral("Updating..."), false, Colors::ink(), Colors::faint()},
        {"translated without text",
         translationSegment("a", "hola", std::nullopt, Status::translated), "", std::nullopt, false,
         Colors::ink(), Colors::faint()},
        {"translated with blanks stays empty",
         translationSegment("a", "hola", QStringLiteral(" "), Status::translated), "", std::nullopt,
         false, Colors::ink(), Colors::faint()},
        {"retranslating", translationSegment("a", "hola", std::nullopt, Status::retranslating),
         "Translating...", QStringLiteral("Retranslating..."), false, Colors::ink(),
         Colors::faint()},
        {"failed shows the heard text",
         translationSegment("a", "hola", std::nullopt, Status::failed), "hola",
         QStringLiteral("Translation failed"), false, Colors::ink(), Colors::failureRed()},
        {"interim", translationSegment("a", "hol", QStringLiteral("x"), Status::interim), "",
         QStringLiteral("Listening..."), true, Colors::faint(), Colors::faint()},
    };
    for (const Case& c : cases) {
        // Segments take precedence: the two in-progress texts are passed as well, and the single
        // row below shows that they add nothing.
        const auto rows = LiveTranslationWindowRows::translationRows(
            {c.segment}, QStringLiteral("ignored"), QStringLiteral("ignored"),
            RecordingWindowPhase::recording);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].id, QStringLiteral("a")) << c.name;
        EXPECT_EQ(rows[0].original, c.segment.originalText) << c.name;
        EXPECT_EQ(rows[0].translation, c.translation) << c.name;
        EXPECT_EQ(rows[0].statusText, c.status) << c.name;
        EXPECT_EQ(rows[0].isOriginalPartial, c.partial) << c.name;
        EXPECT_EQ(rows[0].translationColor, c.translationColour) << c.name;
        EXPECT_EQ(rows[0].statusColor, c.statusColour) << c.name;
        EXPECT_EQ(rows[0].timestamp, QStringLiteral("0:03")) << c.name;
    }
}

// Without segments, rows are built from the two in-progress texts, split into lines and paired by
// position. Three lines against one give three rows, and the missing translations are empty.
TEST(LiveTranslationWindowRowsTest, InProgressTextsPairByPosition)
{
    using Phase = RecordingWindowPhase;
    for (Phase phase : {Phase::ready, Phase::recording, Phase::transcribing}) {
        const auto rows = LiveTranslationWindowRows::translationRows(
            {}, QStringLiteral("one\ntwo\nthree"), QStringLiteral("uno"), phase);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].id, QStringLiteral("legacy-0"));
        EXPECT_EQ(rows[2].id, QStringLiteral("legacy-2"));
        EXPECT_EQ(rows[0].translation, QStringLiteral("uno"));
        EXPECT_EQ(rows[1].translation, QString());
        EXPECT_EQ(rows[2].original, QStringLiteral("three"));
        EXPECT_FALSE(rows[0].isOriginalPartial);
        EXPECT_FALSE(rows[1].isOriginalPartial);
        // Of the lines heard so far, the last may still change, and only while recording. In the
        // other phases that line counts as finished too.
        EXPECT_EQ(rows[2].isOriginalPartial, phase == Phase::recording);
        EXPECT_EQ(rows[1].timestamp, QStringLiteral("0:11"));
        EXPECT_FALSE(rows[2].statusText);
    }
    // An absent, an empty and a blank text must each give no rows at all, not one empty row.
    for (const std::optional<QString>& blank :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(" \n ")})
        EXPECT_TRUE(
            LiveTranslationWindowRows::translationRows({}, blank, blank, Phase::recording).empty());
}

TEST(LiveTranslationWindowRowsTest, SplitDisplayLines)
{
    struct Case {
        const char* name;
        std::optional<QString> text;
        QStringList lines;
    };
    // Several lines are kept whole with their punctuation, and blank ones are dropped. A single
    // line is instead split at sentence marks, which are removed, and the split knows no decimals:
    // "3.5" is parted at its point. If nothing would be left, as with "...", the text stays.
    // Hangul text has its line breaks turned into spaces first, so it is split by sentences even
    // when it came in two lines.
    const Case cases[] = {
        {"absent", std::nullopt, {}},
        {"crlf lines", QStringLiteral("first\r\nsecond"), {"first", "second"}},
        {"blank lines dropped", QStringLiteral(" one \n\n two "), {"one", "two"}},
        {"lone carriage returns", QStringLiteral("a\rb"), {"a", "b"}},
        {"one sentence loses its stop", QStringLiteral("Hello world."), {"Hello world"}},
        {"sentences", QStringLiteral("Is it? Yes! Fine."), {"Is it", "Yes", "Fine"}},
        {"decimals split", QStringLiteral("It is 3.5 now"), {"It is 3", "5 now"}},
        {"lines keep their punctuation",
         QStringLiteral("Hi. There\nNext!"),
         {"Hi. There", "Next!"}},
        {"only stops", QStringLiteral("..."), {"..."}},
        {"single line", QStringLiteral("single line"), {"single line"}},
        {"wide punctuation", QStringLiteral("你好。再见！好？"), {"你好", "再见", "好"}},
        {"hangul loses its line breaks", QStringLiteral("안녕\n하세요. 네"), {"안녕 하세요", "네"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LiveTranslationWindowRows::splitDisplayLines(c.text), c.lines) << c.name;
}

// Time labels are worked out from the row's position and not measured: 3 + 8 * position seconds.
// Position 8 gives 67 seconds, or 1:07. Minutes run on past the hour, so 450 gives 3603 seconds
// and reads 60:03, unlike the recording clock.
TEST(LiveTranslationWindowRowsTest, TimeLabelsAndCopyAllText)
{
    struct Case {
        qsizetype position;
        const char* label;
    };
    const Case cases[] = {{0, "0:03"}, {1, "0:11"}, {2, "0:19"},
                          {7, "0:59"}, {8, "1:07"}, {450, "60:03"}};
    for (const Case& c : cases)
        EXPECT_EQ(LiveTranslationWindowRows::timeLabel(c.position), QLatin1String(c.label));

    // Each row gives its original, a newline and its translation, and a blank line parts the rows.
    // The second row has no translation but keeps its newline, which is why the expected text ends
    // in one.
    std::vector<LiveTranslationWindowRow> rows(2);
    rows[0].original = QStringLiteral("a");
    rows[0].translation = QStringLiteral("b");
    rows[1].original = QStringLiteral("c");
    EXPECT_EQ(LiveTranslationWindowRows::copyAllText(rows), QStringLiteral("a\nb\n\nc\n"));
    EXPECT_EQ(LiveTranslationWindowRows::copyAllText({}), QString());
}

} // namespace
} // namespace rezuror
