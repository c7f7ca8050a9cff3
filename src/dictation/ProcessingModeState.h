#pragma once

#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "cloud/ProviderAPIKeyStatus.h"
#include "models/NotesTranscriptionBackend.h"
#include "models/TranscriptionModelSelection.h"
#include "transcription/DictationProcessingMode.h"

#include <map>

namespace rezuror {

// The processing mode, the model selections and the cloud choice (announced by
// settingsChanged() and providerAPIKeyStateChanged()), with what is known of the provider
// keys; a key itself is never published.
// The controller inherits it, and only the controller writes its values.
class ProcessingModeState {
public:
    DictationProcessingMode processingMode() const { return processingMode_; }
    const TranscriptionModelSelection& dictationModelSelection() const
    {
        return dictationModelSelection_;
    }
    const TranscriptionModelSelection& meetingModelSelection() const
    {
        return meetingModelSelection_;
    }
    NotesTranscriptionBackend notesTranscriptionBackend() const
    {
        return notesTranscriptionBackend_;
    }
    CloudSTTProvider cloudSTTProvider() const { return cloudSTTProvider_; }
    CloudSTTModel cloudSTTModel() const { return cloudSTTModel_; }
    bool cloudSTTEnabled() const { return cloudSTTEnabled_; }
    // The current provider has a saved key.
    bool hasProviderAPIKey() const { return hasProviderAPIKey_; }
    const std::map<CloudSTTProvider, bool>& providerAPIKeyPresenceByProvider() const
    {
        return providerAPIKeyPresenceByProvider_;
    }
    const ProviderAPIKeyStatus& providerAPIKeyStatus() const { return providerAPIKeyStatus_; }

protected:
    ProcessingModeState() = default;
    ~ProcessingModeState() = default;

    DictationProcessingMode processingMode_ = DictationProcessingMode::offline;
    TranscriptionModelSelection dictationModelSelection_ = TranscriptionModelSelection::offline({});
    TranscriptionModelSelection meetingModelSelection_ = TranscriptionModelSelection::offline({});
    NotesTranscriptionBackend notesTranscriptionBackend_ = NotesTranscriptionBackend::offline;
    CloudSTTProvider cloudSTTProvider_ = CloudSTTProvider::deepgram;
    CloudSTTModel cloudSTTModel_ = CloudSTTModel::deepgramNova3;
    bool cloudSTTEnabled_ = true;
    bool hasProviderAPIKey_ = false;
    std::map<CloudSTTProvider, bool> providerAPIKeyPresenceByProvider_;
    ProviderAPIKeyStatus providerAPIKeyStatus_;
};

} // namespace rezuror
