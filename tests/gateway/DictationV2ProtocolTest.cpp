/*
 * Checks the dictation protocol's wire format with no network: the gateway address derived from an
 * API base, the binary audio frame, the JSON control messages and the decoding of server events.
 * Address and event rules are tables whose rows run through one parameterised body each, so a new
 * rule is a new row. Frames and controls are compared as whole literals, which fixes member order,
 * letter case and escaping as well as values. The literals for frames and controls spell out the
 * bytes of one shared id, so id and literals must change together.
 */
#include "gateway/DictationV2Controls.h"
#include "gateway/DictationV2Endpoint.h"
#include "gateway/DictationV2PCMFrame.h"
#include "gateway/DictationV2ServerEvent.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Written in upper case here and in the expected controls, as raw bytes in the expected frame, and
// in lower case in the event messages. Changing it means changing all of these.
const QUuid exampleID = QUuid::fromString(u"6B1D2E3F-4A5B-4C6D-8E7F-9012A3B4C5D6");

// One rule per row. The name becomes the suffix of the generated test's name, so it must be unique
// in the table and hold only letters, digits or underscores.
struct EndpointCase {
    const char* name;
    const char* baseURL;
    const char* endpoint; // nullptr: none
};

class EndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointTest, DerivesTheGatewayAddressFromTheAPIBase)
{
    const EndpointCase& c = GetParam();
    const std::optional<QUrl> endpoint =
        DictationV2Endpoint::fromAPIBaseURL(QUrl(QString::fromUtf8(c.baseURL)));
    // A null endpoint marks a base address that has to be refused. The streamed text dereferences
    // the optional, which is sound because gtest evaluates it only when the expectation fails,
    // that is when an endpoint is present.
    if (!c.endpoint) {
        EXPECT_FALSE(endpoint) << endpoint->toString().toStdString();
        return;
    }
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->toString().toStdString(), c.endpoint);
}

