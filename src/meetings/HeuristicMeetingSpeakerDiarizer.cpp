/*
 * Walks the system-audio segments once in segment order, giving each a speaker and a confidence,
 * then revises those verdicts as a whole. Each text is reduced to word counts and an optional name
 * cue. A cue seen before decides at once, otherwise the segment joins the best-scoring cluster,
 * opens a new one or stays unknown. Clusters learn from every segment they receive, so a verdict
 * depends on the ones before it. Smoothing runs next and the confidence threshold last. All of
 * this state is local to one call.
 */
#include "meetings/HeuristicMeetingSpeakerDiarizer.h"

#include "meetings/SessionSpeakerKeys.h"
#include "transcription/TranscriptCharacters.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rezuror {

namespace {

const QString& unknownSpeakerID()
{
    static const QString id = QString::fromLatin1(SessionSpeakerKeys::unknownSystem);
    return id;
}

bool isUnknownSpeakerKey(const QString& key)
{
    return key.compare(unknownSpeakerID(), Qt::CaseInsensitive) == 0;
}

// Words that say nothing about who is speaking.
const QSet<QString>& fillerWords()
{
    // Entries must be lower case, since words are looked up after lower-casing.
    static const QSet<QString> words = {
        QStringLiteral("a"),   QStringLiteral("an"),   QStringLiteral("and"),
        QStringLiteral("are"), QStringLiteral("at"),   QStringLiteral("be"),
        QStringLiteral("but"), QStringLiteral("for"),  QStringLiteral("from"),
        QStringLiteral("hmm"), QStringLiteral("i"),    QStringLiteral("in"),
        QStringLiteral("is"),  QStringLiteral("it"),   QStringLiteral("like"),
        QStringLiteral("of"),  QStringLiteral("on"),   QStringLiteral("or"),
        QStringLiteral("so"),  QStringLiteral("that"), QStringLiteral("the"),
        QStringLiteral("to"),  QStringLiteral("uh"),   QStringLiteral("um"),
        QStringLiteral("we"),  QStringLiteral("you"),
    };
    return words;
}

// Letters, marks and numbers: what separates words is everything else.
bool isAlphanumericScalar(char32_t scalar)
{
    // Marks count so that a combining accent stays inside its word instead of splitting it.
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

bool isLetterOrMarkScalar(char32_t scalar)
{
    return QChar::isLetter(scalar) || QChar::isMark(scalar);
}

struct SegmentAnalysis {
    // Keys are distinct words, so its size can be smaller than wordCount: "budget budget team"
    // gives 2 keys and a wordCount of 3.
    QMap<QString, int> tokenCounts;
    int wordCount = 0;
    std::optional<QString> leadingSpeakerCueKey;

    explicit SegmentAnalysis(const QString& text)
    {
        // Splitting works on whole code points, so a letter stored as a surrogate pair is
        // classified as one character.
        const QList<uint> scalars = text.toLower().toUcs4();
        QList<uint> piece;
        const auto finishPiece = [this](const QList<uint>& scalarsOfPiece) {
            const QString word =
                QString::fromUcs4(reinterpret_cast<const char32_t*>(scalarsOfPiece.constData()),
                                  scalarsOfPiece.size())
                    .trimmed();
            // Two separators in a row, or one at either end of the text, hand over an empty piece.
            if (word.isEmpty()) {
                return;
            }
            const QList<uint> wordScalars = word.toUcs4();
            const bool hasLetter =
                std::any_of(wordScalars.begin(), wordScalars.end(),
                            [](uint scalar) { return isLetterOrMarkScalar(scalar); });
            // Pure numbers and fillers are dropped: "It's 5 o'clock" leaves "s", "o" and "clock",
            // a wordCount of 3.
            if (!hasLetter || fillerWords().contains(word)) {
                return;
            }
            ++tokenCounts[word];
            ++wordCount;
        };
        for (const uint scalar : scalars) {
            if (isAlphanumericScalar(scalar)) {
                piece.append(scalar);
            } else {
                finishPiece(piece);
                piece.clear();
            }
        }
        // The last word has no separator after it and would be lost without this call.
        finishPiece(piece);
        leadingSpeakerCueKey = HeuristicMeetingSpeakerDiarizer::extractLeadingSpeakerCueKey(text);
    }
};

struct SpeakerCluster {
    QString speakerID;
    // Raw sums over all ingested segments. The cosine ignores scale, so a cluster with many
    // segments gains nothing from its size alone.
    QMap<QString, double> tokenTotals;
    int segmentCount = 0;
    double averageWordCount = 0;

    void ingest(const SegmentAnalysis& analysis)
    {
        for (auto it = analysis.tokenCounts.cbegin(); it != analysis.tokenCounts.cend(); ++it) {
            tokenTotals[it.key()] += it.value();
        }
        // Updates the mean without keeping old lengths: 2 segments averaging 6 words plus one of 9
        // give (6 * 2 + 9) / 3 = 7.
        const int n = std::max(0, segmentCount);
        segmentCount = n + 1;
        averageWordCount = (averageWordCount * n + analysis.wordCount) / (n + 1);
    }

    // Cosine between the segment's word counts and the cluster's totals.
    double lexicalSimilarity(const QMap<QString, int>& tokenCounts) const
    {
        if (tokenCounts.isEmpty() || tokenTotals.isEmpty()) {
            return 0;
        }
        double dot = 0;
        double segmentSquares = 0;
        for (auto it = tokenCounts.cbegin(); it != tokenCounts.cend(); ++it) {
            const double count = it.value();
            segmentSquares += count * count;
            // Words the cluster has never seen add nothing here but still enlarge segmentSquares,
            // which lowers the result.
            dot += count * tokenTotals.value(it.key(), 0.0);
        }
        double clusterSquares = 0;
        for (const double total : tokenTotals) {
            clusterSquares += total * total;
        }
        if (!(segmentSquares > 0) || !(clusterSquares > 0)) {
            return 0;
        }
        // Counts {budget 1, review 1} against totals {budget 2, team 1} give 2 / sqrt(2 * 5),
        // about 0.63.
        return dot / std::sqrt(segmentSquares * clusterSquares);
    }
};

struct ClusterMatch {
    std::size_t index;
    double score;
};

// Scores run from 0 to 1: up to 0.8 for shared words and up to 0.2 for similar length. With a
// similarity of 0.63, 2 words and a cluster average of 3, the score is 0.506 + 0.2 * (1 - 1/3),
// about 0.64, just over the default minimum of 0.62. Length alone can't reach that minimum.
std::optional<ClusterMatch> bestClusterMatch(const SegmentAnalysis& analysis,
                                             const std::vector<SpeakerCluster>& clusters)
{
    if (clusters.empty()) {
        return std::nullopt;
    }
    std::optional<std::size_t> bestIndex;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const SpeakerCluster& cluster = clusters[i];
        const double average = cluster.averageWordCount;
        const double lengthTerm =
            average > 0
                ? 0.2 *
                      (1 - std::min(std::abs(analysis.wordCount - average) / std::max(average, 1.0),
                                    1.0))
                : 0.1;
        const double score = 0.8 * cluster.lexicalSimilarity(analysis.tokenCounts) + lengthTerm;
        // The strict comparison keeps the earlier cluster on a tie, so results don't vary between
        // runs.
        if (score > bestScore) {
            bestScore = score;
            bestIndex = i;
        }
    }
    if (!bestIndex || !std::isfinite(bestScore)) {
        return std::nullopt;
    }
    return ClusterMatch{*bestIndex, bestScore};
}

} // namespace

