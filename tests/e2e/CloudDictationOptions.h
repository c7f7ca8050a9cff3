#pragma once

#include "cloud/CloudProviderEndpoints.h"
#include "e2e/EndToEndSession.h"
#include "support/TestWhisperModel.h"

#include <QUrl>

namespace rezuror::test {

// A development build pointed at the provider stand-in at `providerBase` (no window offers
// that address), with the local model installed for the fallback. The provider, its key and
// the cloud model are the user's to choose in the window (SettingsThroughTheWindow).
inline EndToEndSession::Options providerStandInOptions(const QUrl& providerBase)
{
    EndToEndSession::Options options;
    options.modelPath = cachedTestWhisperModelPath();
    options.extraEnvironment.insert(CloudProviderEndpoints::developmentBaseAddressVariable,
                                    providerBase.toString());
    return options;
}

// The name the Models pane's pickers give Deepgram's Nova 3.
inline const QString deepgramNova3 = QStringLiteral("Nova 3 - Deepgram");

} // namespace rezuror::test
