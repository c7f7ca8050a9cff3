/*
 * Follows a dictated text through the clipboard history: the rule that drops old entries, the JSON
 * form of the list, the stores that keep list and settings in user defaults, and the
 * ClipboardHistory object that ties them together. A fixed clock and an entry builder that counts
 * back from it make ages exact to the second. The fixture lays both stores over one in-memory
 * defaults object, so a test can prepare stored values, call load(), act, and then compare the
 * entries in memory with those read back. The last test uses a settings document on disk instead
 * and looks at its permissions as well.
 */
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistoryRetention.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"

#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"

#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace rezuror;

namespace {

// A fixed instant in UTC, so the stored text with its Z suffix does not depend on the machine's
// time zone. It has no milliseconds, which lets entries built from it survive the whole-second
// stored form unchanged.
const QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(4, 0, 0), Qt::UTC);

// A positive age puts the entry in the past and a negative one in the future: -60 gives one minute
// after now. Each call makes a new id, so a test that needs the id later must keep the returned
// entry.
ClipboardHistoryEntry entry(const QString& text, qint64 ageSeconds, bool pinned = false)
{
    return ClipboardHistoryEntry{QUuid::createUuid(), text, DictationProcessingMode::offline,
                                 now.addSecs(-ageSeconds), pinned};
}

// Reduces entries to their texts in list order, so one comparison checks which entries are left,
// how many and in what order, without the random ids.
QStringList texts(const QList<ClipboardHistoryEntry>& entries)
{
    QStringList result;
    for (const auto& e : entries) {
        result << e.text;
    }
    return result;
}

struct RetentionCase {
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // hold only characters GoogleTest accepts there; spaces would not do.
    const char* name;
    ClipboardHistoryRetentionPolicy policy;
    qint64 ageSeconds;
    bool pinned;
    bool kept;
};

class Retention : public ::testing::TestWithParam<RetentionCase> {};

} // namespace

// Each row runs the rule on a list of one entry, so the size of the result, 1 or 0, tells whether
// that entry was kept.
TEST_P(Retention, KeepsPinnedAndRecentEntries)
{
    const RetentionCase row = GetParam();
    const auto kept =
        enforceClipboardHistoryRetention({entry("x", row.ageSeconds, row.pinned)}, row.policy, now);
    EXPECT_EQ(kept.size(), row.kept ? 1 : 0);
}

