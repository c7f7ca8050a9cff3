// The main window's Dictionary and Clipboard tabs in the real program on the test desktop,
// driven over the accessibility bus as a screen reader would: what the user does there lands in the
// program's settings document, its clipboard history and the desktop's clipboard.
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/RezurorUnderTest.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "refinement/UserDefaultsGlossaryTermsStore.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::RezurorUnderTest;

// Matches a control whose whole name is the text. Escaping keeps full stops and brackets literal,
// and the anchors shut out longer names: "1 term" matches neither "11 term" nor "1 terms".
QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

// A sidebar tab is named by its title, and by its count after a comma when it has one.
QRegularExpression tab(const QString& title)
{
    // "Dictionary" matches both "Dictionary" and "Dictionary, 1 term", but not "Dictionary terms",
    // since only a comma and a space may follow the title.
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(title) +
                              QStringLiteral("(, .*)?$"));
}

// What the program stored, read the way the program reads it.
platform::JsonFileUserDefaults storedSettings()
{
    // Each call builds a new reader on the file, so polling callers don't hold on to a state from
    // before the program's latest write.
    return platform::JsonFileUserDefaults(RezurorUnderTest::settingsDocumentPath());
}

// Starting the program is left to the case, through start(), so that a case can first write the
// settings the program will find. The helpers that find controls poll, because the window changes
// in another process.
class PanelsEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
    }
    // Also runs when SetUp ended early or the program never started, hence the check that it is
    // running. A clean quit is part of what each case expects.
    void TearDown() override
    {
        if (program.isRunning()) {
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             program.errorOutput().constData());
            EXPECT_TRUE(program.quit().has_value());
        }
    }

    // The window is found by process id, so it can be made only after the program has started. A
    // failed ASSERT leaves only this function, with window still null; callers must wrap the call
    // in ASSERT_NO_FATAL_FAILURE before using the other helpers.
    void start()
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(program.start().has_value());
        window = std::make_unique<AccessibleControls>(program.processIdentifier());
    }
    // Tries again until a press succeeds and stops there, so a control that appears late is still
    // pressed just once.
    bool press(const QRegularExpression& name)
    {
        return test::waitUntil([&] { return window->press(name).has_value(); }, 60s);
    }
    bool press(const QString& name) { return press(exactly(name)); }
    bool setText(const QString& name, const QString& text)
    {
        return test::waitUntil([&] { return window->setText(exactly(name), text).has_value(); },
                               30s);
    }
    bool shows(const QString& text)
    {
        return test::waitUntil([&] { return window->shows(exactly(text)); }, 30s);
    }
    bool goesAway(const QString& text)
    {
        return test::waitUntil([&] { return !window->shows(exactly(text)); }, 30s);
    }
    // What the window holds, one item to a line. Streamed after an assertion, it is evaluated only
    // when that assertion fails.
    std::string describe() { return window->describe().join(QLatin1Char('\n')).toStdString(); }
    // Declared before the program and the window, so it is destroyed after both.
    test::TemporaryHome home;
    RezurorUnderTest program;
    std::unique_ptr<AccessibleControls> window;
};

// An active learned entry with a fresh id. The result of make is dereferenced directly, so the
// values here must be ones it accepts.
LearnedGlossaryEntryV2 learned(const QString& value)
{
    return *LearnedGlossaryEntryV2::make(
        QUuid::createUuid(), value, QStringLiteral("org.example.Editor"), 0.95, 3,
        LearnedGlossaryEntryStatus::active, QDateTime::currentDateTimeUtc(),
        QDateTime::currentDateTimeUtc());
}

TEST_F(PanelsEndToEndTest, DictionaryTermAddedAndLearnedEntryPausedAndRemovedAreStored)
{
    ASSERT_TRUE(home.isValid());
    {
        // Written before start(), so that the program finds the learned entry at launch. The block
        // ends this settings object before the program begins writing to the same document.
        platform::JsonFileUserDefaults settings(RezurorUnderTest::settingsDocumentPath());
        GlossaryLearningDocumentV2 document;
        document.entries = {learned(QStringLiteral("Zanzibar"))};
        UserDefaultsGlossaryTermsStore(settings).saveGlossaryLearningDocument(document);
        settings.setBool(QStringLiteral("dictation.edit.feedback.enabled"), true);
    }
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(press(tab(QStringLiteral("Dictionary")))) << describe();
    ASSERT_TRUE(setText(QStringLiteral("Add a product name, person, acronym, or phrase"),
                        QStringLiteral("Kubernetes")))
        << describe();
    ASSERT_TRUE(press(QStringLiteral("Add dictionary term"))) << describe();
    // One term, although a learned entry is present too: the count covers only what was added by
    // hand.
    EXPECT_TRUE(shows(QStringLiteral("1 term"))) << describe();
    EXPECT_TRUE(test::waitUntil(
        [] {
            // The window may show the term before the document holds it, so the file is polled.
            // Equality with the one-item list also shows that "Zanzibar" is not stored among the
            // terms.
            auto settings = storedSettings();
            return UserDefaultsGlossaryTermsStore(settings).loadGlossaryTerms() ==
                   QStringList{QStringLiteral("Kubernetes")};
        },
        20s));

    // The status of the first learned entry, or no value when none is left. Only one entry was put
    // in, so the first is "Zanzibar", and a paused entry can be told from a removed one.
    const auto learnedStatus = [] {
        auto settings = storedSettings();
        const auto entries =
            UserDefaultsGlossaryTermsStore(settings).loadGlossaryLearningDocument().entries;
        return entries.empty() ? std::optional<LearnedGlossaryEntryStatus>()
                               : std::optional(entries[0].status);
    };
    ASSERT_TRUE(press(QStringLiteral("Pause learned term Zanzibar"))) << describe();
    EXPECT_TRUE(test::waitUntil(
        [&] { return learnedStatus() == LearnedGlossaryEntryStatus::disabled; }, 20s));
    // The entry is paused by now, so this also shows that a paused entry can still be removed.
    ASSERT_TRUE(press(QStringLiteral("Remove learned term Zanzibar"))) << describe();
    EXPECT_TRUE(test::waitUntil([&] { return !learnedStatus().has_value(); }, 20s));
    EXPECT_TRUE(shows(QStringLiteral(
        "No learned terms yet. New candidates require repeated evidence or your confirmation.")));
}

