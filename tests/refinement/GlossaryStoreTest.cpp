/*
 * Checks how glossary terms are kept in the settings document under three keys: a versioned
 * document, the older plain list of terms, and the document of learned entries. Tests put raw JSON
 * under a key and look at the kind and issue of the load outcome, or save through the store and
 * open the file afresh to see what was written. Loading prefers the versioned document, and falls
 * back to the older list when that document is absent or unusable. Unusable data is left in place
 * by a load and is replaced by a save.
 */
#include "refinement/UserDefaultsGlossaryTermsStore.h"

#include "platform/defaults/JsonFileUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Kind = GlossaryDocumentLoadOutcome::Kind;
const QString documentKey = UserDefaultsGlossaryTermsStore::documentKey;
const QString legacyKey = UserDefaultsGlossaryTermsStore::legacyTermsKey;
const QString learningKey = UserDefaultsGlossaryTermsStore::learningDocumentKey;

// The store over a real settings document; `reread` opens that document afresh, as the next
// launch would.
class GlossaryStoreTest : public testing::Test {
protected:
    QString documentPath() const { return folder.filePath("defaults.json"); }
    // What the next launch reads: the pending writes go out first.
    std::unique_ptr<platform::JsonFileUserDefaults> reread()
    {
        defaults.flush();
        return std::make_unique<platform::JsonFileUserDefaults>(documentPath());
    }
    // Turns stored bytes into a value, so that comparisons ignore spacing and key order. A missing
    // key gives Undefined, which equals no array or object; text that does not parse gives an
    // empty object.
    static QJsonValue json(const std::optional<QByteArray>& data)
    {
        if (!data) {
            return QJsonValue(QJsonValue::Undefined);
        }
        const QJsonDocument document = QJsonDocument::fromJson(*data);
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }

    // Declared in the order of need: the folder, then the settings document inside it, then the
    // store that works on that document.
    QTemporaryDir folder;
    platform::JsonFileUserDefaults defaults{documentPath()};
    UserDefaultsGlossaryTermsStore store{defaults};
};

TEST_F(GlossaryStoreTest, NothingStoredIsUnavailableWithoutIssueAndWritesNothing)
{
    const GlossaryDocumentLoadOutcome outcome = store.loadGlossaryDocumentOutcome();
    EXPECT_EQ(outcome.kind, Kind::unavailable);
    EXPECT_FALSE(outcome.issue.has_value());
    EXPECT_TRUE(outcome.document().entries.empty());
    EXPECT_TRUE(store.loadGlossaryTerms().isEmpty());
    // Looking for terms must not create a document as a side effect, so the file opened afresh has
    // no keys.
    EXPECT_TRUE(reread()->keys().isEmpty());
}

TEST_F(GlossaryStoreTest, ALegacyListIsMigratedAsStoredAndReadsBackFromTheSettingsDocument)
{
    defaults.setData(legacyKey, R"(["Foo"," foo ",""])");
    const GlossaryDocumentLoadOutcome outcome = store.loadGlossaryDocumentOutcome();
    EXPECT_EQ(outcome.kind, Kind::migratedFromLegacy);
    // Migration copies the list as it stands, with the case variant, the spaces and the empty
    // term. The cleaning happens on reading: `phase1Terms` reduces the three entries to "Foo".
    EXPECT_EQ(outcome.document(), GlossaryDocumentV1::withTerms({"Foo", " foo ", ""}));
    EXPECT_EQ(outcome.document().phase1Terms(), QStringList{"Foo"});

    // No save was called: the load itself wrote the migrated document, so it is already there for
    // the next launch.
    const auto next = reread();
    const QJsonObject written = json(next->dataValue(documentKey)).toObject();
    EXPECT_EQ(written.value("version"), 1);
    const QJsonArray entries = written.value("entries").toArray();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].toObject(), (QJsonObject{{"kind", "term"}, {"value", " foo "}}));
    // The legacy list stays as it was.
    EXPECT_EQ(json(next->dataValue(legacyKey)), QJsonArray({"Foo", " foo ", ""}));

    UserDefaultsGlossaryTermsStore nextLaunch(*next);
    // The migrated document is now found first, so the outcome is a plain load and the migration
    // does not run again.
    EXPECT_EQ(nextLaunch.loadGlossaryDocumentOutcome().kind, Kind::loaded);
    EXPECT_EQ(nextLaunch.loadGlossaryTerms(), QStringList{"Foo"});
}

// A stored document that cannot be used, and the issue the load must report for it.
struct UnusableCase {
    const char* name;
    const char* document;
    std::optional<GlossaryDocumentV1LoadIssue> issue;
};

