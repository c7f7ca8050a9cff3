/*
 * Small builders for the feature panes: text, cards, dividers, key fields and the removal prompt,
 * in one look. The builders that take no parent return widgets without one, so the caller must
 * place them in a layout or give them an owner. showKeyStatus() joins the text and colour rules
 * for a key's status and applies them to an existing line.
 */
#include "ui/featurepanes/FeaturePaneText.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace rezuror::FeaturePaneText {

QLabel* label(const QString& text, qreal points, QFont::Weight weight, const QColor& color,
              bool wraps)
{
    auto* shown = new QLabel;
    QFont font = shown->font();
    font.setPointSizeF(ZanCalmType::points(points));
    font.setWeight(weight);
    shown->setFont(font);
    shown->setWordWrap(wraps);
    // Plain text shows markup characters as typed instead of letting QLabel guess that the text is
    // rich.
    shown->setTextFormat(Qt::PlainText);
    setColor(shown, color);
    setText(shown, text);
    return shown;
}

void setText(QLabel* label, const QString& text)
{
    // Later text changes should come through here too; a bare setText() would leave the accessible
    // name at the old text.
    label->setText(text);
    label->setAccessibleName(text);
}

void setColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The card takes over the layout and the widgets in it, so `content` must not already belong to
// another widget.
QWidget* card(QLayout* content, bool emphasized)
{
    namespace Palette = ZanCalmDesign::Palette;
    QColor outline = Palette::stroke();
    qreal width = 0.8;
    if (emphasized) {
        outline = Palette::accentBlue();
        outline.setAlphaF(0.22);
        width = 1.0;
    }
    auto* shown = new ZanCalmCard(18, Palette::surface(), outline, width, Palette::shadow());
    shown->setLayout(content);
    return shown;
}

QColor failureRed()
{
    return QColor(0xd7, 0x26, 0x1e);
}

std::optional<QString> keyStatusText(const ProviderAPIKeyStatus& status, const QString& testingText)
{
    switch (status.kind) {
    case ProviderAPIKeyStatus::Kind::saving:
    case ProviderAPIKeyStatus::Kind::success:
    case ProviderAPIKeyStatus::Kind::failure:
        return status.message;
    case ProviderAPIKeyStatus::Kind::testing:
        return testingText;
    // Idle has nothing to say; the missing value makes showKeyStatus() hide the line.
    case ProviderAPIKeyStatus::Kind::idle:
        break;
    }
    return std::nullopt;
}

QColor keyStatusColor(const ProviderAPIKeyStatus& status)
{
    switch (status.kind) {
    case ProviderAPIKeyStatus::Kind::success:
        return ZanCalmDesign::Palette::accentGreen();
    case ProviderAPIKeyStatus::Kind::failure:
        return failureRed();
    // Idle, saving and testing share the quiet colour, since none of them is an outcome.
    default:
        return ZanCalmDesign::Palette::textSecondary();
    }
}

void showKeyStatus(QLabel* line, const ProviderAPIKeyStatus& status, const QString& testingText)
{
    const auto text = keyStatusText(status, testingText);
    setText(line, text.value_or(QString()));
    line->setVisible(text.has_value());
    setColor(line, keyStatusColor(status));
}

// Returns at once, with the dialog still open; the answer arrives through onRemove. The dialog
// deletes itself on closing, so the returned pointer must not be used after that.
QMessageBox* confirmRemoval(QWidget* parent, const QString& title, const QString& message,
                            std::function<void()> onRemove, const QString& actionTitle)
{
    auto* dialog = new QMessageBox(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setText(title);
    dialog->setInformativeText(message);
    QPushButton* remove = dialog->addButton(actionTitle, QMessageBox::DestructiveRole);
    remove->setAccessibleName(actionTitle);
    dialog->addButton(QMessageBox::Cancel);
    // Return then cancels, and removing takes a deliberate press.
    dialog->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(remove, &QPushButton::clicked, dialog, std::move(onRemove));
    dialog->open();
    return dialog;
}

QWidget* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    // A frame without a shape draws nothing; the line is visible only because its background is
    // filled with the Window colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ZanCalmDesign::Palette::stroke());
    line->setPalette(palette);
    return line;
}

QWidget* scrolledContent()
{
    auto* content = new QWidget;
    QFont base = content->font();
    base.setPointSizeF(ZanCalmType::points(14));
    base.setWeight(QFont::Medium);
    // Child widgets inherit this size and weight unless they set their own, as those from label()
    // do.
    content->setFont(base);
    return content;
}

QLineEdit* secretField()
{
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    // Echo mode hides the characters on screen; the hints ask input methods not to predict or
    // store them.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return field;
}

QProgressBar* busySpinner()
{
    auto* spinner = new QProgressBar;
    // Minimum equal to maximum, both 0, makes the bar show activity without a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    spinner->setTextVisible(false);
    return spinner;
}

} // namespace rezuror::FeaturePaneText
