#include "delivery/SystemTranscriptionOutputHandler.h"

#include "platform/input/PasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/Pasteboard.h"

namespace rezuror {

TranscriptionOutputHandling::~TranscriptionOutputHandling() = default;

SystemTranscriptionOutputHandler::SystemTranscriptionOutputHandler(
    platform::Pasteboard& pasteboard, platform::PasteKeystrokeSynthesizer& keystrokes)
    : pasteboard_(pasteboard), keystrokes_(keystrokes)
{
}

bool SystemTranscriptionOutputHandler::copyToClipboard(const QString& text)
{
    pasteboard_.clearContents();
    return pasteboard_.setString(text);
}

bool SystemTranscriptionOutputHandler::attemptAutoPaste()
{
    if (!keystrokes_.isAvailable()) {
        return false;
    }
    return keystrokes_.postPasteKeystroke();
}

} // namespace rezuror
