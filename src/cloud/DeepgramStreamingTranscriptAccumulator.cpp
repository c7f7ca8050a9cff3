/*
 * Decodes Deepgram's streaming messages strictly and folds them into a growing list of finalized
 * segments plus one replaceable interim text. ingest passes each message through decode, groups
 * its words by speaker and then either appends a segment or overwrites the interim state.
 * liveUpdate, finalizedTranscript and finalTranscript only read that state, so they can be called
 * between messages. Messages must be ingested in the order they arrive, since that order alone
 * decides the order of the text.
 */
#include "cloud/DeepgramStreamingTranscriptAccumulator.h"

#include "cloud/CloudJsonDecoding.h"
#include "platform/foundation/StrictJsonInteger.h"

#include <QJsonArray>
#include <QStringList>

namespace rezuror {

namespace {

// An empty field means the member was absent or null; a wrongly typed one never gets this far,
// because decode then drops the whole message.
struct ResultWord {
    std::optional<QString> word;
    std::optional<QString> punctuatedWord;
    std::optional<qint64> speaker;
};

// Carries the first alternative only. hasAlternative stays false when the list is absent or empty.
struct ResultMessage {
    std::optional<QString> type;
    bool isFinal = false;
    bool speechFinal = false;
    bool hasAlternative = false;
    std::optional<QString> transcript;
    std::vector<ResultWord> words;
};

// QJsonObject::value gives undefined for a missing key, so a missing member and an explicit null
// are treated alike.
bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// The optional readers share one convention: ok is set to false on a bad member and never back to
// true, so a single flag can collect the outcome of many calls.
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    if (!value.isBool()) {
        ok = false;
        return std::nullopt;
    }
    return value.toBool();
}

// The outer result tells whether the member could be read at all, and only its failure clears ok.
std::optional<QString> optionalText(const QJsonObject& object, const QString& key, bool& ok)
{
    auto text = CloudJsonDecoding::optionalString(object, key);
    if (!text) {
        ok = false;
        return std::nullopt;
    }
    return *text;
}

std::optional<qint64> optionalInteger(const QJsonObject& object, const QString& key, bool& ok)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        return std::nullopt;
    }
    // A speaker that is present but turned down by strictJsonInteger invalidates the message
    // instead of passing as "no speaker".
    const std::optional<qint64> number = strictJsonInteger(value);
    if (!number) {
        ok = false;
    }
    return number;
}

// The whole message decoded as the result record, or nothing when any present member has
// the wrong type.
std::optional<ResultMessage> decode(const QByteArray& data)
{
    const auto document = CloudJsonDecoding::object(data);
    if (!document) {
        return std::nullopt;
    }
    bool ok = true;
    ResultMessage message;
    message.type = optionalText(*document, QStringLiteral("type"), ok);
    message.isFinal = optionalBool(*document, QStringLiteral("is_final"), ok).value_or(false);
    message.speechFinal =
        optionalBool(*document, QStringLiteral("speech_final"), ok).value_or(false);
    const QJsonValue channel = document->value(QStringLiteral("channel"));
    if (!isAbsent(channel)) {
        if (!channel.isObject()) {
            return std::nullopt;
        }
        const QJsonValue alternatives = channel.toObject().value(QStringLiteral("alternatives"));
        if (!isAbsent(alternatives)) {
            if (!alternatives.isArray()) {
                return std::nullopt;
            }
            // Later alternatives are still decoded although only the first is kept, so a wrongly
            // typed member in the second one also rejects the message.
            bool first = true;
            for (const QJsonValue& alternativeValue : alternatives.toArray()) {
                if (!alternativeValue.isObject()) {
                    return std::nullopt;
                }
                const QJsonObject alternative = alternativeValue.toObject();
                const auto transcript = optionalText(alternative, QStringLiteral("transcript"), ok);
                std::vector<ResultWord> words;
                const QJsonValue wordList = alternative.value(QStringLiteral("words"));
                if (!isAbsent(wordList)) {
                    if (!wordList.isArray()) {
                        return std::nullopt;
                    }
                    for (const QJsonValue& wordValue : wordList.toArray()) {
                        if (!wordValue.isObject()) {
                            return std::nullopt;
                        }
                        const QJsonObject word = wordValue.toObject();
                        words.push_back({optionalText(word, QStringLiteral("word"), ok),
                                         optionalText(word, QStringLiteral("punctuated_word"), ok),
                                         optionalInteger(word, QStringLiteral("speaker"), ok)});
                    }
                }
                if (first) {
                    message.hasAlternative = true;
                    message.transcript = transcript;
                    message.words = std::move(words);
                    first = false;
                }
            }
        }
    }
    // Wrong containers returned early above; wrongly typed plain members only cleared ok and are
    // caught here together.
    if (!ok) {
        return std::nullopt;
    }
    return message;
}

