/*
 * Turns a click on the button into a run of listening for keys, and ends that run with a saved
 * shortcut, a cancel or a stop. While it runs, an application-wide event filter feeds key events
 * to handleCaptureEvent, which updates the live modifiers and key or passes a finished combination
 * to save. The ways out of a running capture go through runStopSteps, except destruction, which
 * does its own shorter teardown. The labels and button are only ever redrawn from the stored state
 * by refresh, so a change of state has to be followed by it.
 */
#include "ui/settings/HotkeyCaptureField.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/settings/HotkeyCaptureKeys.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {

using HotkeyCaptureKeys::modifierOfKey;
using HotkeyCaptureKeys::modifiersOf;
using HotkeyCaptureKeys::supportedKey;

namespace {

// HexArgb keeps the alpha channel, so translucent palette colours survive: opaque red gives
// "color: #ffff0000;".
QString colourStyle(const QColor& colour)
{
    return QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb));
}

} // namespace

// captureStatusMessage_ copies statusMessage before firstStatusMessage_ moves from it. Members
// initialise in declaration order, so swapping the two in the header would leave the first status
// line reading a moved-from string.
HotkeyCaptureField::HotkeyCaptureField(QString currentDisplayString, QString statusMessage,
                                       bool allowsStandaloneFn,
                                       std::function<void(const DictationHotkey&)> onSave,
                                       std::function<void()> onCaptureStarted,
                                       std::function<void()> onCaptureStopped, QWidget* parent)
    : QWidget(parent), currentDisplayString_(std::move(currentDisplayString)),
      allowsStandaloneFn_(allowsStandaloneFn), onSave_(std::move(onSave)),
      onCaptureStarted_(std::move(onCaptureStarted)),
      onCaptureStopped_(std::move(onCaptureStopped)), captureStatusMessage_(statusMessage),
      firstStatusMessage_(std::move(statusMessage)), shortcut_(new QLabel), status_(new QLabel),
      button_(new QPushButton)
{
    const auto [row, texts] = SettingsCardRow::makeOn(this, QMargins(0, 0, 0, 0), 10, 4);
    QFont shortcutFont = shortcut_->font();
    shortcutFont.setPointSizeF(ZanCalmType::points(14));
    shortcutFont.setBold(true);
    shortcut_->setFont(shortcutFont);
    shortcut_->setObjectName(QStringLiteral("hotkeyCaptureShortcut"));
    QFont statusFont = status_->font();
    statusFont.setPointSizeF(ZanCalmType::points(11));
    statusFont.setWeight(QFont::Medium);
    status_->setFont(statusFont);
    status_->setWordWrap(true);
    status_->setObjectName(QStringLiteral("hotkeyCaptureStatus"));
    // The labels and the button are created without a parent; adding them to the layouts is what
    // gives them an owner.
    texts->addWidget(shortcut_);
    texts->addWidget(status_);
    row->addWidget(button_);
    // The field takes the keyboard while it captures.
    setFocusPolicy(Qt::StrongFocus);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (isCapturing_) {
            runStopSteps();
            setStatus(QStringLiteral("Capture stopped."));
        } else {
            startCapture();
        }
    });
    refresh();
}

// Undoes only what reaches outside the field, the filter and the owner's callback; runStopSteps
// would also redraw labels that are about to go.
HotkeyCaptureField::~HotkeyCaptureField()
{
    if (isMonitorInstalled_)
        qApp->removeEventFilter(this);
    // The owner hears the end of a capture the field takes with it.
    if (isCapturing_ && onCaptureStopped_)
        onCaptureStopped_();
}

// During a capture the new text is only stored, because refresh shows the live keys until the
// capture ends. A text equal to the saved one keeps the "Saved …" line.
void HotkeyCaptureField::setCurrentDisplayString(const QString& text)
{
    // A shortcut chosen since (a preset, another window) makes "Saved …" name one no longer in
    // use: the line goes back to what the field says before any capture.
    if (!isCapturing_ && savedDisplayString_ && *savedDisplayString_ != text) {
        savedDisplayString_.reset();
        captureStatusMessage_ = firstStatusMessage_;
    }
    currentDisplayString_ = text;
    refresh();
}

QString HotkeyCaptureField::shortcutText() const
{
    return shortcut_->text();
}

QString HotkeyCaptureField::statusText() const
{
    return status_->text();
}

// Leaves the status line alone, so callers set their message afterwards. The stopped callback runs
// even when no capture was on, and it already sees isCapturing() as false.
void HotkeyCaptureField::runStopSteps()
{
    if (isMonitorInstalled_) {
        qApp->removeEventFilter(this);
        isMonitorInstalled_ = false;
    }
    isCapturing_ = false;
    if (onCaptureStopped_)
        onCaptureStopped_();
    liveCapturedModifiers_ = HotkeyModifiers();
    liveCapturedKey_.reset();
    refresh();
}

void HotkeyCaptureField::startCapture()
{
    // Clears the live keys of an earlier attempt. The owner therefore hears "stopped" before each
    // "started", and its stopped callback must cope with having nothing to end.
    runStopSteps();
    isCapturing_ = true;
    if (onCaptureStarted_)
        onCaptureStarted_();
    setStatus(allowsStandaloneFn_
                  ? QStringLiteral("Press a key combo. Fn can be used alone. Esc cancels.")
                  : QStringLiteral("Press a key combo. Esc cancels."));
    // The capture's key events go to the program's focused window.
    if (QWidget* top = window()) {
        top->raise();
        top->activateWindow();
    }
    setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
    isMonitorInstalled_ = true;
}

