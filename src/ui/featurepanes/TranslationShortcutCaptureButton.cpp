/*
 * Turns live key events into one saved shortcut. While a capture runs, an event filter on the
 * application object passes key presses and releases through captureEvent() to
 * handleCaptureEvent(), which goes on listening, cancels or saves. Apart from destruction, a
 * capture ends through endCapture(), which removes the filter and tells the owner. Button title
 * and message line are derived from isCapturing_ and message_ in refresh(), so a change of either
 * has to be followed by it.
 */
#include "ui/featurepanes/TranslationShortcutCaptureButton.h"

#include "app/DictationHotkeyKey.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/featurepanes/FeaturePaneText.h"
#include "ui/settings/HotkeyCaptureKeys.h"
#include "ui/settings/SettingsCalmButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace rezuror {

namespace {

// Caps Lock is listed too, so pressing it during a capture counts as a modifier change and is not
// answered with "Unsupported key."
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

} // namespace

TranslationShortcutCaptureButton::TranslationShortcutCaptureButton(
    std::optional<QString> currentDisplayString, std::function<void(const DictationHotkey&)> onSave,
    std::function<void()> onCaptureStarted, std::function<void()> onCaptureStopped,
    std::function<std::optional<QString>()> savedShortcutProblem, QWidget* parent)
    : QWidget(parent), currentDisplayString_(std::move(currentDisplayString)),
      onSave_(std::move(onSave)), onCaptureStarted_(std::move(onCaptureStarted)),
      onCaptureStopped_(std::move(onCaptureStopped)),
      savedShortcutProblem_(std::move(savedShortcutProblem))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    button_ = new SettingsCalmButton(QStringLiteral("Capture shortcut"), false);
    connect(button_, &QPushButton::clicked, this, &TranslationShortcutCaptureButton::pressed);
    column->addWidget(button_, 0, Qt::AlignRight);
    messageLabel_ = FeaturePaneText::label(QString(), 10, QFont::DemiBold,
                                           ZanCalmDesign::Palette::textSecondary(), false);
    messageLabel_->setMaximumWidth(170);
    messageLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(messageLabel_, 0, Qt::AlignRight);
    refresh();
}

// The stop callback may run from here, so whatever it refers to has to outlive this widget.
TranslationShortcutCaptureButton::~TranslationShortcutCaptureButton()
{
    if (monitoring_)
        qApp->removeEventFilter(this);
    // The owner hears the end of a capture the button takes with it.
    if (isCapturing_ && onCaptureStopped_)
        onCaptureStopped_();
}

// Only stored: the next startCapture() reads it to choose between "Press replacement" and "Press
// shortcut", and a message already shown stays.
void TranslationShortcutCaptureButton::setCurrentDisplayString(std::optional<QString> displayString)
{
    currentDisplayString_ = std::move(displayString);
}

void TranslationShortcutCaptureButton::pressed()
{
    if (isCapturing_) {
        endCapture();
        setMessage(QStringLiteral("Capture stopped."));
        return;
    }
    startCapture();
}

void TranslationShortcutCaptureButton::startCapture()
{
    // Ends a capture that is still running first, so that the owner's start and stop calls stay
    // paired.
    endCapture();
    isCapturing_ = true;
    setMessage(currentDisplayString_ ? QStringLiteral("Press replacement")
                                     : QStringLiteral("Press shortcut"));
    // Key events reach the program only while one of its windows is active.
    if (QWidget* shownIn = window()) {
        shownIn->raise();
        shownIn->activateWindow();
    }
    // A filter on the application object sees events before the widgets they are meant for,
    // whichever of them has the focus.
    qApp->installEventFilter(this);
    monitoring_ = true;
    if (onCaptureStarted_)
        onCaptureStarted_();
    refresh();
}

void TranslationShortcutCaptureButton::endCapture()
{
    if (monitoring_)
        qApp->removeEventFilter(this);
    monitoring_ = false;
    // The old state is kept because the flag is cleared before the callback runs: a callback that
    // leads back here finds no capture and is not called twice. Without a running capture this
    // only resets and refreshes.
    const bool wasCapturing = isCapturing_;
    isCapturing_ = false;
    liveCapturedModifiers_ = {};
    if (wasCapturing && onCaptureStopped_)
        onCaptureStopped_();
    refresh();
}

void TranslationShortcutCaptureButton::save(const DictationHotkey& hotkey)
{
    // The owner gets the shortcut before it hears that the capture stopped, so what it registers
    // again at that point can already be the new one.
    if (onSave_)
        onSave_(hotkey);
    endCapture();
    // Asked once the capture is over and every shortcut is registered again: only then is
    // it known whether the desktop took the new one.
    const auto problem = savedShortcutProblem_ ? savedShortcutProblem_() : std::nullopt;
    setMessage(problem.value_or(QStringLiteral("Saved ") + hotkey.displayString()));
}

