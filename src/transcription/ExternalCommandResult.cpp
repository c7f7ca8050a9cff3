/*
 * Condenses a command's two outputs into one bounded text.
 */
#include "transcription/ExternalCommandResult.h"

#include "transcription/TranscriptCharacters.h"

namespace rezuror {

QString ExternalCommandResult::combinedOutput() const
{
    constexpr std::size_t limit = 600;
    const QString combined = (standardOutput + QLatin1Char('\n') + standardError).trimmed();
    if (combined.isEmpty()) {
        return QStringLiteral("No diagnostic output.");
    }
    // The limit counts list elements, not UTF-16 units: 600 come back unchanged, 601 give the
    // first 600 plus the ellipsis.
    const std::vector<QString> characters = transcript::characters(combined);
    if (characters.size() <= limit) {
        return combined;
    }
    return transcript::joined(characters, 0, limit) + QStringLiteral("\u2026");
}

} // namespace rezuror
