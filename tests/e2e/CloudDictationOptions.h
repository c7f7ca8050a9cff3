#pragma once

#include "cloud/CloudProviderEndpoints.h"
#include "e2e/EndToEndSession.h"
#include "models/TranscriptionModelSelection.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
#include "support/TestWhisperModel.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"

#include <QUrl>

namespace rezuror::test {

// A user who picked Deepgram's Nova 3 for dictation in cloud mode in an earlier run, on a
// development build pointed at the provider stand-in at `providerBase`. The local model is
// installed too, for the fallback.
inline EndToEndSession::Options deepgramCloudDictationOptions(const QUrl& providerBase)
{
    EndToEndSession::Options options;
    options.modelPath = cachedTestWhisperModelPath();
    options.extraSettings.insert(
        QString::fromLatin1(UserDefaultsModeModelSelectionSettingsStore::dictationKey),
        TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3)
            .encoded());
    options.extraSettings.insert(QString::fromLatin1(UserDefaultsProcessingModeSettingsStore::key),
                                 toRawValue(DictationProcessingMode::cloud));
    options.extraSettings.insert(QStringLiteral("dictation.cloud.stt.provider"),
                                 QStringLiteral("deepgram"));
    options.extraEnvironment.insert(CloudProviderEndpoints::developmentBaseAddressVariable,
                                    providerBase.toString());
    return options;
}

} // namespace rezuror::test
