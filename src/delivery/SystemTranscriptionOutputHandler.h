#pragma once

#include "delivery/TranscriptionOutputHandling.h"

namespace rezuror::platform {
class Pasteboard;
class PasteKeystrokeSynthesizer;
class Workspace;
} // namespace rezuror::platform

namespace rezuror {

// The clipboard and the synthesised paste. With a workspace, the paste shortcut follows the
// window that has focus when it is typed: Shift+Insert with the text in the primary selection
// for a terminal that pastes nothing else (xterm), Ctrl+Shift+V for the other terminal
// emulators, Ctrl+V for everything else; without one it is always Ctrl+V.
class SystemTranscriptionOutputHandler : public TranscriptionOutputHandling {
public:
    SystemTranscriptionOutputHandler(platform::Pasteboard& pasteboard,
                                     platform::PasteKeystrokeSynthesizer& keystrokes,
                                     platform::Workspace* workspace = nullptr);
    bool copyToClipboard(const QString& text) override;
    bool attemptAutoPaste() override;
    bool wasAutoPasteRefused() const override;
    bool autoPasteNeedsGrant() override;
    void requestAutoPasteGrant(QObject* context, std::function<void()> answered) override;

private:
    platform::Pasteboard& pasteboard_;
    platform::PasteKeystrokeSynthesizer& keystrokes_;
    platform::Workspace* workspace_;
};

} // namespace rezuror
