/*
 * Covers the app context snapshot from its JSON record up to a capture on a worker thread.
 * Bounding trims text and identifier to byte limits, and the mapper sorts a focused element by
 * role, subrole and protection. The provider hands a reader to the shared worker, waits until a
 * deadline taken from its clock, and turns the read into a snapshot with either a selection or a
 * denial reason. The worker runs one read at a time, so a stuck read affects later captures until
 * it ends. Fake readers and clocks let the tests decide when a read finishes and whether its
 * deadline has passed.
 */
#include "delivery/AppContextAtSpiFocusedElementMapper.h"
#include "delivery/AppContextAtSpiReading.h"
#include "delivery/AppContextClock.h"
#include "delivery/SelectedTextContextProviding.h"
#include "delivery/SystemAppContextAtSpiReadWorker.h"
#include "delivery/SystemAppContextProvider.h"
#include "delivery/SystemForegroundAppContextProvider.h"

#include "platform/workspace/InMemoryWorkspace.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace rezuror;

namespace {

// Goes through the same bounding as a real capture, with a fixed identifier and no denial reason,
// so the tests vary just the text and the limits.
AppContextSnapshotV1 boundedText(const QString& text, const AppContextSnapshotLimits& limits = {})
{
    return AppContextSnapshotV1::bounded(QStringLiteral("org.gnome.Terminal"), text, std::nullopt,
                                         limits);
}

} // namespace

// The comparison is byte for byte: slashes are written as \/, non-ASCII letters stay as plain
// UTF-8, and optional fields without a value are left out instead of written as null. The
// truncation flag is written even when false, since decoding requires it.
TEST(AppContextSnapshotV1, EncodesCompactlyInFieldOrderWithEscapedSlashes)
{
    AppContextSnapshotV1 snapshot;
    snapshot.appIdentifier = QStringLiteral("org/mozilla");
    snapshot.selectedText = QStringLiteral("Grüße \"x\"");
    EXPECT_EQ(
        snapshot.encode(),
        QByteArray(
            R"({"version":1,"appBundleIdentifier":"org\/mozilla","selectedText":"Grüße \"x\"","selectedTextWasTruncated":false})"));
    snapshot = {};
    snapshot.selectedTextDenialReason = AppContextSelectedTextDenialReason::secureField;
    EXPECT_EQ(
        snapshot.encode(),
        QByteArray(
            R"({"version":1,"selectedTextDenialReason":"secureField","selectedTextWasTruncated":false})"));
}

// The version must be present but need not be 1: 7 decodes and is kept. A missing flag or an
// unknown denial reason fails the whole decode instead of falling back to a default.
TEST(AppContextSnapshotV1, DecodingNeedsVersionAndFlagAndKnownReasons)
{
    const auto decoded =
        AppContextSnapshotV1::decode(R"({"version":7,"selectedTextWasTruncated":true})");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->version, 7);
    EXPECT_TRUE(decoded->selectedTextWasTruncated);
    EXPECT_FALSE(AppContextSnapshotV1::decode(R"({"selectedTextWasTruncated":true})").has_value());
    EXPECT_FALSE(AppContextSnapshotV1::decode(R"({"version":1})").has_value());
    EXPECT_FALSE(
        AppContextSnapshotV1::decode(
            R"({"version":1,"selectedTextWasTruncated":false,"selectedTextDenialReason":"tooShy"})")
            .has_value());
    // The slash in the text makes the round trip cover unescaping as well.
    AppContextSnapshotV1 full = boundedText(QStringLiteral("a/b"));
    full.selectedTextDenialReason = AppContextSelectedTextDenialReason::captureBudgetExceeded;
    EXPECT_EQ(AppContextSnapshotV1::decode(full.encode()), full);
}

