#pragma once

#include "app/DictationHotkey.h"
#include "app/HotkeyModifiers.h"

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;

namespace rezuror {

class SettingsCalmButton;

// The translation pane's own click-to-record shortcut button: "Capture shortcut", then
// "Listening…" while every key press and modifier change of the application is taken (none
// reaches another control) until a usable shortcut, Escape or a second press ends it. It
// accepts Fn alone, needs a modifier for a letter or Space, and says what happened in a short
// line under the button: "Saved …", or why the saved shortcut cannot work. Its owner hears
// when a capture starts and stops, so that the desktop's shortcut grabs can be let go for the
// capture (a grabbed combination never reaches the program's window) and taken again.
class TranslationShortcutCaptureButton : public QWidget {
    Q_OBJECT
public:
    // One key event of the capture as the rules see it: the key code (the stored key codes of
    // the shortcut keys, 53 for Escape, `unsupportedKeyCode` for any other key) and the
    // modifiers held.
    struct CaptureEvent {
        enum class Type { keyDown, modifiersChanged, other };
        Type type = Type::other;
        quint32 keyCode = unsupportedKeyCode;
        HotkeyModifiers modifiers;
    };
    static constexpr quint32 escapeKeyCode = 53;
    static constexpr quint32 unsupportedKeyCode = 0xFFFF'FFFF;

    // `savedShortcutProblem` is asked once a captured shortcut was saved and the capture has
    // ended: why it cannot work (a refused registration), or none.
    TranslationShortcutCaptureButton(
        std::optional<QString> currentDisplayString,
        std::function<void(const DictationHotkey&)> onSave,
        std::function<void()> onCaptureStarted = {}, std::function<void()> onCaptureStopped = {},
        std::function<std::optional<QString>()> savedShortcutProblem = {},
        QWidget* parent = nullptr);
    ~TranslationShortcutCaptureButton() override;

    void setCurrentDisplayString(std::optional<QString> displayString);

    bool isCapturing() const { return isCapturing_; }
    std::optional<QString> message() const { return message_; }
    HotkeyModifiers liveCapturedModifiers() const { return liveCapturedModifiers_; }
    SettingsCalmButton* button() const { return button_; }

    void startCapture();
    // True when the event is consumed (always while capturing).
    bool handleCaptureEvent(const CaptureEvent& event);
    // A key event of the toolkit in the capture's terms.
    static CaptureEvent captureEvent(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pressed();
    void endCapture();
    void save(const DictationHotkey& hotkey);
    void setMessage(std::optional<QString> message);
    void refresh();

    std::optional<QString> currentDisplayString_;
    std::function<void(const DictationHotkey&)> onSave_;
    std::function<void()> onCaptureStarted_;
    std::function<void()> onCaptureStopped_;
    std::function<std::optional<QString>()> savedShortcutProblem_;
    bool isCapturing_ = false;
    bool monitoring_ = false;
    std::optional<QString> message_;
    HotkeyModifiers liveCapturedModifiers_;
    SettingsCalmButton* button_ = nullptr;
    QLabel* messageLabel_ = nullptr;
};

} // namespace rezuror