// The limit is inclusive. Seven days are 7 * 86400 = 604800 seconds: an entry of exactly that age
// stays and one of 604801 goes. The same pair of rows brackets 30 days (2592000) and 90 days
// (7776000). 99999999 seconds, over 1157 days, is past every limit, so only the pin or the
// disabled policy can keep such an entry.
INSTANTIATE_TEST_SUITE_P(
    Table, Retention,
    ::testing::Values(RetentionCase{"days7AtCutoffStays", ClipboardHistoryRetentionPolicy::days7,
                                    604800, false, true},
                      RetentionCase{"days7SecondOlderGoes", ClipboardHistoryRetentionPolicy::days7,
                                    604801, false, false},
                      RetentionCase{"days7PinnedAnyAge", ClipboardHistoryRetentionPolicy::days7,
                                    99999999, true, true},
                      RetentionCase{"days30AtCutoff", ClipboardHistoryRetentionPolicy::days30,
                                    2592000, false, true},
                      RetentionCase{"days30Older", ClipboardHistoryRetentionPolicy::days30, 2592001,
                                    false, false},
                      RetentionCase{"days90AtCutoff", ClipboardHistoryRetentionPolicy::days90,
                                    7776000, false, true},
                      RetentionCase{"days90Older", ClipboardHistoryRetentionPolicy::days90, 7776001,
                                    false, false},
                      RetentionCase{"disabledKeepsAll", ClipboardHistoryRetentionPolicy::disabled,
                                    99999999, false, true},
                      RetentionCase{"futureEntryStays", ClipboardHistoryRetentionPolicy::days7, -60,
                                    false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardHistoryEntry, StoredFormHasUpperCaseIdsWholeSecondDatesAndRawModes)
{
    // The id is given in lower case and the time with 750 ms, so that the change to upper case and
    // the loss of the fraction can both be seen in the stored form.
    ClipboardHistoryEntry stored{
        QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")),
        QStringLiteral("Hello / world"), DictationProcessingMode::notes, now.addMSecs(750), true};
    const QByteArray data = ClipboardHistoryEntry::encodeList({stored});
    // The list is written as compact JSON on a single line.
    EXPECT_FALSE(data.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(data).array().at(0).toObject();
    EXPECT_EQ(object.value("id").toString(),
              QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // 04:00:00.750 is written as 04:00:00Z: the fraction is cut off, since rounding would have
    // given 04:00:01Z.
    EXPECT_EQ(object.value("timestamp").toString(), QStringLiteral("2026-12-15T04:00:00Z"));
    EXPECT_EQ(object.value("mode").toString(), QStringLiteral("notes"));
    EXPECT_EQ(object.value("isPinned").toBool(), true);
    const auto decoded = ClipboardHistoryEntry::decodeList(data);
    ASSERT_TRUE(decoded.has_value());
    // The fraction is gone after storing, so the expected entry has to drop it too before the two
    // can be equal.
    stored.timestamp = now;
    EXPECT_EQ(decoded->at(0), stored);
}

TEST(ClipboardHistoryEntry, MissingPinReadsFalseAndAnyMalformedEntrySpoilsTheWholeList)
{
    // Has no isPinned key, and is used again below as the sound neighbour of each broken entry.
    const QByteArray good =
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"a","mode":"cloud","timestamp":"2026-12-15T04:00:00Z"})";
    const auto decoded = ClipboardHistoryEntry::decodeList("[" + good + "]");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_FALSE(decoded->at(0).isPinned);

    // Each entry has one defect, in this order: no timestamp, a fraction of a second, an unknown
    // mode, an id that is no UUID, a number as text, a string as pin, a date in another format, a
    // number as way and a boolean as description. Optional keys may be absent, but a wrong type in
    // them is an error.
    const QList<QByteArray> broken = {
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"b","mode":"cloud"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"b","mode":"cloud","timestamp":"2026-12-15T04:00:00.5Z"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"b","mode":"fast","timestamp":"2026-12-15T04:00:00Z"})",
        R"({"id":"not-a-uuid","text":"b","mode":"cloud","timestamp":"2026-12-15T04:00:00Z"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":7,"mode":"cloud","timestamp":"2026-12-15T04:00:00Z"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"b","mode":"cloud","timestamp":"2026-12-15T04:00:00Z","isPinned":"yes"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"b","mode":"cloud","timestamp":"12/15/2026"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"b","mode":"cloud","timestamp":"2026-12-15T04:00:00Z","deliveryWay":3})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"b","mode":"cloud","timestamp":"2026-12-15T04:00:00Z","deliveryWayDescription":true})",
    };
    for (const QByteArray& bad : broken) {
        // The sound entry comes first, so a decoder that merely skipped the bad one would return a
        // list and fail here. The empty optional keeps an unreadable list apart from an empty one.
        EXPECT_FALSE(ClipboardHistoryEntry::decodeList("[" + good + "," + bad + "]").has_value())
            << bad.constData();
    }
}

// Entries kept before the history knew the way read with none; an entry with a way keeps it
// through the stored form, and one without writes no way keys at all.
TEST(ClipboardHistoryEntry, TheWayIsStoredBesideTheTextAndOlderEntriesReadWithout)
{
    const QByteArray older =
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"a","mode":"cloud","timestamp":"2026-12-15T04:00:00Z","isPinned":true})";
    // An explicit null counts as absent, unlike the wrong types in the test above, which spoil the
    // list.
    const QByteArray nullWay =
        R"({"id":"0F3A43C4-2B1E-4A55-9A2B-7B4C1D2E3F40","text":"b","mode":"offline","timestamp":"2026-12-15T04:00:00Z","deliveryWay":null,"deliveryWayDescription":null})";
    const auto decoded = ClipboardHistoryEntry::decodeList("[" + older + "," + nullWay + "]");
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 2);
    for (const ClipboardHistoryEntry& read : *decoded) {
        SCOPED_TRACE(read.text.toStdString());
        EXPECT_FALSE(read.deliveryWay.has_value());
        EXPECT_FALSE(read.deliveryWayDescription.has_value());
    }
    EXPECT_TRUE(decoded->at(0).isPinned);
    // The search also covers deliveryWayDescription, because that key begins with the same
    // letters.
    EXPECT_FALSE(ClipboardHistoryEntry::encodeList({decoded->at(0)}).contains("deliveryWay"));

    ClipboardHistoryEntry delivered = entry(QStringLiteral("kept"), 0);
    delivered.deliveryWay = QStringLiteral("leftOnClipboard");
    delivered.deliveryWayDescription = QStringLiteral(
        "Left on the clipboard: you went to another window before the text was ready.");
    // Stores an entry with a way beside one without, so the keys of the first must not leak into
    // the second when the list is read back.
    const QByteArray data = ClipboardHistoryEntry::encodeList({delivered, decoded->at(0)});
    const QJsonObject object = QJsonDocument::fromJson(data).array().at(0).toObject();
    EXPECT_EQ(object.value("deliveryWay").toString(), QStringLiteral("leftOnClipboard"));
    const auto again = ClipboardHistoryEntry::decodeList(data);
    ASSERT_TRUE(again.has_value());
    // The extra parentheses keep the comma between the braces from splitting the macro's argument.
    EXPECT_EQ(*again, (QList<ClipboardHistoryEntry>{delivered, decoded->at(0)}));
}