// Joins neighbouring words of the same speaker into runs. Words "Hi" and "there" of speaker 0
// followed by "Yes" of speaker 1 give "speaker_1" with "Hi there" and "speaker_2" with "Yes":
// labels count from one, the message from zero.
std::vector<LiveTranscriptionSpeakerSegment>
makeSpeakerSegments(const std::vector<ResultWord>& words, const QString& transcript)
{
    std::vector<LiveTranscriptionSpeakerSegment> runs;
    for (const ResultWord& word : words) {
        const QString token = word.punctuatedWord.value_or(word.word.value_or(QString())).trimmed();
        if (token.isEmpty()) {
            continue;
        }
        std::optional<QString> label;
        if (word.speaker) {
            label = QStringLiteral("speaker_") + QString::number(*word.speaker + 1);
        }
        // Only the last run is compared, so speakers 0, 1, 0 give three runs and the order of
        // speech is kept. Two empty labels compare equal, which merges words without a speaker
        // into one unlabelled run.
        if (!runs.empty() && runs.back().speakerID == label) {
            runs.back().text = (runs.back().text + QLatin1Char(' ') + token).trimmed();
        } else {
            runs.push_back({label, token});
        }
    }
    // Without usable words the whole transcript becomes a single unlabelled run, so the result is
    // never empty.
    if (runs.empty()) {
        return {{std::nullopt, transcript}};
    }
    return runs;
}

QString joinedTrimmed(const QStringList& texts)
{
    return texts.join(QLatin1Char(' ')).trimmed();
}

} // namespace

void DeepgramStreamingTranscriptAccumulator::ingest(const QByteArray& messageData)
{
    const std::optional<ResultMessage> message = decode(messageData);
    // A message without a type is accepted; one that names a type other than "Results" is ignored.
    if (!message || (message->type && *message->type != QLatin1String("Results")) ||
        !message->hasAlternative || !message->transcript) {
        return;
    }
    const QString transcript = message->transcript->trimmed();
    // Returning before any state changes means a message without text adds no segment and uses up
    // no index.
    if (transcript.isEmpty()) {
        return;
    }
    std::vector<LiveTranscriptionSpeakerSegment> runs =
        makeSpeakerSegments(message->words, transcript);
    // Either flag is enough to finalize. The running index gives "deepgram-final-0",
    // "deepgram-final-1" and so on, so each finalized segment keeps an ID of its own.
    if (message->isFinal || message->speechFinal) {
        finalizedTranscriptSegments.push_back(
            {QStringLiteral("deepgram-final-") + QString::number(nextFinalizedSegmentIndex),
             transcript, std::move(runs)});
        ++nextFinalizedSegmentIndex;
        // The final text takes the place of the interim one; if that stayed, finalTranscript would
        // append the same speech a second time.
        interimTranscript.clear();
        interimSpeakerSegments.clear();
        return;
    }
    // Each interim result replaces the one before it rather than extending it.
    interimTranscript = transcript;
    interimSpeakerSegments = std::move(runs);
}

LiveTranscriptionUpdate DeepgramStreamingTranscriptAccumulator::liveUpdate() const
{
    std::optional<LiveTranscriptionSegment> interim;
    // The fields are public, so blank interim text is checked for here and not left to ingest
    // alone.
    if (!interimTranscript.trimmed().isEmpty()) {
        interim = LiveTranscriptionSegment{QStringLiteral("deepgram-interim"), interimTranscript,
                                           interimSpeakerSegments};
    }
    return {finalizedTranscriptSegments, std::move(interim)};
}

QString DeepgramStreamingTranscriptAccumulator::finalizedTranscript() const
{
    QStringList texts;
    for (const LiveTranscriptionSegment& segment : finalizedTranscriptSegments) {
        texts.append(segment.text);
    }
    return joinedTrimmed(texts);
}

QString DeepgramStreamingTranscriptAccumulator::finalTranscript() const
{
    QStringList texts;
    for (const LiveTranscriptionSegment& segment : finalizedTranscriptSegments) {
        texts.append(segment.text);
    }
    // With finalized "a b" and "c" and interim "d" the result is "a b c d". An empty interim adds
    // only a trailing space, which the trim removes.
    texts.append(interimTranscript);
    return joinedTrimmed(texts);
}

} // namespace rezuror