// The scheme maps http to ws and https to wss, while ws and wss pass through; any other scheme, a
// missing host or a relative address gives none. Slashes at both ends of the path collapse before
// /v2/dictation is added, so "//a/b//" becomes "/a/b/v2/dictation". Port and query survive, with
// the query after the new path: "/x?region=eu" becomes "/x/v2/dictation?region=eu".
INSTANTIATE_TEST_SUITE_P(
    Rules, EndpointTest,
    ::testing::Values(
        EndpointCase{"httpsWithPath", "https://api.example.com/api/",
                     "wss://api.example.com/api/v2/dictation"},
        EndpointCase{"noPath", "https://api.example.com", "wss://api.example.com/v2/dictation"},
        EndpointCase{"slashOnly", "https://api.example.com/", "wss://api.example.com/v2/dictation"},
        EndpointCase{"innerSlashesKept", "https://h.example.com//a/b//",
                     "wss://h.example.com/a/b/v2/dictation"},
        EndpointCase{"httpBecomesWs", "http://127.0.0.1:8787/api/",
                     "ws://127.0.0.1:8787/api/v2/dictation"},
        EndpointCase{"portAndQueryKept", "https://h.example.com:8443/x?region=eu",
                     "wss://h.example.com:8443/x/v2/dictation?region=eu"},
        EndpointCase{"wssKept", "wss://h.example.com", "wss://h.example.com/v2/dictation"},
        EndpointCase{"wsKept", "ws://127.0.0.1:9/", "ws://127.0.0.1:9/v2/dictation"},
        EndpointCase{"upperCaseHttps", "HTTPS://h.example.com", "wss://h.example.com/v2/dictation"},
        EndpointCase{"ftpRefused", "ftp://h.example.com/", nullptr},
        EndpointCase{"noHost", "https:///path", nullptr},
        EndpointCase{"relative", "/api", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked example of the frame layout, byte for byte.
TEST(DictationV2PCMFrameTest, EncodesTheWorkedExample)
{
    const QByteArray samples = QByteArray::fromHex("E803FEFF"); // 1000 and -2, little-endian
    // The frame is two leading bytes, the sixteen id bytes in RFC 4122 order, the sequence in
    // eight bytes, then the samples untouched. Sequence 258 is 0x0102 and must end in 01 02: the
    // sequence is big-endian although the samples are little-endian, and two different bytes make
    // a swap visible.
    const QByteArray frame = DictationV2PCMFrame{exampleID, 258, samples}.encodedData();
    EXPECT_EQ(frame.toHex(' ').toUpper().toStdString(),
              "02 01 6B 1D 2E 3F 4A 5B 4C 6D 8E 7F 90 12 A3 B4 C5 D6 "
              "00 00 00 00 00 00 01 02 E8 03 FE FF");
}

TEST(DictationV2PCMFrameTest, EmptyChunkIsTheHeaderAlone)
{
    // An empty chunk still makes a valid frame with its own sequence number. Offset 18 skips the 2
    // leading bytes and the 16 id bytes; the 8 sequence bytes that remain bring the header to 26.
    const QByteArray frame = DictationV2PCMFrame{exampleID, 1, {}}.encodedData();
    EXPECT_EQ(frame.size(), DictationV2PCMFrame::headerSize);
    EXPECT_EQ(frame.mid(18).toHex().toStdString(), "0000000000000001");
}

TEST(DictationV2ControlCodecTest, PrepareWithoutContextCarriesTheEmptyObject)
{
    // With neither an app context nor a glossary the context member is still written, as an empty
    // object. Prepare carries sequence 0, which leaves 1 for the first audio frame.
    const auto encoded =
        DictationV2ControlCodec::encodedPrepare(exampleID, std::nullopt, std::nullopt);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(
        encoded->toStdString(),
        R"({"type":"prepare","version":2,"utteranceId":"6B1D2E3F-4A5B-4C6D-8E7F-9012A3B4C5D6",)"
        R"("sequence":0,"audioFormat":{"encoding":"pcm_s16le","sampleRateHertz":16000,)"
        R"("channels":1},"context":{}})");
}

TEST(DictationV2ControlCodecTest, PrepareEmbedsBothDocumentsWithEscapedSlashes)
{
    // appIdentifier goes out under the key appBundleIdentifier, and its slash must be escaped just
    // like those in the glossary terms.
    AppContextSnapshotV1 app;
    app.appIdentifier = QStringLiteral("org.kde/kate");
    const auto encoded = DictationV2ControlCodec::encodedPrepare(
        exampleID, app,
        GlossaryDocumentV1::withTerms({QStringLiteral("a/b"), QStringLiteral("Zürich")}));
    ASSERT_TRUE(encoded);
    // The key with its quotes and colon is 10 characters long, so start lands on the context's
    // opening brace. Context is the last member, so leaving off one more byte drops the brace that
    // closes the whole message.
    const qsizetype start = encoded->indexOf("\"context\":") + 10;
    const QByteArray context = encoded->mid(start, encoded->size() - start - 1);
    // Slashes are written as \/ but the ü stays as plain UTF-8, so only the slash costs an extra
    // byte. Absent optional fields of the app context are left out, while selectedTextWasTruncated
    // is written even when false.
    EXPECT_EQ(context.toStdString(),
              R"({"appContext":{"version":1,"appBundleIdentifier":"org.kde\/kate",)"
              R"("selectedTextWasTruncated":false},"glossary":{"version":1,"entries":[)"
              R"({"kind":"term","value":"a\/b"},{"kind":"term","value":"Zürich"}]}})");
    // Still JSON that reads back to the same values.
    const QJsonObject parsed = QJsonDocument::fromJson(*encoded).object();
    EXPECT_EQ(parsed.value("context")
                  .toObject()
                  .value("glossary")
                  .toObject()
                  .value("entries")[0]
                  .toObject()
                  .value("value")
                  .toString(),
              QStringLiteral("a/b"));
}

// A glossary whose context encodes to `targetBytes`, built from slashes (two bytes each
// once escaped) and one padding term.
GlossaryDocumentV1 glossaryOfContextSize(qsizetype targetBytes)
{
    // The second term starts empty so that base counts all the fixed text around it. The padding
    // then makes up the difference exactly, because each x is one byte and needs no escape.
    // targetBytes must not be below base, or the result cannot have the size asked for.
    const QString slashes(100, u'/');
    GlossaryDocumentV1 glossary = GlossaryDocumentV1::withTerms({slashes, QString()});
    const qsizetype base = DictationV2ContextPayload{std::nullopt, glossary}.encoded().size();
    // Relies on withTerms keeping the empty string as the second entry.
    glossary.entries[1].value = QString(targetBytes - base, u'x');
    return glossary;
}

TEST(DictationV2ControlCodecTest, ContextLimitIsExactlyFourKilobytesCountingEscapes)
{
    // The limit applies to encoded bytes: the 100 slashes count as 200. A check on the unescaped
    // text would let contexts through that are up to 100 bytes too long here.
    const GlossaryDocumentV1 atLimit = glossaryOfContextSize(4096);
    // Proves the helper hit its target first; otherwise the limit checks below would say nothing
    // about the exact boundary.
    ASSERT_EQ((DictationV2ContextPayload{std::nullopt, atLimit}.encoded().size()), 4096);
    EXPECT_TRUE(DictationV2ControlCodec::encodedPrepare(exampleID, std::nullopt, atLimit));

    // One byte more is refused with an error of its own, and no message is produced.
    const GlossaryDocumentV1 overLimit = glossaryOfContextSize(4097);
    const auto refused =
        DictationV2ControlCodec::encodedPrepare(exampleID, std::nullopt, overLimit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), DictationV2ProtocolError::Code::prepareContextTooLarge);
}

TEST(DictationV2ControlCodecTest, FlushAndCancelCarryTheirSequence)
{
    EXPECT_EQ(
        (DictationV2FlushControl{exampleID, 4}.encoded().toStdString()),
        R"({"type":"flush","version":2,"utteranceId":"6B1D2E3F-4A5B-4C6D-8E7F-9012A3B4C5D6","sequence":4})");
    // 9007199254740991 is 2^53 - 1, the end of the range in which a double holds every integer
    // exactly. It must appear digit for digit, not rounded or in exponent form.
    EXPECT_EQ(
        (DictationV2CancelControl{exampleID, 9007199254740991ULL}.encoded().toStdString()),
        R"({"type":"cancel","version":2,"utteranceId":"6B1D2E3F-4A5B-4C6D-8E7F-9012A3B4C5D6","sequence":9007199254740991})");
}

// ---- server events ------------------------------------------------------------------------

using Kind = DictationV2ServerEvent::Kind;

// A row fills only the fields its kind is checked for. Rows for partial, revision and final must
// set text, and finals rawTranscript too, because the test compares them with strings and a null
// pointer there is undefined behaviour.
struct EventCase {
    const char* name;
    const char* json;
    std::optional<Kind> kind; // none: the message does not decode
    // Stays false for messages whose decoded event carries no id, even when the JSON had one:
    // "flushed" names its utterance, yet its acknowledged event is expected without it.
    bool hasID = false;
    const char* text = nullptr; // partial/revision text, or the final's transcript
    const char* rawTranscript = nullptr;
    // No value means the field was absent or null. A blank field gives a value that is empty, so "
    // " is expected as QString(), which compares equal to any empty string.
    std::optional<QString> formatted; // the final's formatted text
    TranscriptionResultSource source = TranscriptionResultSource::realtime;
    std::optional<SmartInsertionRecommendation> recommendation;
};

class ServerEventTest : public ::testing::TestWithParam<EventCase> {};

// Runs every row of the table below: no kind means decode must return nothing, otherwise kind, id
// and the fields that belong to the kind are compared.
TEST_P(ServerEventTest, DecodesAsTheProtocolSays)
{
    const EventCase& c = GetParam();
    // Every capital "ID" in a row is replaced, so no other text in a row may contain those
    // letters; "utteranceId" is untouched because of its small d. The id put in is in lower case,
    // which also shows that decoding does not depend on letter case.
    QByteArray json = QByteArray(c.json).replace("ID", "6b1d2e3f-4a5b-4c6d-8e7f-9012a3b4c5d6");
    const std::optional<DictationV2ServerEvent> event = DictationV2ServerEvent::decode(json);
    if (!c.kind) {
        EXPECT_FALSE(event) << "decoded as kind " << int(event->kind);
        return;
    }
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, *c.kind);
    // Checked for every kind, so an id that turns up where none is expected fails as well.
    EXPECT_EQ(event->utteranceID.has_value(), c.hasID);
    if (c.hasID) {
        EXPECT_EQ(*event->utteranceID, exampleID);
    }
    if (*c.kind == Kind::partial || *c.kind == Kind::revision) {
        EXPECT_EQ(event->text.toStdString(), c.text);
    }
    if (*c.kind == Kind::final) {
        EXPECT_EQ(event->terminalFinal.transcript.toStdString(), c.text);
        EXPECT_EQ(event->terminalFinal.rawTranscript.toStdString(), c.rawTranscript);
        EXPECT_EQ(event->terminalFinal.formattedTranscript, c.formatted);
        EXPECT_EQ(event->terminalFinal.resultSource, c.source);
        EXPECT_EQ(event->terminalFinal.insertionRecommendation, c.recommendation);
    }
}

using R = SmartInsertionRecommendation;
using S = TranscriptionResultSource;

// Three outcomes are kept apart. A missing type, a non-object or a transcript of the wrong type
// does not decode at all; an unknown type, a missing required field or a source outside the list
// is invalid; a final that names its utterance but has no usable text is an unusableFinal.
// Partials and revisions keep their spaces, finals are trimmed. A final without resultSource
// counts as realtime, yet an explicit "realtime" is not accepted. A recommendation that is null or
// unknown becomes clipboardOnly, while an absent one stays absent.
INSTANTIATE_TEST_SUITE_P(
    Rules, ServerEventTest,
    ::testing::Values(
        EventCase{"partialKeepsSpaces",
                  R"({"type":"partial","utteranceId":"ID","transcript":" hi  "})", Kind::partial,
                  true, " hi  "},
        EventCase{"partialWithNumberFails",
                  R"({"type":"partial","utteranceId":"ID","transcript":3})", std::nullopt},
        EventCase{"partialWithoutTranscriptInvalid", R"({"type":"partial","utteranceId":"ID"})",
                  Kind::invalid},
        EventCase{"partialWithoutIDInvalid", R"({"type":"partial","transcript":"x"})",
                  Kind::invalid},
        EventCase{"revisionUntrimmed",
                  R"({"type":"revision","utteranceId":"ID","transcript":" a "})", Kind::revision,
                  true, " a "},
        EventCase{"olderFinalTrimmed",
                  "{\"type\":\"final\",\"utteranceId\":\"ID\",\"transcript\":\"  word \\n\"}",
                  Kind::final, true, "word", "word", std::nullopt, S::realtime},
        EventCase{"serverFormatted",
                  R"({"type":"final","utteranceId":"ID","resultSource":"serverFormatted",)"
                  R"("rawTranscript":" hello world ","formattedTranscript":" Hello, world. ",)"
                  R"("transcript":"ignored","insertionRecommendation":"insert"})",
                  Kind::final, true, "Hello, world.", "hello world",
                  QStringLiteral("Hello, world."), S::serverFormatted, R::insert},
        EventCase{"serverASRLocalFormatUsesRaw",
                  R"({"type":"final","utteranceId":"ID","resultSource":"serverASRLocalFormat",)"
                  R"("rawTranscript":"raw text","formattedTranscript":"  "})",
                  Kind::final, true, "raw text", "raw text", QString(), S::serverASRLocalFormat},
        EventCase{"nullFormattedIsAbsent",
                  R"({"type":"final","utteranceId":"ID","resultSource":"serverASRLocalFormat",)"
                  R"("rawTranscript":"raw","formattedTranscript":null})",
                  Kind::final, true, "raw", "raw", std::nullopt, S::serverASRLocalFormat},
        EventCase{"unknownRecommendationIsClipboardOnly",
                  R"({"type":"final","utteranceId":"ID","resultSource":"serverASRLocalFormat",)"
                  R"("rawTranscript":"raw","insertionRecommendation":"shout"})",
                  Kind::final, true, "raw", "raw", std::nullopt, S::serverASRLocalFormat,
                  R::clipboardOnly},
        EventCase{"nullRecommendationIsClipboardOnly",
                  R"({"type":"final","utteranceId":"ID","resultSource":"serverASRLocalFormat",)"
                  R"("rawTranscript":"raw","insertionRecommendation":null})",
                  Kind::final, true, "raw", "raw", std::nullopt, S::serverASRLocalFormat,
                  R::clipboardOnly},
        // Finals that name their utterance but carry no usable text end that utterance only.
        EventCase{
            "serverFormattedWithoutFormattedText",
            R"({"type":"final","utteranceId":"ID","resultSource":"serverFormatted","rawTranscript":"raw"})",
            Kind::unusableFinal, true},
        EventCase{"serverFormattedBlankFormattedText",
                  R"({"type":"final","utteranceId":"ID","resultSource":"serverFormatted",)"
                  R"("rawTranscript":"raw","formattedTranscript":"   "})",
                  Kind::unusableFinal, true},
        EventCase{
            "realtimeSourceNotAccepted",
            R"({"type":"final","utteranceId":"ID","resultSource":"realtime","rawTranscript":"raw"})",
            Kind::unusableFinal, true},
        EventCase{
            "cloudReplayNotAccepted",
            R"({"type":"final","utteranceId":"ID","resultSource":"cloudReplay","rawTranscript":"raw"})",
            Kind::unusableFinal, true},
        EventCase{"blankAudioMarkerFinal",
                  R"({"type":"final","utteranceId":"ID","transcript":" [BLANK_AUDIO] "})",
                  Kind::unusableFinal, true},
        EventCase{
            "sourceOutsideTheListInvalid",
            R"({"type":"final","utteranceId":"ID","resultSource":"magic","rawTranscript":"raw"})",
            Kind::invalid},
        EventCase{
            "nullSourceInvalid",
            R"({"type":"final","utteranceId":"ID","resultSource":null,"rawTranscript":"raw"})",
            Kind::invalid},
        EventCase{"finalWithoutIDInvalid", R"({"type":"final","transcript":"x"})", Kind::invalid},
        EventCase{"errorWithoutID", R"({"type":"error"})", Kind::error, false},
        EventCase{"errorWithID", R"({"type":"error","utteranceId":"ID"})", Kind::error, true},
        EventCase{"preparedWithMalformedID", R"({"type":"prepared","utteranceId":"not-a-uuid"})",
                  Kind::prepared, false},
        EventCase{"preparedWithNumberID", R"({"type":"prepared","utteranceId":7})", Kind::prepared,
                  false},
        EventCase{"flushedAcknowledges", R"({"type":"flushed","utteranceId":"ID"})",
                  Kind::acknowledged},
        EventCase{"cancelledAcknowledges", R"({"type":"cancelled"})", Kind::acknowledged},
        EventCase{"cancelledMisspelledInvalid", R"({"type":"canceled"})", Kind::invalid},
        EventCase{"capitalisedTypeInvalid",
                  R"({"type":"Partial","utteranceId":"ID","transcript":"x"})", Kind::invalid},
        EventCase{"missingTypeFails", R"({"utteranceId":"ID"})", std::nullopt},
        EventCase{"notAnObjectFails", R"(["type"])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