TEST(UserDefaultsClipboardHistoryStores, UnreadableValuesFallBackWithoutTouchingTheStoredValue)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsClipboardHistoryStore store(defaults);
    UserDefaultsClipboardHistorySettingsStore settings(defaults);
    // Valid JSON, but the id is a number, so the list cannot be decoded.
    defaults.setData(UserDefaultsClipboardHistoryStore::entriesKey, "[{\"id\":1}]");
    // The text "true" is not a boolean, so the history is read as off.
    defaults.setString(UserDefaultsClipboardHistorySettingsStore::enabledKey,
                       QStringLiteral("true"));
    defaults.setString(UserDefaultsClipboardHistorySettingsStore::retentionPolicyKey,
                       QStringLiteral("14-days"));
    EXPECT_TRUE(store.loadClipboardHistoryEntries().isEmpty());
    // Loading gave an empty list but wrote nothing back; saving that fallback would have destroyed
    // the stored bytes.
    EXPECT_EQ(defaults.dataValue(UserDefaultsClipboardHistoryStore::entriesKey),
              QByteArray("[{\"id\":1}]"));
    EXPECT_FALSE(settings.loadClipboardHistoryEnabled());
    EXPECT_EQ(settings.loadClipboardHistoryRetentionPolicy(),
              ClipboardHistoryRetentionPolicy::disabled);
    // The policy is stored by name, such as "90-days". The integer 7 is not taken for seven days
    // and falls back to disabled, which removes nothing.
    defaults.setInteger(UserDefaultsClipboardHistorySettingsStore::retentionPolicyKey, 7);
    EXPECT_EQ(settings.loadClipboardHistoryRetentionPolicy(),
              ClipboardHistoryRetentionPolicy::disabled);

    settings.saveClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days90);
    EXPECT_EQ(defaults.stringValue(UserDefaultsClipboardHistorySettingsStore::retentionPolicyKey),
              QStringLiteral("90-days"));
    EXPECT_EQ(settings.loadClipboardHistoryRetentionPolicy(),
              ClipboardHistoryRetentionPolicy::days90);
}

namespace {

// The members depend on each other in this order: the stores take the defaults and the history
// takes the stores. C++ builds members as declared and destroys them in reverse, so reordering
// them would hand out objects that do not exist yet.
class History : public ::testing::Test {
protected:
    platform::InMemoryUserDefaults defaults_;
    UserDefaultsClipboardHistoryStore store_{defaults_};
    UserDefaultsClipboardHistorySettingsStore settings_{defaults_};
    ClipboardHistory history_{store_, settings_, [] {
                                  return now;
                              }};

    // Reads the list afresh through the store, so a comparison with history_.entries() shows that
    // a change was saved and not just made in memory.
    QList<ClipboardHistoryEntry> stored() const { return store_.loadClipboardHistoryEntries(); }
};

} // namespace