// The default limit is 2000 UTF-8 bytes, not QString units. Text of exactly 2000 bytes passes
// without the flag, and one byte more is cut and flagged.
TEST(AppContextSnapshotV1, SelectedTextIsCutToItsByteLimitOnWholeCharacters)
{
    const AppContextSnapshotV1 ascii = boundedText(QString(2001, QLatin1Char('a')));
    EXPECT_EQ(ascii.selectedText->toUtf8().size(), 2000);
    EXPECT_TRUE(ascii.selectedTextWasTruncated);

    const AppContextSnapshotV1 fits = boundedText(QString(2000, QLatin1Char('a')));
    EXPECT_EQ(fits.selectedText->size(), 2000);
    EXPECT_FALSE(fits.selectedTextWasTruncated);

    // 1999 bytes, then "é" (2 bytes) straddles the limit.
    const AppContextSnapshotV1 accent =
        boundedText(QString(1999, QLatin1Char('a')) + QStringLiteral("éz"));
    // 1999 + 2 = 2001 bytes, so "é" is left out whole. The "z" behind it goes too, although one
    // byte is free, because the result has to be a prefix of the input.
    EXPECT_EQ(accent.selectedText->toUtf8().size(), 1999);
    EXPECT_TRUE(accent.selectedTextWasTruncated);

    // A family emoji (25 bytes, one character) is kept whole or not at all.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    // 1990 + 25 = 2015 bytes, which is too long. A cut between code points could still keep the
    // first person and its joiner, 7 bytes, for 1997 in all; expecting 1990 pins the cut to
    // characters as the user sees them.
    const AppContextSnapshotV1 emoji = boundedText(QString(1990, QLatin1Char('a')) + family);
    EXPECT_EQ(*emoji.selectedText, QString(1990, QLatin1Char('a')));
}

TEST(AppContextSnapshotV1, TextFullOfEscapesIsShortenedUntilTheRecordFits)
{
    const QString escapes = QString(500, QLatin1Char('"')) + QString(500, QLatin1Char('\\')) +
                            QString(500, QLatin1Char('/')) + QString(500, QChar(0x01));
    const AppContextSnapshotV1 snapshot = boundedText(escapes);
    EXPECT_LE(snapshot.encode().size(), 4096);
    EXPECT_GT(snapshot.encode().size(), 4096 - 7); // one character more would not fit
    EXPECT_TRUE(snapshot.selectedTextWasTruncated);
    EXPECT_TRUE(escapes.startsWith(*snapshot.selectedText));
}

// With the text gone, 88 + 100 = 188 bytes is still over 150, so the identifier has to give way
// too. It keeps 150 - 88 = 62 of its letters, and since each takes one byte, the record can fill
// the limit exactly.
TEST(AppContextSnapshotV1, TheIdentifierIsShortenedOnlyOnceTheTextIsGone)
{
    AppContextSnapshotLimits limits;
    limits.encodedSnapshotByteLimit = 150; // the record without any text takes 88 bytes
    const AppContextSnapshotV1 snapshot = AppContextSnapshotV1::bounded(
        QString(100, QLatin1Char('x')), QStringLiteral("hello"), std::nullopt, limits);
    // The text ends up empty but present: comparing with an optional that holds no value would
    // fail here.
    EXPECT_EQ(snapshot.selectedText, QString());
    EXPECT_TRUE(snapshot.selectedTextWasTruncated);
    EXPECT_LE(snapshot.encode().size(), 150);
    EXPECT_GT(snapshot.encode().size(), 149);
    EXPECT_FALSE(snapshot.appIdentifier->isEmpty());

    // A text limit of zero also gives an empty, flagged text, even with ample room in the record.
    limits.selectedTextUTF8ByteLimit = 0;
    limits.encodedSnapshotByteLimit = 4096;
    const AppContextSnapshotV1 zero = boundedText(QStringLiteral("abc"), limits);
    EXPECT_EQ(zero.selectedText, QString());
    EXPECT_TRUE(zero.selectedTextWasTruncated);
}

