/*
 * Uses one of two backends, chosen once in the constructor: an X11 selection owner when one can be
 * set up, otherwise QClipboard. The change count adds our own clears and writes to the takeovers
 * by others, which come from the owner's counter or from QClipboard's signal, depending on the
 * backend.
 */
#include "platform/pasteboard/QtClipboardPasteboard.h"

#include "platform/pasteboard/X11SelectionOwner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace rezuror::platform {

QtClipboardPasteboard::QtClipboardPasteboard(X11Selections x11Selections, QObject* parent)
    : Pasteboard(parent), clipboard_(QGuiApplication::clipboard())
{
    // The owner is tried on X11, and on Wayland only if the caller asked for it and DISPLAY is
    // set. If it turns out not to be valid it is dropped, and every method then takes the
    // QClipboard path.
    if (QGuiApplication::platformName() == QLatin1String("xcb") ||
        (x11Selections == X11Selections::alsoUnderXwayland &&
         QGuiApplication::platformName() == QLatin1String("wayland") &&
         !qEnvironmentVariableIsEmpty("DISPLAY"))) {
        selectionOwner_ = std::make_unique<X11SelectionOwner>();
        if (!selectionOwner_->isValid())
            selectionOwner_.reset();
    }
    // With an owner of our own, it counts the takeovers: QClipboard would take our owner's
    // window for another program's.
    if (!selectionOwner_) {
        connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) {
                clipboardChanged();
            }
        });
    }
}

QtClipboardPasteboard::~QtClipboardPasteboard() = default;

void QtClipboardPasteboard::clipboardChanged()
{
    // A change signalled during one of our own calls is skipped here because the method making the
    // call counts it itself. Without the guard one write could raise the count by two.
    if (ownWriteDepth_ == 0) {
        ++changeCount_;
    }
}

qint64 QtClipboardPasteboard::changeCount() const
{
    // With two writes of ours and three takeovers the count is 5.
    return changeCount_ +
           (selectionOwner_ ? static_cast<qint64>(selectionOwner_->clipboardTakeovers()) : 0);
}

qint64 QtClipboardPasteboard::clearContents()
{
    if (selectionOwner_) {
        selectionOwner_->clear(X11SelectionOwner::Selection::clipboard);
        ++changeCount_;
        return changeCount();
    }
    ++ownWriteDepth_;
    clipboard_->clear(QClipboard::Clipboard);
    --ownWriteDepth_;
    return ++changeCount_;
}

bool QtClipboardPasteboard::setString(const QString& text)
{
    if (selectionOwner_) {
        // The count goes up whether or not the offer succeeds, as it does on the QClipboard path
        // below.
        ++changeCount_;
        return selectionOwner_->offer(X11SelectionOwner::Selection::clipboard, text);
    }
    auto* data = new QMimeData;
    data->setText(text);
    ++ownWriteDepth_;
    // The clipboard takes ownership of `data`, so it must not be deleted here.
    clipboard_->setMimeData(data, QClipboard::Clipboard);
    --ownWriteDepth_;
    ++changeCount_;
    // The X server refuses ownership without a visible error; reading back tells whether the
    // selection is ours and holds the text.
    return clipboard_->ownsClipboard() && clipboard_->text(QClipboard::Clipboard) == text;
}

bool QtClipboardPasteboard::setPrimarySelectionString(const QString& text)
{
    if (selectionOwner_)
        return selectionOwner_->offer(X11SelectionOwner::Selection::primary, text);
    if (!clipboard_->supportsSelection()) {
        return false;
    }
    auto* data = new QMimeData;
    data->setText(text);
    // Needs no `ownWriteDepth_` guard, since the change handler ignores every mode but the general
    // clipboard.
    clipboard_->setMimeData(data, QClipboard::Selection);
    return clipboard_->ownsSelection() && clipboard_->text(QClipboard::Selection) == text;
}

bool QtClipboardPasteboard::servesOtherProgramsWithoutFocus() const
{
    // A Wayland compositor gives the toolkit's clipboard only to the window with the focus.
    return selectionOwner_ != nullptr || QGuiApplication::platformName() != QLatin1String("wayland");
}

std::optional<QString> QtClipboardPasteboard::string() const
{
    // Text we offer ourselves is answered directly by the owner. Without such an offer the content
    // may be another program's, and QClipboard reads it.
    if (selectionOwner_) {
        if (std::optional<QString> offered =
                selectionOwner_->offeredText(X11SelectionOwner::Selection::clipboard))
            return offered;
    }
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

} // namespace rezuror::platform