HeuristicMeetingSpeakerDiarizer::HeuristicMeetingSpeakerDiarizer(Configuration configuration)
    : configuration_(configuration)
{
}

std::optional<QString>
HeuristicMeetingSpeakerDiarizer::extractLeadingSpeakerCueKey(const QString& text)
{
    const QString trimmedText = text.trimmed();
    if (trimmedText.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype colon = trimmedText.indexOf(QLatin1Char(':'));
    const qsizetype dash = trimmedText.indexOf(QLatin1Char('-'));
    qsizetype separator = -1;
    // The earlier separator ends the name: "Anna: yes - sure" has the colon at 4 and the dash at
    // 10, giving "Anna". With only one present, the max below picks it over the other's -1.
    if (colon >= 0 && dash >= 0) {
        separator = std::min(colon, dash);
    } else {
        separator = std::max(colon, dash);
    }
    if (separator < 0) {
        return std::nullopt;
    }
    const QString name = trimmedText.left(separator).trimmed();
    const std::vector<QString> characters = transcript::characters(name);
    // Also rejects a text that starts with its separator, as the name is then empty.
    if (characters.size() < 2 || characters.size() > 40) {
        return std::nullopt;
    }
    // One other character, such as a comma, rules out the cue, which keeps much ordinary speech
    // before a dash from passing as a name.
    for (const QString& character : characters) {
        const bool allowed = transcript::isLetter(character) || transcript::isNumber(character) ||
                             character == QLatin1String(" ") || character == QLatin1String("_") ||
                             character == QLatin1String(".");
        if (!allowed) {
            return std::nullopt;
        }
    }
    // Case and dots are removed so that "Dr. Lee" and "dr lee" share one cluster.
    return name.toLower().remove(QLatin1Char('.')).trimmed();
}

// Works left to right and in place, so a changed run serves as the left neighbour of the next.
// With weak verdicts and a minimum of 2, A B A B A becomes all A: once the first B is replaced,
// the middle A no longer lies between two Bs.
std::vector<DiarizedSpeakerAssignment> HeuristicMeetingSpeakerDiarizer::smoothSpeakerLabelFlapping(
    std::vector<DiarizedSpeakerAssignment> labels, int minimumTurns)
{
    if (minimumTurns < 2 || labels.size() < 3) {
        return labels;
    }
    std::size_t i = 0;
    while (i < labels.size()) {
        std::size_t j = i + 1;
        while (j < labels.size() && labels[j].speakerID() == labels[i].speakerID()) {
            ++j;
        }
        // The first and last runs lack a neighbour on one side and stay as they are.
        const bool inner = i > 0 && j < labels.size();
        if (inner && static_cast<long long>(j - i) < minimumTurns &&
            labels[i - 1].speakerID() == labels[j].speakerID()) {
            const QString neighbour = labels[j].speakerID().trimmed();
            double highest = -std::numeric_limits<double>::infinity();
            for (std::size_t k = i; k < j; ++k) {
                highest = std::max(highest, labels[k].confidence());
            }
            // Unknown neighbours are never spread over an identified run. The 0.9 bound protects
            // cue verdicts, which diarize rates at 0.95.
            if (!neighbour.isEmpty() && !isUnknownSpeakerKey(neighbour) &&
                labels[i].speakerID() != neighbour && highest < 0.9) {
                // The weaker neighbour sets the level: neighbours at 0.59 and 0.70 around a run at
                // 0.18 give 0.9 * 0.59 = 0.531, which the default threshold in diarize then turns
                // into unknown.
                const double confidence = std::min(
                    std::max(0.9 * std::min(labels[i - 1].confidence(), labels[j].confidence()),
                             highest),
                    0.96);
                for (std::size_t k = i; k < j; ++k) {
                    labels[k] = DiarizedSpeakerAssignment(neighbour, confidence);
                }
            }
        }
        i = j;
    }
    return labels;
}

QHash<QUuid, DiarizedSpeakerAssignment>
HeuristicMeetingSpeakerDiarizer::diarize(const std::vector<TranscriptSegment>& segments) const
{
    std::vector<TranscriptSegment> systemSegments;
    for (const TranscriptSegment& segment : segments) {
        if (segment.source == TranscriptAudioSource::system) {
            systemSegments.push_back(segment);
        }
    }
    // Order matters: speakers are numbered by first appearance and clusters grow as segments
    // arrive.
    sortInSegmentOrder(systemSegments);
    QHash<QUuid, DiarizedSpeakerAssignment> assignments;
    if (systemSegments.empty()) {
        return assignments;
    }

    std::vector<SpeakerCluster> clusters;
    // Holds indices, not pointers, because adding a cluster may move the vector's elements.
    QHash<QString, std::size_t> clusterForCue;
    const auto assign = [&](const TranscriptSegment& segment, const QString& speakerID,
                            double confidence) {
        assignments.insert(segment.id, DiarizedSpeakerAssignment(speakerID, confidence));
    };
    // The returned reference is valid only until the next cluster is added.
    const auto openCluster = [&](const SegmentAnalysis& analysis) -> const SpeakerCluster& {
        SpeakerCluster cluster;
        cluster.speakerID = QString::fromLatin1(SessionSpeakerKeys::participantPrefix) +
                            QString::number(clusters.size() + 1);
        cluster.ingest(analysis);
        clusters.push_back(std::move(cluster));
        return clusters.back();
    };
    const auto clusterLimitReached = [&] {
        // The signed comparison makes a limit of zero or less mean that no cluster is opened.
        return static_cast<long long>(clusters.size()) >= configuration_.maximumClusterCount;
    };

    for (const TranscriptSegment& segment : systemSegments) {
        const SegmentAnalysis analysis(segment.text);
        // Checked before the cue, so a text without counted words never opens or feeds a cluster.
        if (analysis.tokenCounts.isEmpty()) {
            assign(segment, unknownSpeakerID(), 0.12);
            continue;
        }
        if (analysis.leadingSpeakerCueKey) {
            const QString& cue = *analysis.leadingSpeakerCueKey;
            if (const auto known = clusterForCue.constFind(cue);
                known != clusterForCue.constEnd()) {
                SpeakerCluster& cluster = clusters[*known];
                assign(segment, cluster.speakerID, 0.95);
                cluster.ingest(analysis);
                continue;
            }
            // A new cue opens a cluster without the word minimum or a similarity check. At the
            // limit it falls through to text matching and is not remembered.
            if (!clusterLimitReached()) {
                const SpeakerCluster& cluster = openCluster(analysis);
                clusterForCue.insert(cue, clusters.size() - 1);
                assign(segment, cluster.speakerID, 0.95);
                continue;
            }
        }
        const auto match = bestClusterMatch(analysis, clusters);
        if (match && match->score >= configuration_.minimumSimilarityForAssignment) {
            SpeakerCluster& cluster = clusters[match->index];
            // The cap keeps text matches below the 0.95 of a cue. The floor matters only if the
            // configured minimum similarity is under 0.55.
            assign(segment, cluster.speakerID, std::clamp(match->score, 0.55, 0.92));
            cluster.ingest(analysis);
        } else if (clusterLimitReached() ||
                   analysis.tokenCounts.size() < configuration_.minimumTokenCountForNewCluster) {
            assign(segment, unknownSpeakerID(), 0.18);
        } else {
            const SpeakerCluster& cluster = openCluster(analysis);
            // Longer openings are trusted more: 3 words give 0.59, 20 or more give 0.76.
            assign(segment, cluster.speakerID, 0.56 + 0.01 * std::min(analysis.wordCount, 20));
        }
    }

    if (configuration_.minimumTurnsForFlappingSmoothing >= 2 && systemSegments.size() >= 3) {
        // Runs parallel to systemSegments, as smoothing needs neighbours in order and the hash has
        // none.
        std::vector<DiarizedSpeakerAssignment> labels;
        labels.reserve(systemSegments.size());
        for (const TranscriptSegment& segment : systemSegments) {
            labels.push_back(
                assignments.value(segment.id, DiarizedSpeakerAssignment(unknownSpeakerID(), 0.18)));
        }
        labels = smoothSpeakerLabelFlapping(std::move(labels),
                                            configuration_.minimumTurnsForFlappingSmoothing);
        assignments.clear();
        for (std::size_t k = 0; k < systemSegments.size(); ++k) {
            assignments.insert(systemSegments[k].id, labels[k]);
        }
    }

    // Weak verdicts for an identified speaker become "unknown_system", keeping their
    // confidence.
    for (auto it = assignments.begin(); it != assignments.end(); ++it) {
        // Must follow smoothing: applied earlier, it would turn weak neighbours into unknown ones,
        // which smoothing ignores.
        const QString key = it->speakerID().trimmed();
        if (!key.isEmpty() && !isUnknownSpeakerKey(key) &&
            it->confidence() < configuration_.minimumConfidenceThreshold) {
            *it = DiarizedSpeakerAssignment(unknownSpeakerID(), it->confidence());
        }
    }
    return assignments;
}

} // namespace rezuror
