#pragma once

#include "ui/recording/ClassicRecordingWindowPresentation.h"
#include "ui/recording/SurfacePixmap.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace rezuror {

class CloseCircleButton;
class Dot;
class OverlayWaveformBarsView;
class PlainCapsuleButton;
class RoundedSurface;
class ZanIcon;

// The classic dictation card: state dot, title, level capsule and elapsed time; the draft
// card with the live or final text; the chips and the Stop or Close button. Refilled from
// its presentation on every change: each part redraws only when what it shows changed, so
// that while the user speaks only the level bars, the level chip and the clock are drawn.
// Its only own state is the pointer's hover.
class ClassicRecordingWindowView : public QWidget {
    Q_OBJECT
public:
    explicit ClassicRecordingWindowView(QWidget* parent = nullptr);

    // Said under the draft while the speech is transcribed: what Close does then.
    static inline const QString closeWhileTranscribingText =
        QStringLiteral("Close only hides this window: the text still arrives when it is ready.");

    void setState(const ClassicRecordingWindowPresentation& state);
    const ClassicRecordingWindowPresentation& state() const { return state_; }
    void setOnCloseRequested(std::function<void()> callback)
    {
        onCloseRequested_ = std::move(callback);
    }
    void setOnStopRequested(std::function<void()> callback)
    {
        onStopRequested_ = std::move(callback);
    }

    bool isHovering() const { return isHovering_; }
    // How many times the card's rounded background was drawn (for tests).
    int backgroundDrawCount() const { return background_.drawCount(); }
    bool isCloseButtonShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void apply();
    void footerButtonPressed();

    ClassicRecordingWindowPresentation state_;
    // The card's border colour its background was drawn with.
    QColor shownBorder_;
    SurfacePixmap background_;
    std::function<void()> onCloseRequested_;
    std::function<void()> onStopRequested_;
    bool isHovering_ = false;

    Dot* statusDot_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    OverlayWaveformBarsView* bars_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* eyebrow_ = nullptr;
    QLabel* draftStatus_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* closeHint_ = nullptr;
    QLabel* deliveryWay_ = nullptr;
    QLabel* levelChip_ = nullptr;
    QLabel* thirdChip_ = nullptr;
    ZanIcon* thirdChipIcon_ = nullptr;
    QWidget* thirdChipBox_ = nullptr;
    PlainCapsuleButton* footerButton_ = nullptr;
    CloseCircleButton* closeButton_ = nullptr;
};

} // namespace rezuror
