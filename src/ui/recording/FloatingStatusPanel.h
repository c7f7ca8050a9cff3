#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <variant>

class QMouseEvent;

namespace rezuror {

// The recording window's own top-level window. As a floating overlay it is an
// override-redirect X11 window: always above the others, never focused, never activating
// the program, so the field the user dictates into keeps the keyboard. It can refuse its
// content's clicks entirely, and with dragging allowed the whole surface moves it: a press
// is held back until it turns out to be a click (then it is delivered with its release) or
// a drag (then the controls never see it). With the standard chrome it is an ordinary
// titled window whose close goes to a callback. Positions are the window system's.
class FloatingStatusPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double dragThreshold = 4;

    explicit FloatingStatusPanel(QWidget* parent = nullptr);
    ~FloatingStatusPanel() override;

    bool allowsContentInteraction = false;
    bool allowsDragging = false;
    bool allowsActivation = false;
    // Set through setUsesSystemWindowChrome, which re-creates the native window.
    bool usesSystemWindowChrome() const { return usesSystemWindowChrome_; }
    // The overlay (borderless, above all, never focused) or the titled window.
    void setUsesSystemWindowChrome(bool standardChrome, const QString& title);
    // Clicks pass through to the windows below.
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }

    std::function<void(QPoint newOrigin)> onDragCompleted;
    std::function<void()> onCloseRequested;

    struct Idle {};
    struct Pending {
        QPoint mouseScreen;
        QPoint windowOrigin;
    };
    struct Dragging {
        QPoint offset;
    };
    using DragState = std::variant<Idle, Pending, Dragging>;
    const DragState& dragState() const { return dragState_; }
    bool isDragging() const { return std::holds_alternative<Dragging>(dragState_); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyWindowFlags();
    void watchNativeWindow();
    bool routeMouse(QMouseEvent* event);
    void reset();

    bool usesSystemWindowChrome_ = false;
    bool ignoresMouseEvents_ = false;
    DragState dragState_ = Idle{};
    std::unique_ptr<QMouseEvent> pendingMouseDown_;
    bool replaying_ = false;
    QObject* watchedWindow_ = nullptr;
};

} // namespace rezuror
