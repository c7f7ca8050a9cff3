#pragma once

#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "cloud/CloudSpeechToTextTranscribing.h"

#include <QStringList>

#include <memory>

namespace rezuror {

// Turns a provider and model into a file transcriber. Never fails and does no input or
// output; callers use the transcriber for one file and drop it.
class CloudSpeechToTextTranscriberResolving {
public:
    virtual ~CloudSpeechToTextTranscriberResolving() = default;
    // `keyterms`: terms to favour in recognition; may be empty.
    virtual std::unique_ptr<CloudSpeechToTextTranscribing>
    transcriber(CloudSTTProvider provider, CloudSTTModel model, const QStringList& keyterms) = 0;
};

// Without cloud providers every transcription fails as the provider's error, without a
// request.
class NoOpCloudSpeechToTextTranscriberResolver final
    : public CloudSpeechToTextTranscriberResolving {
public:
    std::unique_ptr<CloudSpeechToTextTranscribing> transcriber(CloudSTTProvider, CloudSTTModel,
                                                               const QStringList&) override
    {
        class Unavailable final : public CloudSpeechToTextTranscribing {
        public:
            std::expected<QString, CloudTranscriptionFailure>
            transcribeWAV(const QString&, const QString&, const std::optional<QString>&,
                          bool) override
            {
                return std::unexpected(
                    CloudTranscriptionFailure(CloudSpeechToTextError::transcriptionFailed(
                        QStringLiteral("Cloud transcription is not available."))));
            }
        };
        return std::make_unique<Unavailable>();
    }
};

} // namespace rezuror
