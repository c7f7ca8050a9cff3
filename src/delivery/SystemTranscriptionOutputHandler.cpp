/*
 * Puts text on the clipboard and types the paste shortcut that suits the focused window. The two
 * steps are separate: attemptAutoPaste takes no text and pastes what the clipboard holds, so
 * copyToClipboard has to succeed before it. Questions about refusal and grants go straight to the
 * keystroke synthesizer.
 */
#include "delivery/SystemTranscriptionOutputHandler.h"

#include "platform/input/PasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/workspace/LinuxApplicationIdentifiers.h"
#include "platform/workspace/Workspace.h"

namespace rezuror {

TranscriptionOutputHandling::~TranscriptionOutputHandling() = default;

SystemTranscriptionOutputHandler::SystemTranscriptionOutputHandler(
    platform::Pasteboard& pasteboard, platform::PasteKeystrokeSynthesizer& keystrokes,
    platform::Workspace* workspace)
    : pasteboard_(pasteboard), keystrokes_(keystrokes), workspace_(workspace)
{
}

bool SystemTranscriptionOutputHandler::copyToClipboard(const QString& text)
{
    pasteboard_.clearContents();
    return pasteboard_.setString(text);
}

bool SystemTranscriptionOutputHandler::attemptAutoPaste()
{
    // Tested first, so that the primary selection is not overwritten when no keys can follow.
    if (!keystrokes_.isAvailable()) {
        return false;
    }
    // Without a workspace or a frontmost application both optionals stay empty, and the choice
    // below ends at Ctrl+V.
    const std::optional<platform::RunningApplication> frontmost =
        workspace_ ? workspace_->frontmostApplication() : std::nullopt;
    const std::optional<QString> identifier =
        frontmost ? frontmost->applicationIdentifier() : std::nullopt;
    // A stock xterm has no key for the clipboard: it gets the same text as the primary
    // selection, which its Shift+Insert pastes.
    if (frontmost && platform::pastesPrimarySelectionOnShiftInsert(frontmost->applicationId)) {
        // The text is read back from the clipboard. If there is none, or the selection refuses it,
        // no key is sent, since Shift+Insert would paste whatever the selection held before.
        const std::optional<QString> text = pasteboard_.string();
        if (!text || !pasteboard_.setPrimarySelectionString(*text)) {
            return false;
        }
        return keystrokes_.postPasteKeystroke(platform::PasteShortcut::shiftInsert);
    }
    // Either sign is enough: a window without the flag but with a known identifier gets
    // Ctrl+Shift+V, while one with neither gets Ctrl+V.
    const bool terminal =
        frontmost && (frontmost->isTerminalEmulator ||
                      (identifier && platform::isKnownTerminalEmulator(*identifier)));
    return keystrokes_.postPasteKeystroke(terminal ? platform::PasteShortcut::controlShiftV
                                                   : platform::PasteShortcut::controlV);
}

bool SystemTranscriptionOutputHandler::wasAutoPasteRefused() const
{
    return keystrokes_.wasRefused();
}

bool SystemTranscriptionOutputHandler::autoPasteNeedsGrant()
{
    return keystrokes_.needsGrant();
}

void SystemTranscriptionOutputHandler::requestAutoPasteGrant(QObject* context,
                                                             std::function<void()> answered)
{
    keystrokes_.requestGrant(context, std::move(answered));
}

} // namespace rezuror
