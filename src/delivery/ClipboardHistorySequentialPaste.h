#pragma once

#include "delivery/ClipboardHistorySequenceTimeout.h"
#include "delivery/ClipboardHistorySequentialPasteSequencer.h"

#include "app/DictationHotkey.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace rezuror {

class AccessibilityPermissionAlertPresenting;
class AccessibilityPermissionControlling;
class ClipboardHistory;
class ClipboardHistorySequentialPasteHotkeySettingsStoring;
class ClipboardHistorySequentialPasteSettingsStoring;
class GlobalHotkeyRegistering;
class HotkeyConflictChecking;
class TranscriptionOutputHandling;

// Serves the sequential-paste hotkey: each press puts the sequencer's next history text on
// the pasteboard and pastes it, and the hotkey is registered only while the history is on
// and a usable shortcut is set.
//
// GUI thread only.
class ClipboardHistorySequentialPaste : public QObject {
    Q_OBJECT
public:
    static inline const QString functionAloneWarning = QStringLiteral(
        "Fn alone isn't supported for sequential paste. Choose a shortcut with modifiers.");
    static inline const QString registrationFailedWarning =
        QStringLiteral("Shortcut registration failed.");
    // The alert about missing access shows at most once in this many seconds.
    static constexpr qint64 accessibilityAlertIntervalSeconds = 10;

    struct Services {
        ClipboardHistory& history;
        ClipboardHistorySequentialPasteSettingsStoring& settings;
        ClipboardHistorySequentialPasteHotkeySettingsStoring& hotkeySettings;
        GlobalHotkeyRegistering& registrar;
        HotkeyConflictChecking& conflictChecker;
        TranscriptionOutputHandling& output;
        AccessibilityPermissionControlling& permission;
        AccessibilityPermissionAlertPresenting& alertPresenter;
        std::function<void()> openAccessibilitySettings;
        std::function<QDateTime()> clock = &QDateTime::currentDateTimeUtc;
    };

    explicit ClipboardHistorySequentialPaste(Services services, QObject* parent = nullptr);
    ~ClipboardHistorySequentialPaste() override;

    ClipboardHistorySequenceTimeout sequenceTimeout() const { return timeout_; }
    std::optional<DictationHotkey> hotkey() const { return hotkey_; }
    QString clipboardHistorySequentialPasteHotkeyWarningMessage() const { return warning_; }

    // Start-up: loads the settings and registers the hotkey when it should be.
    void start();
    void setSequenceTimeout(ClipboardHistorySequenceTimeout timeout);
    void saveHotkey(const DictationHotkey& hotkey);
    void clearHotkey();

    void handleClipboardHistorySequentialPasteHotkeyKeyDown();
    void syncClipboardHistorySequentialPasteHotkeyRegistration();

signals:
    void warningChanged();

private:
    void setWarning(const QString& warning);
    // The paste keys for the text now on the clipboard, or the alert that says why none go.
    void pasteOrTellWhy(const QDateTime& now);

    Services services_;
    ClipboardHistorySequentialPasteSequencer sequencer_;
    ClipboardHistorySequenceTimeout timeout_ = ClipboardHistorySequenceTimeout::minute1;
    std::optional<DictationHotkey> hotkey_;
    QString warning_;
    std::optional<QDateTime> lastAccessibilityAlertAt_;
    // The paste keys wait for the desktop's answer: a press meanwhile changes the clipboard
    // only, and the one paste that follows the answer pastes its text.
    bool awaitingGrant_ = false;
};

} // namespace rezuror
