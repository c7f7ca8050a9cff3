#pragma once

#include "app/DictationHotkey.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QKeyEvent;
class QPushButton;

namespace rezuror {

// The click-to-record shortcut field: the current shortcut, a status line and a
// Capture/Stop button. While capturing it reads the program's own key events, before any
// window does, shows the modifiers held, and hands an accepted combination to `onSave`;
// it stores and registers nothing itself.
class HotkeyCaptureField : public QWidget {
    Q_OBJECT
public:
    HotkeyCaptureField(QString currentDisplayString, QString statusMessage,
                       bool allowsStandaloneFn, std::function<void(const DictationHotkey&)> onSave,
                       std::function<void()> onCaptureStarted = {},
                       std::function<void()> onCaptureStopped = {}, QWidget* parent = nullptr);
    ~HotkeyCaptureField() override;

    // The owner shows its current shortcut again after a change.
    void setCurrentDisplayString(const QString& text);

    bool isCapturing() const { return isCapturing_; }
    QString shortcutText() const;
    QString statusText() const;
    QPushButton* captureButton() const { return button_; }

    static inline const QString listeningText = QStringLiteral("Listening...");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startCapture();
    void runStopSteps();
    // Whether the key event is consumed (always, while capturing).
    bool handleCaptureEvent(QKeyEvent* event);
    void save(const DictationHotkey& hotkey);
    void setStatus(const QString& text);
    QString liveCaptureDisplayText() const;
    void refresh();

    QString currentDisplayString_;
    bool allowsStandaloneFn_;
    std::function<void(const DictationHotkey&)> onSave_;
    std::function<void()> onCaptureStarted_;
    std::function<void()> onCaptureStopped_;

    bool isCapturing_ = false;
    bool isMonitorInstalled_ = false;
    HotkeyModifiers liveCapturedModifiers_;
    std::optional<DictationHotkeyKey> liveCapturedKey_;
    QString captureStatusMessage_;
    // The line the field starts with, and the shortcut its "Saved …" line names while it shows.
    QString firstStatusMessage_;
    std::optional<QString> savedDisplayString_;

    QLabel* shortcut_;
    QLabel* status_;
    QPushButton* button_;
};

} // namespace rezuror
