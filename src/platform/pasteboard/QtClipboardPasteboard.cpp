#include "platform/pasteboard/QtClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace rezuror::platform {

QtClipboardPasteboard::QtClipboardPasteboard(QObject* parent)
    : Pasteboard(parent), clipboard_(QGuiApplication::clipboard())
{
    connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) {
            clipboardChanged();
        }
    });
}

QtClipboardPasteboard::~QtClipboardPasteboard() = default;

void QtClipboardPasteboard::clipboardChanged()
{
    if (ownWriteDepth_ == 0) {
        ++changeCount_;
    }
}

qint64 QtClipboardPasteboard::clearContents()
{
    ++ownWriteDepth_;
    clipboard_->clear(QClipboard::Clipboard);
    --ownWriteDepth_;
    return ++changeCount_;
}

bool QtClipboardPasteboard::setString(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    ++ownWriteDepth_;
    clipboard_->setMimeData(data, QClipboard::Clipboard);
    --ownWriteDepth_;
    ++changeCount_;
    // The X server refuses ownership without a visible error; reading back tells whether the
    // selection is ours and holds the text.
    return clipboard_->ownsClipboard() && clipboard_->text(QClipboard::Clipboard) == text;
}

bool QtClipboardPasteboard::setPrimarySelectionString(const QString& text)
{
    if (!clipboard_->supportsSelection()) {
        return false;
    }
    auto* data = new QMimeData;
    data->setText(text);
    clipboard_->setMimeData(data, QClipboard::Selection);
    return clipboard_->ownsSelection() && clipboard_->text(QClipboard::Selection) == text;
}

std::optional<QString> QtClipboardPasteboard::string() const
{
    const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

} // namespace rezuror::platform
