#pragma once

#include "cloud/CloudSpeechToTextTranscribing.h"

#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>

namespace rezuror {

namespace platform {
class NetworkSession;
}

// AssemblyAI transcribes asynchronously: upload the file, create a job for the upload, poll
// the job until it is completed or has failed. Immutable; one value per transcription.
class AssemblyAISpeechToTextTranscriber final : public CloudSpeechToTextTranscribing {
public:
    struct Configuration {
        QUrl uploadEndpoint;     // "/v2/upload"
        QUrl transcriptEndpoint; // "/v2/transcript"
        QStringList speechModels{QStringLiteral("universal-3-pro"), QStringLiteral("universal-2")};
        std::chrono::milliseconds pollInterval{750};
        // How long polling may go on before the job counts as not finished in time.
        std::chrono::milliseconds timeout{std::chrono::seconds(240)};
        std::chrono::milliseconds uploadRequestTimeout{std::chrono::seconds(240)};
        std::chrono::milliseconds createRequestTimeout{std::chrono::seconds(60)};
        std::chrono::milliseconds pollRequestTimeout{std::chrono::seconds(10)};
        // What the upload may take beyond sending the file (see
        // CloudRequestSupport::wholeRequestTimeout); the create and poll requests may take no
        // longer in all than their own time-outs.
        std::chrono::milliseconds responseAllowance{std::chrono::seconds(30)};
    };

    AssemblyAISpeechToTextTranscriber(std::shared_ptr<platform::NetworkSession> session,
                                      Configuration configuration);

    std::expected<QString, CloudTranscriptionFailure>
    transcribeWAV(const QString& wavPath, const QString& apiKey,
                  const std::optional<QString>& language, bool translateToEnglish) override;

    // The create request's JSON, members in their documented order.
    QByteArray createRequestBody(const QString& uploadURL,
                                 const std::optional<QString>& language) const;
    // Whether a job identifier may become a path segment: letters, digits, "_" and "-" only.
    static bool isUsableTranscriptID(const QString& identifier);

    const Configuration& configuration() const { return configuration_; }

private:
    std::expected<QString, CloudTranscriptionFailure> uploadAudio(const QString& wavPath,
                                                                  const QString& apiKey);
    std::expected<QString, CloudTranscriptionFailure>
    createTranscript(const QString& uploadURL, const QString& apiKey,
                     const std::optional<QString>& language);
    std::expected<QString, CloudTranscriptionFailure> pollTranscript(const QString& transcriptID,
                                                                     const QString& apiKey);

    std::shared_ptr<platform::NetworkSession> session_;
    const Configuration configuration_;
};

} // namespace rezuror