bool HotkeyCaptureField::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver the same key as an ordinary KeyPress, which the
        // next case then captures.
        if (!isCapturing_)
            break;
        // The key goes to the capture, not to a window's shortcut (Escape closing settings).
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Seen at its first delivery (the window, or the widget it is sent to) and consumed
        // there, so no widget of the program gets it.
        if (!isCapturing_)
            break;
        return handleCaptureEvent(static_cast<QKeyEvent*>(event));
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool HotkeyCaptureField::handleCaptureEvent(QKeyEvent* event)
{
    if (!isCapturing_)
        return false;
    const bool isPress = event->type() == QEvent::KeyPress;
    const std::optional<quint32> modifierKey = modifierOfKey(event->key());
    HotkeyModifiers modifiers = modifiersOf(event->modifiers());
    // The event's own flags may not yet reflect the key that is changing, so its bit is added or
    // removed by hand. With Control held, pressing Shift gives control|shift, and releasing
    // Control then leaves shift.
    if (modifierKey) {
        // A modifier going down or up is the change of the held modifiers.
        modifiers = HotkeyModifiers(isPress ? (modifiers.rawValue | *modifierKey)
                                            : (modifiers.rawValue & ~*modifierKey));
        liveCapturedModifiers_ = modifiers;
        refresh();
        return true;
    }
    // Only presses decide a shortcut; releases of other keys are swallowed.
    if (!isPress)
        return true;
    // Checked before the supported keys and whatever modifiers are held, so Escape can't become
    // part of a shortcut.
    if (event->key() == Qt::Key_Escape) {
        runStopSteps();
        setStatus(QStringLiteral("Capture cancelled."));
        return true;
    }
    liveCapturedModifiers_ = modifiers;
    const std::optional<DictationHotkeyKey> key = supportedKey(event->key());
    // A refused key only changes the status line; the capture goes on and waits for another press.
    if (!key) {
        setStatus(QStringLiteral("Unsupported key. Use A-Z, Space, or Fn."));
        return true;
    }
    liveCapturedKey_ = key;
    // One modifier of any kind is enough, Shift included.
    if (!modifiers.isEmpty()) {
        save(DictationHotkey{*key, modifiers});
    } else if (allowsStandaloneFn_) {
        if (*key == DictationHotkeyKey::function)
            save(DictationHotkey{*key, HotkeyModifiers()});
        else
            setStatus(
                QStringLiteral("This key needs modifiers. Standalone is only allowed for Fn."));
    } else {
        setStatus(QStringLiteral("This shortcut needs modifiers."));
    }
    refresh();
    return true;
}

void HotkeyCaptureField::save(const DictationHotkey& hotkey)
{
    // The owner is called while isCapturing_ is still true, so a setCurrentDisplayString made from
    // the callback stores the new text without touching the status line.
    if (onSave_)
        onSave_(hotkey);
    runStopSteps();
    setStatus(QStringLiteral("Saved ") + hotkey.displayString());
    // Must follow setStatus, which clears this value; set earlier, the "Saved …" line would never
    // be withdrawn when another shortcut is chosen.
    savedDisplayString_ = hotkey.displayString();
}

void HotkeyCaptureField::setStatus(const QString& text)
{
    savedDisplayString_.reset();
    captureStatusMessage_ = text;
    refresh();
}

QString HotkeyCaptureField::liveCaptureDisplayText() const
{
    if (allowsStandaloneFn_ &&
        liveCapturedModifiers_ == HotkeyModifiers(HotkeyModifiers::function) && !liveCapturedKey_)
        return QStringLiteral("Fn");
    // Held modifiers without a key end in "+...", which gives way to the key's name once one is
    // pressed.
    const QString names = liveCapturedModifiers_.displayString();
    if (!names.isEmpty())
        return names + QStringLiteral("+") +
               (liveCapturedKey_ ? displayName(*liveCapturedKey_) : QStringLiteral("..."));
    if (liveCapturedKey_)
        return displayName(*liveCapturedKey_);
    return listeningText;
}

void HotkeyCaptureField::refresh()
{
    const QString shown = isCapturing_ ? liveCaptureDisplayText() : currentDisplayString_;
    shortcut_->setText(shown);
    shortcut_->setAccessibleName(shown);
    shortcut_->setStyleSheet(colourStyle(isCapturing_ ? ZanCalmDesign::Palette::accentBlue()
                                                      : ZanCalmDesign::Palette::textPrimary()));
    status_->setText(captureStatusMessage_);
    status_->setAccessibleName(captureStatusMessage_);
    // The colour follows the wording, case included, and this also covers the message the owner
    // passed in. Rewording or translating these texts loses the green.
    const bool isSavedOrCleared = captureStatusMessage_.contains(QStringLiteral("Saved")) ||
                                  captureStatusMessage_.contains(QStringLiteral("Cleared"));
    status_->setStyleSheet(
        colourStyle(isSavedOrCleared ? successGreen() : ZanCalmDesign::Palette::textSecondary()));
    const QString title = isCapturing_ ? QStringLiteral("Stop") : QStringLiteral("Capture");
    button_->setText(title);
    button_->setAccessibleName(title);
}

// Spontaneous hides come from the window system, such as minimising, and leave the capture
// running.
void HotkeyCaptureField::hideEvent(QHideEvent* event)
{
    // A field that leaves the screen ends its capture; the status line stays.
    if (isCapturing_ && !event->spontaneous())
        runStopSteps();
    QWidget::hideEvent(event);
}

} // namespace rezuror