// Two dictations into the focused field, then the Clipboard tab: both are listed, one is
// copied back to the clipboard and pinned, and the Pinned filter shows it alone.
TEST(PanelsClipboardEndToEndTest, TwoDictationsAreListedCopiedBackPinnedAndFiltered)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    test::EndToEndSession::Options options;
    options.clipboardHistoryEnabled = true;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty());
    auto opened = test::EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    std::unique_ptr<test::EndToEndSession> session = std::move(*opened);
    for (const char* speech : {"the first note of the day", "a second note for later"}) {
        ASSERT_TRUE(session->clearTargetField().has_value());
        // Waits for nothing in the clipboard history itself; the entries are polled for after both
        // dictations.
        const auto said = session->dictate(QLatin1String(speech));
        ASSERT_TRUE(said.has_value()) << said.error().toStdString();
    }
    QList<ClipboardHistoryEntry> entries;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            entries = RezurorUnderTest::clipboardHistory();
            return entries.size() >= 2;
        },
        30s));
    // Newest first; the generated model's words mean nothing but are the entries' own.
    const QString newer = entries[0].text;
    const QString older = entries[1].text;
    // A row's buttons name the item they act on by its first words, in quotes.
    const auto namesItem = [](const QString& action, const QString& text) {
        // The text is cut to 30 characters before it is escaped, so no escape sequence is split.
        // There is no end anchor because the name goes on after those words. The start anchor and
        // the quote after the action keep "Pin" from matching "Unpin" or "Pinned".
        return QRegularExpression(QStringLiteral("^") + action + QStringLiteral(" \u201C") +
                                  QRegularExpression::escape(text.simplified().left(30)));
    };
    // With equal texts, the patterns for one row would match the other as well, and the checks
    // below would prove nothing.
    ASSERT_NE(newer, older);

    AccessibleControls window(session->program().processIdentifier());
    const auto press = [&](const QRegularExpression& name) {
        return test::waitUntil([&] { return window.press(name).has_value(); }, 60s);
    };
    const auto describe = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_TRUE(press(tab(QStringLiteral("Clipboard")))) << describe();
    ASSERT_TRUE(press(exactly(QStringLiteral("Reveal")))) << describe();
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.shows(exactly(newer)) && window.shows(exactly(older)); }, 30s))
        << describe();

    // The older item is copied, so a clipboard still holding the latest dictation would not pass.
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(namesItem(QStringLiteral("Copy"), older)).has_value(); }, 30s))
        << describe();
    EXPECT_TRUE(test::waitUntil([&] { return test::clipboardText() == older; }, 20s))
        << test::clipboardText().toStdString();

    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(namesItem(QStringLiteral("Pin"), older)).has_value(); }, 30s))
        << describe();
    // Looks the entry up by its text, not its place, so a change of order does not matter. An
    // entry not found counts as not pinned, and the wait goes on.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const ClipboardHistoryEntry& entry : RezurorUnderTest::clipboardHistory())
                if (entry.text == older)
                    return entry.isPinned;
            return false;
        },
        20s));
    ASSERT_TRUE(press(exactly(QStringLiteral("Pinned")))) << describe();
    // The newer item going away is what shows that the filter took effect, as the older one was
    // visible before. The two checks after this wait can therefore look just once.
    EXPECT_TRUE(test::waitUntil([&] { return !window.shows(exactly(newer)); }, 30s)) << describe();
    EXPECT_TRUE(window.shows(exactly(older))) << describe();
    EXPECT_TRUE(window.shows(exactly(QStringLiteral("1 pinned")))) << describe();
}

} // namespace
} // namespace rezuror
