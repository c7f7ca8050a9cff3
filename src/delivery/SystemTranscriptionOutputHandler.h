#pragma once

#include "delivery/TranscriptionOutputHandling.h"

namespace rezuror::platform {
class Pasteboard;
class PasteKeystrokeSynthesizer;
} // namespace rezuror::platform

namespace rezuror {

class SystemTranscriptionOutputHandler : public TranscriptionOutputHandling {
public:
    SystemTranscriptionOutputHandler(platform::Pasteboard& pasteboard,
                                     platform::PasteKeystrokeSynthesizer& keystrokes);
    bool copyToClipboard(const QString& text) override;
    bool attemptAutoPaste() override;

private:
    platform::Pasteboard& pasteboard_;
    platform::PasteKeystrokeSynthesizer& keystrokes_;
};

} // namespace rezuror
