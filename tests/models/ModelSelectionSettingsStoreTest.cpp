/*
 * Pins down how model choices and two related settings are stored in user defaults and read back.
 * An in-memory store stands in for the real one, so tests can inspect the raw value after a save
 * or plant one before a load. A value that is absent, malformed or of the wrong type is never
 * reported as an error: selections load as nothing, the notes backend falls back to offline and
 * the idle-unload switch to false.
 */
#include "models/TranscriptionModelSelection.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
#include "models/UserDefaultsModelWarmUpSettingsStore.h"
#include "models/UserDefaultsNotesBackendSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <unordered_set>

namespace rezuror {
namespace {

using Selection = TranscriptionModelSelection;

TEST(TranscriptionModelSelection, IdsEqualityAndHashingFollowTheCaseAndPayload)
{
    // An ID joins the case, and for the cloud the provider and model, with dots. An empty model ID
    // is allowed and leaves the trailing dot, as in "offline.".
    EXPECT_EQ(Selection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3).id(),
              "cloud.deepgram.deepgramNova3");
    EXPECT_EQ(Selection::offline("").id(), "offline.");
    EXPECT_EQ(Selection::offline("whisper-tiny-en").id(), "offline.whisper-tiny-en");

    const auto nova3 = Selection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    // Shares its provider with `nova3`, so a comparison that ignored the model would wrongly call
    // them equal.
    const auto nova2 = Selection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova2);
    EXPECT_NE(nova3, nova2);
    EXPECT_NE(nova3.id(), nova2.id());
    EXPECT_EQ(Selection::offline("a"), Selection::offline("a"));
    EXPECT_NE(Selection::offline("a"), Selection::offline("b"));
    EXPECT_NE(Selection::offline(""), nova3);

    // Five entries with "a" and `nova3` each given twice: equal values must hash alike for the set
    // to end up with 3.
    std::unordered_set<Selection> set{nova3, nova2, Selection::offline("a"),
                                      Selection::offline("a"), nova3};
    EXPECT_EQ(set.size(), 3u);
}

TEST(UserDefaultsModeModelSelectionSettingsStore, SavesCompactDocumentsAndLoadsThemBack)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsModeModelSelectionSettingsStore store(defaults);
    EXPECT_EQ(store.loadDictationModelSelection(), std::nullopt);
    EXPECT_EQ(store.loadMeetingModelSelection(), std::nullopt);

    store.saveDictationModelSelection(Selection::offline(""));
    const auto document = defaults.dataValue("dictation.model.selection");
    ASSERT_TRUE(document.has_value());
    EXPECT_FALSE(document->contains('\n'));
    EXPECT_FALSE(document->contains(' '));
    // Compares parsed objects, so the order of keys in the stored text doesn't matter. The checks
    // above cover the compact form, with neither spaces nor line breaks.
    EXPECT_EQ(QJsonDocument::fromJson(*document).object(),
              (QJsonObject{{"type", "offline"}, {"modelID", ""}}));
    // An empty model ID comes back as a real selection, distinct from the `nullopt` of a key that
    // was never saved.
    EXPECT_EQ(store.loadDictationModelSelection(), Selection::offline(""));
    EXPECT_EQ(store.loadMeetingModelSelection(), std::nullopt) << "the two keys are independent";

    const auto groq =
        Selection::cloud(CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo);
    store.saveMeetingModelSelection(groq);
    EXPECT_EQ(QJsonDocument::fromJson(*defaults.dataValue("meeting.model.selection")).object(),
              (QJsonObject{
                  {"type", "cloud"}, {"provider", "groq"}, {"model", "groqWhisperLargeV3Turbo"}}));
    EXPECT_EQ(store.loadMeetingModelSelection(), groq);
    // Saving the meeting choice must leave the dictation choice as it was.
    EXPECT_EQ(store.loadDictationModelSelection(), Selection::offline(""));
}

