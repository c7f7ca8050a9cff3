#include "platform/input/PasteKeystrokeSynthesizer.h"

#include <QTimer>

namespace rezuror::platform {

PasteKeystrokeSynthesizer::~PasteKeystrokeSynthesizer() = default;

void PasteKeystrokeSynthesizer::requestGrant(QObject* context, std::function<void()> answered)
{
    // Nothing to ask: answered on the caller's next turn of its event loop, as a desktop would.
    QTimer::singleShot(0, context, std::move(answered));
}

} // namespace rezuror::platform