bool TranslationShortcutCaptureButton::handleCaptureEvent(const CaptureEvent& event)
{
    if (!isCapturing_)
        return false;
    const HotkeyModifiers modifiers = event.modifiers.masked();
    switch (event.type) {
    case CaptureEvent::Type::modifiersChanged:
        liveCapturedModifiers_ = modifiers;
        if (event.keyCode == toRawValue(DictationHotkeyKey::function) &&
            modifiers == HotkeyModifiers(HotkeyModifiers::function)) {
            save(DictationHotkey{DictationHotkeyKey::function, {}});
        }
        return true;
    case CaptureEvent::Type::keyDown: {
        // Tested before the modifiers are looked at, so Ctrl+Escape cancels as well.
        if (event.keyCode == escapeKeyCode) {
            endCapture();
            setMessage(QStringLiteral("Capture cancelled."));
            return true;
        }
        const auto key = dictationHotkeyKeyFromRawValue(event.keyCode);
        if (event.keyCode == unsupportedKeyCode || !key) {
            setMessage(QStringLiteral("Unsupported key."));
            return true;
        }
        // A bare letter is refused and the capture goes on. The hint depends on the last modifier
        // change: with none held it asks for modifiers or Fn, with one still recorded it asks for
        // a key. Fn passes without modifiers.
        if (modifiers.isEmpty() && *key != DictationHotkeyKey::function) {
            setMessage(liveCapturedModifiers_.isEmpty() ? QStringLiteral("Use modifiers or Fn.")
                                                        : QStringLiteral("Press a key."));
            return true;
        }
        save(DictationHotkey{*key, modifiers});
        return true;
    }
    case CaptureEvent::Type::other:
        return true;
    }
    return true;
}

TranslationShortcutCaptureButton::CaptureEvent
TranslationShortcutCaptureButton::captureEvent(const QKeyEvent& event)
{
    CaptureEvent captured;
    HotkeyModifiers modifiers = HotkeyCaptureKeys::modifiersOf(event.modifiers());
    const int key = event.key();
    if (isModifierKey(key)) {
        captured.type = CaptureEvent::Type::modifiersChanged;
        // A modifier's press counts as held, its release as let go, whatever the flags say.
        const HotkeyModifiers own(HotkeyCaptureKeys::modifierOfKey(key).value_or(0));
        // Pressing Ctrl with empty flags gives Ctrl; releasing it with Ctrl and Shift in the flags
        // leaves Shift. A key without a modifier of its own yields 0 and changes nothing.
        modifiers = event.type() == QEvent::KeyPress
                        ? modifiers | own
                        : HotkeyModifiers(modifiers.rawValue & ~own.rawValue);
        captured.modifiers = modifiers;
        return captured;
    }
    // The press decides about a shortcut; the release of an ordinary key is consumed without
    // effect.
    if (event.type() != QEvent::KeyPress) {
        captured.type = CaptureEvent::Type::other;
        captured.modifiers = modifiers;
        return captured;
    }
    captured.type = CaptureEvent::Type::keyDown;
    captured.modifiers = modifiers;
    if (key == Qt::Key_Escape)
        captured.keyCode = escapeKeyCode;
    else if (const auto supported = HotkeyCaptureKeys::supportedKey(key))
        captured.keyCode = toRawValue(*supported);
    return captured;
}

bool TranslationShortcutCaptureButton::eventFilter(QObject* watched, QEvent* event)
{
    if (!isCapturing_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The first receiver (the window, or the widget a test sends it to) takes the event,
        // so no control of the program ever sees it.
        return handleCaptureEvent(captureEvent(static_cast<QKeyEvent&>(*event)));
    case QEvent::ShortcutOverride:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// A hidden button must not go on swallowing the keys of the whole application.
void TranslationShortcutCaptureButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The message stays as it was.
    if (isCapturing_)
        endCapture();
}

void TranslationShortcutCaptureButton::setMessage(std::optional<QString> message)
{
    message_ = std::move(message);
    refresh();
}

void TranslationShortcutCaptureButton::refresh()
{
    const QString title = isCapturing_ ? QStringLiteral("Listening\u2026")
                                       : QStringLiteral("Capture shortcut");
    button_->setText(title);
    button_->setAccessibleName(title);
    FeaturePaneText::setText(messageLabel_, message_.value_or(QString()));
    messageLabel_->setVisible(message_.has_value());
    // The colour follows the wording: "Saved Ctrl+Alt+T" turns green, "Capture stopped." stays
    // grey. A reworded success message has to keep the word "Saved", and a problem text containing
    // it would turn green too.
    FeaturePaneText::setColor(messageLabel_, message_ && message_->contains(QStringLiteral("Saved"))
                                                 ? ZanCalmDesign::Palette::accentGreen()
                                                 : ZanCalmDesign::Palette::textSecondary());
}

} // namespace rezuror