namespace {

// The three attribute reads that go into a classification. Each can hold a value, be missing, or
// be invalid, and the table depends on the last two being told apart.
struct ClassificationCase {
    const char* name;
    AppContextAtSpiAttributeResult<QString> role;
    AppContextAtSpiAttributeResult<QString> subrole;
    AppContextAtSpiAttributeResult<bool> isProtected;
    AppContextFocusedElementClassification expected;
};

using S = AppContextAtSpiAttributeResult<QString>;
using B = AppContextAtSpiAttributeResult<bool>;
using C = AppContextFocusedElementClassification;

class SnapshotClassification : public ::testing::TestWithParam<ClassificationCase> {};

} // namespace

// Protection is looked at before secure roles, and both before the text roles, so a protected
// secure field comes out as protected_. Swapping those steps would change the denial reason a
// capture reports.
TEST_P(SnapshotClassification, FirstMatchingRuleWins)
{
    const ClassificationCase row = GetParam();
    EXPECT_EQ(AppContextAtSpiFocusedElementMapper::classify(row.role, row.subrole, row.isProtected),
              row.expected);
}

// A missing subrole is normal and leaves a text field as text, whereas an invalid read of any of
// the three attributes makes the element unclassifiable. Failing that way keeps a field whose
// secure marking could not be read from passing as text. Role names are compared with case.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotClassification,
    ::testing::Values(ClassificationCase{"textField", S::value("AXTextField"), S::missing(),
                                         B::value(false), C::text},
                      ClassificationCase{"textArea", S::value("AXTextArea"), S::missing(),
                                         B::value(false), C::text},
                      ClassificationCase{"comboBox", S::value("AXComboBox"), S::missing(),
                                         B::value(false), C::text},
                      ClassificationCase{"secureRole", S::value("AXSecureTextField"), S::missing(),
                                         B::value(false), C::secure},
                      ClassificationCase{"secureSubrole", S::value("AXTextField"),
                                         S::value("AXSecureTextField"), B::value(false), C::secure},
                      ClassificationCase{"protectedBeatsText", S::value("AXTextField"),
                                         S::missing(), B::value(true), C::protected_},
                      ClassificationCase{"protectedBeatsSecure", S::value("AXSecureTextField"),
                                         S::missing(), B::value(true), C::protected_},
                      ClassificationCase{"subroleReadFailed", S::value("AXTextField"), S::invalid(),
                                         B::value(false), C::unclassifiable},
                      ClassificationCase{"roleUnreadable", S::invalid(), S::missing(),
                                         B::value(false), C::unclassifiable},
                      ClassificationCase{"protectedUnreadable", S::value("AXTextField"),
                                         S::missing(), B::invalid(), C::unclassifiable},
                      ClassificationCase{"button", S::value("AXButton"), S::missing(),
                                         B::value(false), C::unclassifiable},
                      ClassificationCase{"caseMatters", S::value("axtextfield"), S::missing(),
                                         B::value(false), C::unclassifiable}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// A reader the test holds up until it lets go, as an application that does not answer.
class HeldReader : public AppContextAtSpiReading {
public:
    explicit HeldReader(AppContextAtSpiRead read) : read_(std::move(read)) {}
    // The start is announced before blocking, so waitUntilStarted() can return while the read is
    // still held. Waiting gives up the lock, which is what lets release() get in.
    AppContextAtSpiRead readFocusedElement() override
    {
        std::unique_lock guard(lock_);
        ++started_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return released_; });
        return read_;
    }
    // The flag is never reset: a read that begins after the release returns at once, so it does
    // not matter whether release() or the read comes first.
    void release()
    {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    // Checks a count instead of relying on the notification alone, so a read that began before
    // this call is not missed.
    void waitUntilStarted()
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return started_ > 0; });
    }

private:
    AppContextAtSpiRead read_;
    // Guards released_ and started_, which the test thread and the reading thread both touch.
    std::mutex lock_;
    std::condition_variable changed_;
    bool released_ = false;
    int started_ = 0;
};