class GlossaryUnusableDocumentTest : public GlossaryStoreTest,
                                     public testing::WithParamInterface<UnusableCase> {};

TEST_P(GlossaryUnusableDocumentTest, FallsBackToTheLegacyListAndOverwritesNothing)
{
    // Kept as bytes, so that the later comparison shows the unusable document was not touched, not
    // even reformatted.
    const QByteArray stored = GetParam().document;
    defaults.setData(documentKey, stored);
    // Without a legacy list there is nothing to use: callers see an empty document.
    GlossaryDocumentLoadOutcome outcome = store.loadGlossaryDocumentOutcome();
    EXPECT_EQ(outcome.kind, Kind::unavailable);
    EXPECT_EQ(outcome.issue, GetParam().issue);
    EXPECT_TRUE(outcome.document().entries.empty());

    defaults.setData(legacyKey, R"(["Alpha","Beta"])");
    outcome = store.loadGlossaryDocumentOutcome();
    EXPECT_EQ(outcome.kind, Kind::legacyFallback);
    // The fallback does not hide the problem: the issue is still reported next to the terms from
    // the older list.
    EXPECT_EQ(outcome.issue, GetParam().issue);
    EXPECT_EQ(outcome.document().phase1Terms(), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(reread()->dataValue(documentKey), stored);

    // The next save replaces both keys.
    store.saveGlossaryTerms({"Gamma"});
    EXPECT_EQ(store.loadGlossaryDocumentOutcome().kind, Kind::loaded);
    EXPECT_EQ(json(reread()->dataValue(legacyKey)), QJsonArray({"Gamma"}));
}

// A well-formed document of another version reports that version's number. The remaining cases
// have a wrong kind, a missing field, a version stored as text or broken JSON, and are reported as
// undecodable.
INSTANTIATE_TEST_SUITE_P(
    Documents, GlossaryUnusableDocumentTest,
    testing::Values(UnusableCase{"versionTwo", R"({"version":2,"entries":[]})",
                                 GlossaryDocumentV1LoadIssue::unsupportedVersion(2)},
                    UnusableCase{"kindOtherThanTerm",
                                 R"({"version":1,"entries":[{"kind":"phrase","value":"x"}]})",
                                 GlossaryDocumentV1LoadIssue::undecodable()},
                    UnusableCase{"noEntries", R"({"version":1})",
                                 GlossaryDocumentV1LoadIssue::undecodable()},
                    UnusableCase{"versionAsText", R"({"version":"1","entries":[]})",
                                 GlossaryDocumentV1LoadIssue::undecodable()},
                    UnusableCase{"damagedJson", R"({"version":1,"entr)",
                                 GlossaryDocumentV1LoadIssue::undecodable()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlossaryStoreTest, UsableTermsAreTrimmedFirstSpellingsWithoutBlanks)
{
    // " Alpha " is trimmed and comes first, so its spelling stays; "alpha" and "ALPHA" are case
    // variants of it and fall away, as does the empty term.
    EXPECT_EQ(
        GlossaryDocumentV1::withTerms({" Alpha ", "alpha", "ALPHA", "", "Beta"}).phase1Terms(),
        (QStringList{"Alpha", "Beta"}));
    // Diacritics still count as a difference.
    EXPECT_EQ(GlossaryDocumentV1::withTerms({"Resume", "Résumé", "résumé"}).phase1Terms(),
              (QStringList{"Resume", "Résumé"}));
}

TEST_F(GlossaryStoreTest, SavingTermsNormalisesThemUnderBothKeys)
{
    // Here the terms are cleaned before they are written: " x " becomes "x", "X" is dropped as its
    // variant, and "y" stays. Both keys receive the same two terms.
    store.saveGlossaryTerms({" x ", "X", "y"});
    const auto next = reread();
    EXPECT_EQ(json(next->dataValue(documentKey)).toObject().value("entries"),
              QJsonArray({QJsonObject{{"kind", "term"}, {"value", "x"}},
                          QJsonObject{{"kind", "term"}, {"value", "y"}}}));
    EXPECT_EQ(json(next->dataValue(legacyKey)), QJsonArray({"x", "y"}));

    // A document is stored as given; only its usable terms fold case variants.
    store.saveGlossaryDocument(GlossaryDocumentV1::withTerms({"a", "A"}));
    EXPECT_EQ(json(reread()->dataValue(legacyKey)), QJsonArray({"a", "A"}));
    EXPECT_EQ(store.loadGlossaryTerms(), QStringList{"a"});
}

// A valid learned entry in which a test varies the application, the confidence or the status. The
// id is always the same, so a document built from two of these also shows that entries are not
// merged by id.
QJsonObject learnedEntry(const QString& app, const QJsonValue& confidence,
                         const QString& status = "active")
{
    return {{"id", "5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D"},
            {"value", "Postgres"},
            {"appBundleIdentifier", app},
            {"confidence", confidence},
            {"evidenceCount", 3},
            {"status", status},
            {"createdAt", 0},
            {"updatedAt", 86400.5}};
}

// Takes the version as a parameter, so that tests can also build documents the store must refuse.
QByteArray learningDocument(qint64 version, const QJsonArray& entries)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"entries", entries}}).toJson();
}