TEST_F(History, DeliveriesAreAddedNewestFirstOnlyWhileOn)
{
    // Nothing is stored yet, so the history starts switched off and the first text is dropped.
    history_.load();
    history_.appendClipboardHistoryEntryIfNeeded(QStringLiteral("ignored"),
                                                 DictationProcessingMode::offline);
    EXPECT_TRUE(history_.entries().isEmpty());

    history_.setEnabled(true);
    EXPECT_EQ(defaults_.boolValue(UserDefaultsClipboardHistorySettingsStore::enabledKey), true);
    history_.appendClipboardHistoryEntryIfNeeded(QStringLiteral("same"),
                                                 DictationProcessingMode::cloud);
    // Equal texts are not merged: the second delivery gets its own entry and id and goes in front,
    // which is why index 0 has the mode notes.
    history_.appendClipboardHistoryEntryIfNeeded(QStringLiteral("same"),
                                                 DictationProcessingMode::notes);
    ASSERT_EQ(history_.entries().size(), 2);
    EXPECT_EQ(history_.entries().at(0).mode, DictationProcessingMode::notes);
    EXPECT_NE(history_.entries().at(0).id, history_.entries().at(1).id);
    EXPECT_EQ(stored(), history_.entries());

    // Switching off stops new entries but leaves the two existing ones in place.
    history_.setEnabled(false);
    history_.appendClipboardHistoryEntryIfNeeded(QStringLiteral("after off"),
                                                 DictationProcessingMode::offline);
    EXPECT_EQ(history_.entries().size(), 2);
}

// The way is known only once the delivery is over: it is added to the entry the delivery
// made, saved, and an entry no longer kept is not brought back by it.
TEST_F(History, TheWayOfADeliveryIsAddedToItsEntryOnceKnown)
{
    history_.load();
    history_.setEnabled(true);
    const auto first =
        history_.appendClipboardHistoryEntryIfNeeded(QStringLiteral("first"), DictationProcessingMode::offline);
    const auto second =
        history_.appendClipboardHistoryEntryIfNeeded(QStringLiteral("second"), DictationProcessingMode::offline);
    ASSERT_TRUE(first && second);
    // The second entry was put in front, so the first is now at index 1. The id returned by the
    // append is the handle for adding the way later.
    ASSERT_EQ(history_.entries().at(1).id, *first);

    history_.recordDeliveryWay(*first, QStringLiteral("pasted"),
                               QStringLiteral("Pasted into the window that had the focus with the paste keys."));
    EXPECT_EQ(history_.entries().at(1).deliveryWay, QStringLiteral("pasted"));
    EXPECT_EQ(history_.entries().at(1).deliveryWayDescription,
              QStringLiteral("Pasted into the window that had the focus with the paste keys."));
    // Only the entry with the given id changes; its neighbour still has no way.
    EXPECT_FALSE(history_.entries().at(0).deliveryWay.has_value());
    EXPECT_EQ(stored(), history_.entries());

    history_.clear();
    history_.recordDeliveryWay(*second, QStringLiteral("inserted"), QStringLiteral("Inserted."));
    EXPECT_TRUE(history_.entries().isEmpty());
    EXPECT_TRUE(stored().isEmpty());

    history_.setEnabled(false);
    // While the history is off, the append returns an empty optional, so there is no id to record
    // a way for.
    EXPECT_FALSE(history_.appendClipboardHistoryEntryIfNeeded(QStringLiteral("off"),
                                                              DictationProcessingMode::offline));
}

TEST_F(History, TighteningThePolicyPrunesAtOnceAndLooseningDoesNotBringEntriesBack)
{
    // Written through the store before load(), with no policy set. That reads as disabled, so even
    // the entries 40 days old are loaded.
    store_.saveClipboardHistoryEntries(
        {entry("new", 60), entry("old", 40 * 86400), entry("pinned old", 40 * 86400, true)});
    history_.load();
    EXPECT_EQ(history_.entries().size(), 3);
    // 40 days are 3456000 seconds, over the limit of 2592000, so "old" goes and only its pin saves
    // the other. The shorter list is saved in the same step, which is why loosening the policy
    // afterwards has nothing to restore.
    history_.setRetentionPolicy(ClipboardHistoryRetentionPolicy::days30);
    EXPECT_EQ(texts(history_.entries()), (QStringList{"new", "pinned old"}));
    EXPECT_EQ(texts(stored()), (QStringList{"new", "pinned old"}));
    history_.setRetentionPolicy(ClipboardHistoryRetentionPolicy::disabled);
    EXPECT_EQ(texts(stored()), (QStringList{"new", "pinned old"}));
}

