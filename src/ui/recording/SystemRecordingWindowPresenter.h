#pragma once

#include "dictation/RecordingWindowPresenting.h"
#include "dictation/WindowAnchor.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QScreen;
class QTimer;

namespace rezuror {

namespace platform {
class Pasteboard;
}

class FloatingStatusPanel;
class RecordingWindowAnchorStoring;
class RecordingWindowOverlayView;
class RecordingWindowOverlayViewModel;

// The one floating recording window of the program. Presentations made in one turn of the
// event loop are merged (the newest wins) and applied on the next; one that changes no more
// than the live level and clock of what is shown waits for the next frame instead, at most
// `liveFrameInterval` after the last (the microphone hands over a hundred buffers a second,
// which a screen shows as well at thirty). The panel is made on first use and then only
// hidden, never destroyed. It sits at the saved anchor; a drag snaps it to
// the nearest one, which is saved at once. Classic live translation uses an ordinary titled
// "Translation" window instead of the overlay.
class SystemRecordingWindowPresenter final : public QObject, public RecordingWindowPresenting {
    Q_OBJECT
public:
    SystemRecordingWindowPresenter(RecordingWindowAnchorStoring& anchorStore,
                                   platform::Pasteboard* pasteboard, QObject* parent = nullptr);
    ~SystemRecordingWindowPresenter() override;

    static constexpr std::chrono::milliseconds liveFrameInterval{33};

    void present(RecordingWindowStyle style, RecordingWindowPhase phase,
                 const RecordingLiveFeedbackState& feedback,
                 const RecordingWindowContent& content) override;
    void hide() override;
    void showTranscriptionResult(const QString& text, const QString& deliveryWay,
                                 RecordingWindowStyle style) override;
    void setLiveTranslationWindowFontSize(double size) override;
    bool isVisible() const override;
    void setOnCloseRequested(std::function<void()> callback) override;
    void setOnStopRequested(std::function<void()> callback) override;
    void setOnMeetingWindowToggleRequested(std::function<void()> callback) override;
    void setOnVisibilityChanged(std::function<void(bool)> callback) override;

    // For the window's own tests.
    FloatingStatusPanel* panel() const;
    const RecordingWindowOverlayViewModel& viewModel() const { return *viewModel_; }
    RecordingWindowOverlayView* overlayView() const { return overlay_; }
    WindowAnchor currentAnchor() const { return currentAnchor_; }
    // How many presentations were applied (merged ones count once).
    int appliedPresentationCount() const { return appliedPresentationCount_; }
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }

private:
    enum class Chrome { floatingOverlay, liveTranslation };
    struct PresentationState {
        RecordingWindowStyle style;
        RecordingWindowPhase phase;
        RecordingLiveFeedbackState feedback;
        RecordingWindowContent content;
    };

    void schedulePendingPresentation();
    void applyPendingPresentation();
    bool changesOnlyLiveValues(const PresentationState& state) const;
    void apply(const PresentationState& state);
    void createPanelIfNeeded();
    // The colours or the desktop's font changed: the shown panel takes its new size.
    void followLook();
    static QSize resultSize(RecordingWindowStyle style, const QString& displayText);
    void configureChrome(Chrome chrome);
    QSize sizeFor(RecordingWindowStyle style, RecordingWindowPhase phase,
                  const RecordingWindowContent& content) const;
    QScreen* screen() const;
    std::optional<QPoint> targetOrigin(QSize frameSize) const;
    void handleDragCompleted(QPoint droppedOrigin);
    void orderFront();
    void nameAfterOverlay();
    void reportVisibility();
    void destroyPanel();
    // While a transcription runs (phase transcribing, no text yet) the header's clock counts
    // the time since it began, a second at a time, in place of the finished recording's.
    PresentationState withTranscriptionClock(PresentationState state);
    void stopTranscriptionClock();

    RecordingWindowAnchorStoring& anchorStore_;
    platform::Pasteboard* pasteboard_;
    std::unique_ptr<RecordingWindowOverlayViewModel> viewModel_;
    WindowAnchor currentAnchor_;
    QPointer<FloatingStatusPanel> panel_;
    RecordingWindowOverlayView* overlay_ = nullptr;
    std::optional<PresentationState> pendingPresentation_;
    bool isPresentationScheduled_ = false;
    // What the panel shows now, and when it was applied: the live frames are paced by it.
    std::optional<PresentationState> shownPresentation_;
    QElapsedTimer sinceShownPresentation_;
    QTimer* liveFrameTimer_ = nullptr;
    std::optional<Chrome> activeWindowChrome_;
    std::function<void()> onCloseRequested_;
    std::function<void()> onStopRequested_;
    std::function<void()> onMeetingWindowToggleRequested_;
    std::function<void(bool)> onVisibilityChanged_;
    bool reportedVisible_ = false;
    // Set by the window's own tests; otherwise the desktop's wish, asked when the panel first
    // snaps into place rather than while the program starts.
    std::optional<bool> reduceMotion_;
    int appliedPresentationCount_ = 0;
    QPointer<QPropertyAnimation> snapAnimation_;
    QElapsedTimer transcribingSince_;
    QTimer* transcriptionClock_ = nullptr;
    std::optional<PresentationState> transcribingPresentation_;
};

} // namespace rezuror
