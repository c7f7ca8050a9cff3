#pragma once

#include "cloud/CloudProviderEndpoints.h"
#include "cloud/CloudSpeechToTextTranscriberResolving.h"

#include <memory>

namespace rezuror {

namespace platform {
class NetworkSession;
}

// Builds a fresh transcriber of the provider for every transcription, with the provider's
// paths on the endpoints it was given. Deepgram always uploads over HTTP.
class DefaultCloudSpeechToTextTranscriberResolver final
    : public CloudSpeechToTextTranscriberResolving {
public:
    DefaultCloudSpeechToTextTranscriberResolver(std::shared_ptr<platform::NetworkSession> session,
                                                CloudProviderEndpoints endpoints);

    std::unique_ptr<CloudSpeechToTextTranscribing>
    transcriber(CloudSTTProvider provider, CloudSTTModel model,
                const QStringList& keyterms) override;

private:
    std::shared_ptr<platform::NetworkSession> session_;
    const CloudProviderEndpoints endpoints_;
};

} // namespace rezuror