TEST_F(History, UnpinningAnOldEntryRemovesIt)
{
    // Saved before load(), so the policy is already in force when the entries are read.
    settings_.saveClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days7);
    // Eight days are 691200 seconds, past the limit of 604800, so this entry gets through load()
    // only because it is pinned.
    const ClipboardHistoryEntry old = entry("old", 8 * 86400, true);
    store_.saveClipboardHistoryEntries({entry("new", 1), old});
    history_.load();
    history_.togglePinnedClipboardHistoryEntry(QUuid::createUuid()); // unknown: nothing happens
    EXPECT_EQ(history_.entries().size(), 2);
    // Taking the pin away applies the retention rule at once, in memory and in the store, without
    // waiting for the next start.
    history_.togglePinnedClipboardHistoryEntry(old.id);
    EXPECT_EQ(texts(history_.entries()), QStringList{"new"});
    EXPECT_EQ(texts(stored()), QStringList{"new"});
}

TEST_F(History, StartUpPrunesAndSavesOnlyWhenSomethingWasRemoved)
{
    settings_.saveClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days7);
    // Stored bytes the store itself would write differently: untouched when nothing is pruned.
    const QByteArray recentOnly = ClipboardHistoryEntry::encodeList({entry("recent", 5)}) + " ";
    defaults_.setData(UserDefaultsClipboardHistoryStore::entriesKey, recentOnly);
    history_.load();
    // The trailing space would be lost if the list were encoded again, so equal bytes prove that
    // load() did not save.
    EXPECT_EQ(defaults_.dataValue(UserDefaultsClipboardHistoryStore::entriesKey), recentOnly);

    store_.saveClipboardHistoryEntries({entry("recent", 5), entry("stale", 9 * 86400)});
    // A second history over the same stores plays the part of a restart. Nine days are 777600
    // seconds, so "stale" is past the seven-day limit and is removed from the store as well.
    ClipboardHistory restarted(store_, settings_, [] { return now; });
    restarted.load();
    EXPECT_EQ(texts(stored()), QStringList{"recent"});
}

TEST_F(History, ClearingLeavesAnEmptyArrayAndKeepsTheSettings)
{
    settings_.saveClipboardHistoryEnabled(true);
    settings_.saveClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days30);
    // "b" is pinned: a pin guards against ageing, not against clear().
    store_.saveClipboardHistoryEntries({entry("a", 1), entry("b", 2, true)});
    history_.load();
    history_.clear();
    EXPECT_TRUE(history_.entries().isEmpty());
    // The key stays, with an empty list as its value, instead of being removed.
    EXPECT_EQ(defaults_.dataValue(UserDefaultsClipboardHistoryStore::entriesKey), QByteArray("[]"));
    EXPECT_TRUE(settings_.loadClipboardHistoryEnabled());
    EXPECT_EQ(settings_.loadClipboardHistoryRetentionPolicy(),
              ClipboardHistoryRetentionPolicy::days30);
}

TEST(ClipboardHistoryFile, DictatedTextLivesOnlyInThePrivateSettingsDocument)
{
    test::TemporaryHome home;
    const QString path =
        platform::JsonFileUserDefaults::documentPath(home.configHome(), QStringLiteral("rezuror"));
    {
        // The inner block ends the writing objects before the file is examined, so the checks
        // below see only what reached the disk.
        platform::JsonFileUserDefaults defaults(path);
        UserDefaultsClipboardHistoryStore store(defaults);
        UserDefaultsClipboardHistorySettingsStore settings(defaults);
        // Must come before load() and the append, because a history that is off would drop the
        // text and leave nothing to look for.
        settings.saveClipboardHistoryEnabled(true);
        ClipboardHistory history(store, settings);
        history.load();
        history.appendClipboardHistoryEntryIfNeeded(QStringLiteral("my bank PIN is 4711"),
                                                    DictationProcessingMode::offline);
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask keeps the nine permission bits, which must be exactly read and write for the owner.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    // For the directory only the bits of group and others must be zero; the owner's bits are left
    // open.
    EXPECT_EQ(info.st_mode & 0077, 0);

    // A new object reads the document from its path, so the entry found below comes from the file
    // and not from memory.
    platform::JsonFileUserDefaults reopened(path);
    UserDefaultsClipboardHistoryStore store(reopened);
    ASSERT_EQ(store.loadClipboardHistoryEntries().size(), 1);
    EXPECT_EQ(store.loadClipboardHistoryEntries().at(0).text,
              QStringLiteral("my bank PIN is 4711"));
}
