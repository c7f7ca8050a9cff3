/*
 * Builds the sox command line, runs it through the caller's executor and maps the outcome to
 * success or one of two error types.
 */
#include "transcription/WhisperAudioConverter.h"

#include <QFileInfo>

namespace rezuror {

namespace {

// sox reads an argument that starts with "-" as an option; absolute paths never do.
QString unambiguousPath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

QStringList WhisperAudioConverter::conversionArguments(const QString& recordingPath,
                                                       const QString& wavPath)
{
    // Order matters to sox: global options come first, and format options apply to the file name
    // after them. Everything from `-t` to `-c 1` therefore describes the output; moved before the
    // recording path, it would change how the input is read.
    return {QStringLiteral("--no-show-progress"),
            QStringLiteral("-V1"), // errors only
            unambiguousPath(recordingPath),
            QStringLiteral("-t"),
            QStringLiteral("wav"),
            QStringLiteral("-e"),
            QStringLiteral("signed-integer"),
            QStringLiteral("-b"),
            QStringLiteral("16"),
            QStringLiteral("-L"),
            QStringLiteral("-r"),
            QStringLiteral("16000"),
            QStringLiteral("-c"),
            QStringLiteral("1"),
            unambiguousPath(wavPath)};
}

std::expected<void, WhisperAudioConverter::Failure>
WhisperAudioConverter::convertRecordingToWhisperWAV(const QString& recordingPath,
                                                    const QString& wavPath,
                                                    ExternalCommandExecuting& commandExecutor)
{
    const auto result = commandExecutor.run(QString::fromLatin1(converterPath),
                                            conversionArguments(recordingPath, wavPath));
    // Without a result there is no exit code to look at, so the executor's own error is passed on
    // unchanged.
    if (!result) {
        return std::unexpected(Failure(result.error()));
    }
    if (result->exitCode != 0) {
        return std::unexpected(Failure(
            WhisperModelTranscriptionError::audioConversionFailed(result->combinedOutput())));
    }
    return {};
}

} // namespace rezuror