// Answers without blocking, and gives the same read however often it is asked.
class ImmediateReader : public AppContextAtSpiReading {
public:
    explicit ImmediateReader(AppContextAtSpiRead read) : read_(std::move(read)) {}
    AppContextAtSpiRead readFocusedElement() override { return read_; }

private:
    AppContextAtSpiRead read_;
};

// Time stands still: the deadline is whatever the test makes of it.
class FixedClock : public AppContextClock {
public:
    quint64 uptimeNanoseconds() const override { return value; }
    quint64 value = 0;
};

// Builds a finished read of a text element. A selection of nullopt means the element has none to
// give, which differs from an empty string.
AppContextAtSpiRead textRead(const char* application, std::optional<QString> selection)
{
    return AppContextAtSpiRead{QString::fromUtf8(application),
                            AppContextFocusedElement{C::text, std::move(selection)}};
}

// The worker belongs to the fixture, not to a single capture, so a read left running by one
// capture is still seen by the next one in the same test.
class Provider : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunningApplication frontmost;
        frontmost.applicationId = QStringLiteral("gnome-terminal-server"); // only its WM_CLASS
        // The workspace answers the foreground lookup. A capture that runs out of budget takes its
        // identifier from here, and the expected value is then org.gnome.Terminal, not the raw id
        // set above.
        workspace_.setFrontmostApplication(frontmost);
    }
    // Each call makes a new provider that is gone when the snapshot returns. The snapshot is
    // dereferenced unchecked, so this helper is only for captures that produce one.
    AppContextSnapshotV1 capture(std::shared_ptr<AppContextAtSpiReading> reader,
                                 const AppContextClock& clock, AppContextSnapshotLimits limits = {})
    {
        SystemAppContextProvider provider(std::move(reader), worker_, clock, foreground_, limits);
        return *provider.captureSnapshot();
    }
    // For the cases about what a finished read gives: the worker thread gets as long as a
    // loaded machine needs to be scheduled. The budget is the subject of the cases with a
    // clock of their own.
    AppContextSnapshotV1 captureUnhurried(std::shared_ptr<AppContextAtSpiReading> reader)
    {
        AppContextSnapshotLimits limits;
        limits.maximumCaptureDuration = 60;
        return capture(std::move(reader), clock_, limits);
    }

    platform::InMemoryWorkspace workspace_;
    // Built from workspace_, which therefore has to be declared first.
    SystemForegroundAppContextProvider foreground_{workspace_};
    SystemAppContextAtSpiReadWorker worker_;
    SystemAppContextClock clock_;
};

} // namespace

// A finished read names its own application, and that name wins over the frontmost one in the
// workspace.
TEST_F(Provider, ATextElementGivesItsSelectionAndTheIdentifierOfTheRead)
{
    const auto snapshot = captureUnhurried(
        std::make_shared<ImmediateReader>(textRead("com.read.time", QStringLiteral("sel"))));
    EXPECT_EQ(snapshot.appIdentifier, QStringLiteral("com.read.time"));
    EXPECT_EQ(snapshot.selectedText, QStringLiteral("sel"));
    EXPECT_FALSE(snapshot.selectedTextDenialReason.has_value());

    // A text element without a selection is not a refusal, so both the text and the reason stay
    // empty.
    const auto noSelection =
        captureUnhurried(std::make_shared<ImmediateReader>(textRead("a", std::nullopt)));
    EXPECT_FALSE(noSelection.selectedText.has_value());
    EXPECT_FALSE(noSelection.selectedTextDenialReason.has_value());
}

