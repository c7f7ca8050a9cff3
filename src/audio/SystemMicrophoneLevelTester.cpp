/*
 * Feeds a live microphone level to a handler on the GUI thread without recording anything. The
 * capture callback reduces each buffer to one meter value and posts it to the application's event
 * loop, so the handler never runs on the audio thread.
 */
#include "audio/SystemMicrophoneLevelTester.h"

#include "audio/PCMLevelNormalization.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace rezuror {

MicrophoneLevelTesting::~MicrophoneLevelTesting() = default;

// Carries the caller's handler to the GUI thread, one posted call per buffer.
struct SystemMicrophoneLevelTester::MainThreadLevelHandlerBox {
    std::function<void(double)> handler;

    void emitLevel(double level) const
    {
        // Without an application object there is no event loop to deliver to, so the level is
        // dropped.
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr) {
            return;
        }
        // The posted call owns a copy of the handler, so it can run after the capture has let go
        // of the box.
        QMetaObject::invokeMethod(
            application,
            [handler = handler, level] {
                Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
                handler(level);
            },
            Qt::QueuedConnection);
    }
};

SystemMicrophoneLevelTester::SystemMicrophoneLevelTester(platform::AudioHardware& hardware)
    : audioCapture_(hardware)
{
}

SystemMicrophoneLevelTester::~SystemMicrophoneLevelTester()
{
    stop();
}

bool SystemMicrophoneLevelTester::start(const std::optional<QString>& inputDeviceID,
                                        std::function<void(double)> onLevel)
{
    // Ends a test already running, so a second start switches device and handler.
    audioCapture_.stop();
    auto box = std::make_shared<const MainThreadLevelHandlerBox>(MainThreadLevelHandlerBox{std::move(onLevel)});
    return audioCapture_.start(inputDeviceID, [box](const platform::AudioPCMBufferPtr& buffer) {
        box->emitLevel(PCMLevelNormalization::meterLevel(PCMLevelNormalization::rmsDecibelLevel(*buffer)));
    });
}

void SystemMicrophoneLevelTester::stop()
{
    audioCapture_.stop();
}

} // namespace rezuror
