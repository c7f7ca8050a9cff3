#pragma once

#include "app/DictationHotkey.h"
#include "app/HotkeyTestState.h"

#include <QList>
#include <QWidget>

#include <map>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace rezuror {

class DictationMenuController;
class DesktopBindingLines;
class HotkeyCaptureField;
enum class RecordingWindowStyle;

// The Dictation pane: the dictation shortcut (capture, presets, a test), the recording mode,
// the lines that bind the shortcut in a desktop of its own keys, auto-stop on silence, the recording window's style, the taskbar icon, the language and
// clipboard history with its retention, sequential-paste shortcut and time-out. Every control
// shows what the controller publishes and changes it only through the controller's setters;
// a value a setter refuses leaves the control as it was.
class GeneralSettingsPane : public QWidget {
    Q_OBJECT
public:
    struct HotkeyPreset {
        QString id;
        QString title;
        DictationHotkey hotkey;
    };

    GeneralSettingsPane(DictationMenuController& menuController,
                        QList<HotkeyPreset> hotkeyPresets, QWidget* parent = nullptr);

    // "Off" for 0, else the seconds followed by "s" (never minutes).
    static QString autoStopLabel(int seconds);
    // The test row's text for the state, with the shortcut it asks for.
    static QString hotkeyTestStatusMessage(HotkeyTestState state, const DictationHotkey& hotkey);
    // Why a preset cannot be chosen on this desktop; none when it can.
    static std::optional<QString> presetUnavailableReason(const DictationHotkey& hotkey);

    static inline const QList<int> dictationAutoStopSeconds{0, 10, 20, 30, 60};
    static inline const QList<int> notesAutoStopSeconds{0, 30, 60, 120, 300};

    HotkeyCaptureField* hotkeyField() const { return hotkeyField_; }
    HotkeyCaptureField* sequentialPasteField() const { return sequentialPasteField_; }

private:
    QWidget* shortcutBlock();
    QWidget* desktopBindingBlock();
    QWidget* recordingModeBlock();
    QWidget* autoStopBlock();
    QWidget* recordingWindowBlock();
    QWidget* clipboardHistoryBlock();
    void refresh();

    DictationMenuController& menuController_;
    QList<HotkeyPreset> hotkeyPresets_;

    HotkeyCaptureField* hotkeyField_ = nullptr;
    QLabel* hotkeyWarning_ = nullptr;
    DesktopBindingLines* desktopBindingLines_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QLabel* testStatus_ = nullptr;
    QButtonGroup* recordingMode_ = nullptr;
    QComboBox* dictationAutoStop_ = nullptr;
    QComboBox* notesAutoStop_ = nullptr;
    std::map<RecordingWindowStyle, QAbstractButton*> styleTiles_;
    QCheckBox* taskbarIcon_ = nullptr;
    QLabel* language_ = nullptr;
    QCheckBox* clipboardHistory_ = nullptr;
    QWidget* clipboardOptions_ = nullptr;
    QComboBox* retention_ = nullptr;
    HotkeyCaptureField* sequentialPasteField_ = nullptr;
    QPushButton* clearSequentialPaste_ = nullptr;
    QLabel* sequentialPasteWarning_ = nullptr;
    QComboBox* sequenceTimeout_ = nullptr;
};

} // namespace rezuror