// Secure, protected and unclassifiable elements each map to their own reason, and a read without
// any element maps to unavailableFocusedElement.
TEST_F(Provider, EveryOtherElementGivesItsReason)
{
    const auto reasonFor = [&](AppContextAtSpiRead read) {
        return captureUnhurried(std::make_shared<ImmediateReader>(std::move(read)))
            .selectedTextDenialReason;
    };
    using R = AppContextSelectedTextDenialReason;
    EXPECT_EQ(reasonFor({QStringLiteral("a"), AppContextFocusedElement{C::secure, std::nullopt}}),
              R::secureField);
    EXPECT_EQ(
        reasonFor({QStringLiteral("a"), AppContextFocusedElement{C::protected_, std::nullopt}}),
        R::protectedContent);
    EXPECT_EQ(
        reasonFor({QStringLiteral("a"), AppContextFocusedElement{C::unclassifiable, std::nullopt}}),
        R::unclassifiableFocusedElement);
    EXPECT_EQ(reasonFor({QStringLiteral("a"), std::nullopt}), R::unavailableFocusedElement);
    // This read finished but named no application. The identifier stays empty, so the workspace's
    // application is not used to fill the gap.
    const auto none = captureUnhurried(std::make_shared<ImmediateReader>(AppContextAtSpiRead{}));
    EXPECT_FALSE(none.appIdentifier.has_value());
    EXPECT_EQ(none.selectedTextDenialReason, R::unavailableFocusedElement);
}

// Follows one slow read through three captures: the first gives up at its deadline, the second is
// refused because the first read still runs, and the third succeeds once that read has ended.
TEST_F(Provider, AReadStillRunningRefusesTheNextAtOnceAndALateAnswerIsDropped)
{
    auto held = std::make_shared<HeldReader>(textRead("late", QStringLiteral("late text")));
    FixedClock expired; // deadline = 0 + budget, long past on the steady clock
    const auto first = capture(held, expired);
    EXPECT_EQ(first.selectedTextDenialReason,
              AppContextSelectedTextDenialReason::captureBudgetExceeded);
    EXPECT_EQ(first.appIdentifier,
              QStringLiteral("org.gnome.Terminal")); // the workspace's desktop id
    // The first capture can return before the worker thread has entered the reader. Waiting here
    // makes sure the read is really under way before the in-flight check.
    held->waitUntilStarted();
    EXPECT_TRUE(worker_.isReadInFlight());

    // The slot is still held: refused without waiting, even with a generous deadline.
    FixedClock farFuture;
    // The second reader would answer at once and its clock is nowhere near zero, so what stands in
    // the way is the held read, which is released only after this capture returns.
    farFuture.value = std::numeric_limits<quint64>::max() - 1;
    const auto second =
        capture(std::make_shared<ImmediateReader>(textRead("b", QStringLiteral("b"))), farFuture);
    EXPECT_EQ(second.selectedTextDenialReason,
              AppContextSelectedTextDenialReason::captureBudgetExceeded);

    held->release();
    // The release only wakes the worker thread, and the slot is freed some time later. A capture
    // made before that would be refused like the second one.
    while (worker_.isReadInFlight()) {
        std::this_thread::yield();
    }
    const auto third =
        captureUnhurried(std::make_shared<ImmediateReader>(textRead("c", QStringLiteral("fresh"))));
    // Getting "fresh" shows that the first read's "late text" was not kept and handed to a later
    // capture.
    EXPECT_EQ(third.selectedText, QStringLiteral("fresh"));
}

// An empty selection comes back as a present, empty string, while a secure element gives no value
// at all. Callers can tell the two apart only by checking the optional, not by testing for empty
// text.
TEST(SystemSelectedTextContextProvider, OnlyTextElementsGiveTheirSelection)
{
    EXPECT_EQ(SystemSelectedTextContextProvider(
                  std::make_shared<ImmediateReader>(textRead("a", QStringLiteral(""))))
                  .currentSelectedText(),
              QString());
    EXPECT_FALSE(SystemSelectedTextContextProvider(
                     std::make_shared<ImmediateReader>(AppContextAtSpiRead{
                         QStringLiteral("a"), AppContextFocusedElement{C::secure, std::nullopt}}))
                     .currentSelectedText()
                     .has_value());
}
