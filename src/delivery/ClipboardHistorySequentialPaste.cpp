/*
 * Turns a press of the sequential-paste hotkey into a copy of the next history text and a paste of
 * it. Changes to the hotkey and the history's on/off signal run through one sync step, which drops
 * the old registration before it decides on a new one. A press takes its text from the sequencer,
 * copies it, then pastes at once or after the desktop's answer; a paste that fails may end in an
 * alert. Until start() runs, no stored hotkey or time-out is in effect.
 */
#include "delivery/ClipboardHistorySequentialPaste.h"

#include "delivery/AccessibilityPermissionAlertPresenting.h"
#include "delivery/AccessibilityPermissionControlling.h"
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistorySequentialPasteHotkeySettingsStoring.h"
#include "delivery/ClipboardHistorySequentialPasteSettingsStoring.h"
#include "delivery/TranscriptionOutputHandling.h"

#include "app/GlobalHotkeyRegistering.h"
#include "app/HotkeyConflictChecking.h"

#include <QPointer>

namespace rezuror {

AccessibilityPermissionAlertPresenting::~AccessibilityPermissionAlertPresenting() = default;

ClipboardHistorySequentialPaste::ClipboardHistorySequentialPaste(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    // Switching the history off also ends the run, so its copied texts do not outlast it.
    connect(&services_.history, &ClipboardHistory::enabledChanged, this, [this](bool enabled) {
        if (!enabled) {
            sequencer_.reset();
        }
        syncClipboardHistorySequentialPasteHotkeyRegistration();
    });
}

ClipboardHistorySequentialPaste::~ClipboardHistorySequentialPaste()
{
    services_.registrar.unregisterSequentialPasteHotkey();
}

void ClipboardHistorySequentialPaste::start()
{
    timeout_ = services_.settings.loadClipboardHistorySequenceTimeout();
    hotkey_ = services_.hotkeySettings.loadSequentialPasteHotkey();
    syncClipboardHistorySequentialPasteHotkeyRegistration();
}

void ClipboardHistorySequentialPaste::setSequenceTimeout(ClipboardHistorySequenceTimeout timeout)
{
    if (timeout == timeout_) {
        return;
    }
    timeout_ = timeout;
    services_.settings.saveClipboardHistorySequenceTimeout(timeout);
    // The old run was timed by the old limit; the next press starts again from the top of the
    // history.
    sequencer_.reset();
}

void ClipboardHistorySequentialPaste::saveHotkey(const DictationHotkey& hotkey)
{
    services_.hotkeySettings.saveSequentialPasteHotkey(hotkey);
    // Read back instead of taken from the argument, because the store returns no hotkey for one
    // that is not usable.
    hotkey_ = services_.hotkeySettings.loadSequentialPasteHotkey();
    sequencer_.reset();
    syncClipboardHistorySequentialPasteHotkeyRegistration();
}

void ClipboardHistorySequentialPaste::clearHotkey()
{
    services_.hotkeySettings.clearSequentialPasteHotkey();
    hotkey_.reset();
    sequencer_.reset();
    syncClipboardHistorySequentialPasteHotkeyRegistration();
}

void ClipboardHistorySequentialPaste::setWarning(const QString& warning)
{
    if (warning != warning_) {
        warning_ = warning;
        emit warningChanged();
    }
}

void ClipboardHistorySequentialPaste::syncClipboardHistorySequentialPasteHotkeyRegistration()
{
    // Unregistering comes first so that each early return below leaves no hotkey active and no
    // outdated warning.
    services_.registrar.unregisterSequentialPasteHotkey();
    setWarning({});
    if (!services_.history.isEnabled() || !hotkey_) {
        return;
    }
    if (hotkey_->isFunctionAlone()) {
        setWarning(functionAloneWarning);
        return;
    }
    // The registrar holds the callback, so it gets a guarded pointer that turns null once this
    // object is destroyed.
    QPointer<ClipboardHistorySequentialPaste> self(this);
    const HotkeyRegistrationOutcome outcome = services_.registrar.registerSequentialPasteHotkey(
        *hotkey_,
        [self] {
            if (self) {
                self->handleClipboardHistorySequentialPasteHotkeyKeyDown();
            }
        },
        [] {});
    if (outcome.isSuccess()) {
        // A registered hotkey can still carry a conflict warning; without a conflict the warning
        // stays empty.
        setWarning(services_.conflictChecker.warning(*hotkey_).value_or(QString()));
    } else {
        setWarning(outcome.message.isEmpty() ? registrationFailedWarning : outcome.message);
    }
}

void ClipboardHistorySequentialPaste::handleClipboardHistorySequentialPasteHotkeyKeyDown()
{
    if (!services_.history.isEnabled()) {
        return;
    }
    const QDateTime now = services_.clock();
    const std::optional<QString> text =
        sequencer_.nextText(services_.history.entries(), now, seconds(timeout_));
    if (!text) {
        return;
    }
    // A paste after a refused copy would paste whatever another program left there.
    if (!services_.output.copyToClipboard(*text)) {
        return;
    }
    // A desktop that asks its user for the keys may show its dialog now: the paste follows
    // the answer on the event loop instead of holding the program up until it comes.
    if (awaitingGrant_) {
        return;
    }
    if (services_.output.autoPasteNeedsGrant()) {
        // Set before the request: if the answer came within the call, setting it afterwards would
        // leave the flag on and block later pastes.
        awaitingGrant_ = true;
        services_.output.requestAutoPasteGrant(this, [this, now] {
            awaitingGrant_ = false;
            pasteOrTellWhy(now);
        });
        return;
    }
    pasteOrTellWhy(now);
}

void ClipboardHistorySequentialPaste::pasteOrTellWhy(const QDateTime& now)
{
    // Keys still ungranted after the answer go nowhere: the text waits on the clipboard.
    if (!services_.output.autoPasteNeedsGrant() && services_.output.attemptAutoPaste()) {
        return;
    }
    // With access granted the paste failed for another reason, so the alert would mislead. The
    // text stays on the clipboard.
    if (services_.permission.currentStatus() == AccessibilityPermissionStatus::trusted) {
        return;
    }
    // After an alert for a press at 12:00:00, a press at 12:00:09 shows none and one at 12:00:10
    // does. The time is that of the press, even when the desktop's answer came later.
    if (lastAccessibilityAlertAt_ &&
        lastAccessibilityAlertAt_->msecsTo(now) < accessibilityAlertIntervalSeconds * 1000) {
        return;
    }
    lastAccessibilityAlertAt_ = now;
    services_.alertPresenter.present(AccessibilityPermissionAlertConfiguration::standard(),
                                     services_.openAccessibilitySettings);
}

} // namespace rezuror