TEST_F(GlossaryStoreTest, LearnedEntriesDecodeWithClampedConfidenceAndTheReferenceDate)
{
    // Confidence is limited to the range from 0 to 1 instead of being refused: 1.7 is read as 1.0
    // and -0.2 as 0.0.
    defaults.setData(learningKey, learningDocument(2, {learnedEntry("thunderbird", 1.7),
                                                       learnedEntry(" org.example.Notes ", -0.2)}));
    const GlossaryLearningDocumentV2 document = store.loadGlossaryLearningDocument();
    ASSERT_EQ(document.entries.size(), 2u);
    const LearnedGlossaryEntryV2& first = document.entries[0];
    // Ids are compared by value, so the lower-case text here equals the upper-case one in the
    // stored entry.
    EXPECT_EQ(first.id, QUuid::fromString(QString("5b1c3a8e-3f6d-4a7b-9c2e-1d0f2a3b4c5d")));
    EXPECT_EQ(first.confidence, 1.0);
    EXPECT_EQ(document.entries[1].confidence, 0.0);
    EXPECT_EQ(first.status, LearnedGlossaryEntryStatus::active);
    EXPECT_EQ(first.evidenceCount, 3);
    EXPECT_EQ(first.createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // Times are stored as seconds since the start of 2001 in UTC. 86400.5 is one day and half a
    // second, hence 2 January at 00:00:00.500.
    EXPECT_EQ(first.updatedAt, QDateTime(QDate(2001, 1, 2), QTime(0, 0, 0, 500), Qt::UTC));

    // Saved and loaded again, the padded application identifier keeps its spaces.
    store.saveGlossaryLearningDocument(document);
    const auto next = reread();
    UserDefaultsGlossaryTermsStore nextLaunch(*next);
    const GlossaryLearningDocumentV2 again = nextLaunch.loadGlossaryLearningDocument();
    EXPECT_EQ(again, document);
    EXPECT_EQ(again.entries[1].appIdentifier, " org.example.Notes ");
    const QJsonObject written =
        json(reread()->dataValue(learningKey)).toObject().value("entries").toArray()[0].toObject();
    // Writing uses the same form as reading: the id in upper case without braces, and the time as
    // a number of seconds.
    EXPECT_EQ(written.value("id"), "5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D");
    EXPECT_EQ(written.value("createdAt"), 0);
}

TEST_F(GlossaryStoreTest, OneBadLearnedEntryOrVersionMakesTheWholeDocumentEmpty)
{
    // One defect per document. In the second, the first entry is good and the other has a blank
    // application, which is enough to lose both.
    const std::vector<std::pair<const char*, QByteArray>> documents = {
        {"version 3", learningDocument(3, {learnedEntry("thunderbird", 0.5)})},
        {"blank application",
         learningDocument(2, {learnedEntry("thunderbird", 0.5), learnedEntry("   ", 0.5)})},
        {"unknown status", learningDocument(2, {learnedEntry("thunderbird", 0.5, "maybe")})},
        {"not JSON", "{"},
    };
    for (const auto& [name, data] : documents) {
        defaults.setData(learningKey, data);
        EXPECT_TRUE(store.loadGlossaryLearningDocument().entries.empty()) << name;
        // Nothing is written: the stored data stays until the next save.
        EXPECT_EQ(defaults.dataValue(learningKey), data) << name;
    }
    // The store just returns an empty document; the decoding functions give the reason. The second
    // check passes no entries, so the version alone causes the refusal.
    EXPECT_EQ(LearnedGlossaryEntryV2::fromJson(learnedEntry(" ", 0.5)).error(),
              "appBundleIdentifier must not be empty");
    EXPECT_EQ(GlossaryLearningDocumentV2::decode(learningDocument(3, {})).error(),
              "Unsupported glossary learning document version");
}

} // namespace
} // namespace rezuror
