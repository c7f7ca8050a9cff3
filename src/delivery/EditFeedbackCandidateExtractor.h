#pragma once

#include <QString>

#include <optional>
#include <set>

namespace rezuror {

// One word worth learning as a glossary term of an application.
struct EditFeedbackLearningCandidate {
    QString value;               // the corrected token, exactly as the user wrote it
    QString appIdentifier; // trimmed

    bool operator==(const EditFeedbackLearningCandidate&) const = default;
};

// Finds the one word the user fixed in an inserted text that can become a glossary term: a
// proper noun, a brand in its right casing, or words the recogniser split that the user
// joined. Anything that could be a secret, an address, a number, a code or an ordinary
// dictionary word is refused.
namespace EditFeedbackCandidateExtractor {

// The 125 lower-case words most often found in messages; never proper nouns.
const std::set<QString>& commonWords();

std::optional<EditFeedbackLearningCandidate>
extract(const QString& original, const QString& corrected, const QString& appIdentifier);

// The steps of `extract`, open to tests.
struct ChangedTokenPair {
    QString originalPart; // one or two tokens joined by one space
    QString correctedToken;
    bool operator==(const ChangedTokenPair&) const = default;
};
std::optional<ChangedTokenPair> changedTokenPair(const QString& original, const QString& corrected);
bool isSingleSafeToken(const QString& token);
bool isSensitive(const QString& token);
bool looksLikeReadableBase64(const QString& token);
bool hasStrongProperNounSignal(const QString& token);
bool isCasingJoinOrProperNounSubstitution(const QString& originalPart,
                                          const QString& correctedToken);

} // namespace EditFeedbackCandidateExtractor

} // namespace rezuror