TEST(UserDefaultsModeModelSelectionSettingsStore, DecodesLenientlyAndRefusesWhatItCannotRead)
{
    // The first three documents load: provider and model needn't belong together, key order and
    // extra keys are ignored, and an offline document may carry an unknown provider. The others
    // yield nothing, because a field is absent or of the wrong type, a name is unknown or differs
    // in case ("Groq", "Offline"), the top level is an array, or the text isn't JSON at all.
    struct Case {
        const char* document;
        std::optional<Selection> expected;
    } cases[] = {
        {R"({"type":"cloud","provider":"groq","model":"deepgramNova3"})",
         Selection::cloud(CloudSTTProvider::groq, CloudSTTModel::deepgramNova3)},
        {R"({"model":"openAIMiniTranscribe","extra":[1,2],"provider":"openAI","type":"cloud"})",
         Selection::cloud(CloudSTTProvider::openAI, CloudSTTModel::openAIMiniTranscribe)},
        {R"({"modelID":"whisper-base-en","type":"offline","provider":"nobody"})",
         Selection::offline("whisper-base-en")},
        {R"({"type":"offline"})", std::nullopt},
        {R"({"type":"local","modelID":"x"})", std::nullopt},
        {R"({"type":"Offline","modelID":"x"})", std::nullopt},
        {R"({"type":"cloud","provider":"groq"})", std::nullopt},
        {R"({"type":"cloud","provider":"Groq","model":"deepgramNova3"})", std::nullopt},
        {R"({"type":"cloud","provider":"groq","model":"nova3"})", std::nullopt},
        {R"({"type":"offline","modelID":5})", std::nullopt},
        {R"(["offline"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    platform::InMemoryUserDefaults defaults;
    UserDefaultsModeModelSelectionSettingsStore store(defaults);
    for (const Case& c : cases) {
        // Each case overwrites the same key, so one store reads them in turn; a store that kept
        // its first answer would fail here.
        defaults.setData("dictation.model.selection", QByteArray(c.document));
        EXPECT_EQ(store.loadDictationModelSelection(), c.expected) << c.document;
    }
    // A document stored as text rather than data is not a stored selection.
    defaults.setString("meeting.model.selection", R"({"type":"offline","modelID":"x"})");
    EXPECT_EQ(store.loadMeetingModelSelection(), std::nullopt);
}

TEST(UserDefaultsNotesBackendSettingsStore, OnlyExactlyCloudIsCloud)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsNotesBackendSettingsStore store(defaults);
    // Nothing is stored yet, so this is the default.
    EXPECT_EQ(store.loadNotesTranscriptionBackend(), NotesTranscriptionBackend::offline);
    struct Case {
        // A `QVariant` lets the cases vary the type as well as the text: the bytes "cloud" count
        // as offline although the string "cloud" does not.
        QVariant stored;
        NotesTranscriptionBackend expected;
    } cases[] = {
        {QString("cloud"), NotesTranscriptionBackend::cloud},
        {QString("Cloud"), NotesTranscriptionBackend::offline},
        {QString("offline"), NotesTranscriptionBackend::offline},
        {QString(""), NotesTranscriptionBackend::offline},
        {true, NotesTranscriptionBackend::offline},
        {QByteArray("cloud"), NotesTranscriptionBackend::offline},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(defaults.set("dictation.notes.transcription.backend", c.stored));
        EXPECT_EQ(store.loadNotesTranscriptionBackend(), c.expected)
            << c.stored.toString().toStdString();
    }
    store.saveNotesTranscriptionBackend(NotesTranscriptionBackend::cloud);
    // Reads the raw string, because the saved spelling must be the exact one the loader accepts.
    EXPECT_EQ(defaults.stringValue("dictation.notes.transcription.backend"), "cloud");
    store.saveNotesTranscriptionBackend(NotesTranscriptionBackend::offline);
    EXPECT_EQ(defaults.stringValue("dictation.notes.transcription.backend"), "offline");
}

TEST(UserDefaultsModelWarmUpSettingsStore, OnlyABooleanCounts)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsModelWarmUpSettingsStore store(defaults);
    EXPECT_FALSE(store.loadUnloadModelWhenIdleEnabled());
    // The text "true" is not converted to a boolean, so the switch stays off.
    defaults.setString("dictation.model.warmup.unload.when.idle", "true");
    EXPECT_FALSE(store.loadUnloadModelWhenIdleEnabled());
    // Replaces the text under the same key with a real boolean, after which the load returns true.
    store.saveUnloadModelWhenIdleEnabled(true);
    EXPECT_EQ(defaults.boolValue("dictation.model.warmup.unload.when.idle"), true);
    EXPECT_TRUE(store.loadUnloadModelWhenIdleEnabled());
}

} // namespace
} // namespace rezuror
