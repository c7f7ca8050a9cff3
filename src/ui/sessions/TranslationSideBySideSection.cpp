/*
 * Turns a session record into two sets of display values and shows them in two panes that live as
 * long as the section. A refresh computes both sets in a static function that needs no widget,
 * then hands them to the panes by position, so the order of the values and of the panes must
 * agree. Resizing changes the direction of the one layout that holds the panes and leaves their
 * content alone. A pane's copy button sends its label's current text to the controller.
 */
#include "ui/sessions/TranslationSideBySideSection.h"

#include "dictation/DictationMenuController.h"
#include "ui/sessions/SessionsLook.h"
#include "ui/sessions/SessionsPanel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

namespace rezuror {

using namespace SessionsLook;

namespace {

// Both panes at their ideal 320 with the 12 between them.
constexpr int sideBySideWidth = 2 * 320 + 12;

// The fallback is used when the stored code yields no language, so the pill still has a text.
QString languageLabel(const std::optional<QString>& code, const QString& fallback)
{
    const auto language = storedLiveTranslationLanguage(code);
    return language ? displayName(*language) : fallback;
}

// The language name on a capsule tinted with the pane's accent.
class LanguagePill final : public QLabel {
public:
    explicit LanguagePill(QWidget* parent) : QLabel(parent)
    {
        setFont(SessionsLook::font(10, QFont::DemiBold));
        // Leaves room around the text for the capsule, which fills the label's whole rectangle.
        setContentsMargins(8, 2, 8, 2);
    }
    void setAccent(const QColor& accent)
    {
        accent_ = accent;
        setColour(this, accent);
        update();
    }

protected:
    // The capsule is drawn first so that the label's text lands on top of it. A radius of half the
    // height makes the ends round: 20 high gives 10.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SessionsLook::withOpacity(accent_, 0.15));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // Must end before the base class paints, since a widget can have only one active painter
        // at a time.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor accent_;
};

} // namespace

// One pane: its title, language pill and copy button over the text in a scroll box 160 to
// 280 high.
class TranslationSideBySideSection::PaneView final : public QWidget {
public:
    PaneView(DictationMenuController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
    {
        setMinimumWidth(240);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->setSpacing(8);
        title_ = SessionsLook::label(QString(), 11, QFont::DemiBold, textPrimary(), this);
        header->addWidget(title_);
        pill_ = new LanguagePill(this);
        header->addWidget(pill_);
        header->addStretch(1);
        copy_ = smallButton(QString(), this);
        // Reads the label at the moment of the click, so one connection made here serves whatever
        // later refreshes show.
        connect(copy_, &QPushButton::clicked, this, [this] { controller_.copySessionTextToClipboard(text_->text()); });
        header->addWidget(copy_);
        column->addLayout(header);
        box_ = new QScrollArea(this);
        // The label follows the viewport's width and wraps to it, which is why no horizontal bar
        // is needed.
        box_->setWidgetResizable(true);
        box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always there keeps the viewport's width the same for short and long text,
        // so the height measured in `show` does not depend on whether the text scrolls.
        box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box_->setMinimumHeight(160);
        box_->setMaximumHeight(280);
        text_ = SessionsLook::label(QString(), 10, QFont::Normal, textPrimary(), box_, true);
        text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        text_->setContentsMargins(12, 12, 12, 12);
        box_->setWidget(text_);
        column->addWidget(box_);
        column->addStretch(1);
    }

    // Hides QWidget::show() for this class, so a call without arguments does not compile on a
    // PaneView. The box height is the wrapped text's height plus 2 for the top and bottom border,
    // kept in range: 100 gives 160, 200 gives 202, and 400 gives 280 with the rest scrolled. The
    // width is raised to at least 1 in case the viewport has none yet.
    void show(const Pane& pane)
    {
        title_->setText(pane.title);
        pill_->setText(pane.languageLabel);
        pill_->setAccent(pane.accent);
        text_->setText(pane.text);
        text_->setAccessibleName(pane.title + QStringLiteral(": ") + pane.text);
        copy_->setText(pane.copyTitle);
        copy_->setAccessibleName(pane.copyTitle);
        // The stroke's alpha is a divisor here, so that colour must not be fully transparent.
        // HexArgb keeps the alpha in the colour's name, which the default name format leaves out.
        box_->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                .arg(SessionsLook::withOpacity(stroke(), 0.08 / stroke().alphaF()).name(QColor::HexArgb),
                                     SessionsLook::withOpacity(pane.accent, 0.25).name(QColor::HexArgb)));
        // Tall enough for the text, within 160 to 280.
        box_->setFixedHeight(std::clamp(text_->heightForWidth(std::max(1, box_->viewport()->width())) + 2, 160, 280));
    }

    QLabel* text_ = nullptr;

private:
    DictationMenuController& controller_;
    QLabel* title_ = nullptr;
    LanguagePill* pill_ = nullptr;
    QPushButton* copy_ = nullptr;
    QScrollArea* box_ = nullptr;
};

TranslationSideBySideSection::TranslationSideBySideSection(DictationMenuController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    arrangement_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    arrangement_->setContentsMargins(0, 0, 0, 0);
    arrangement_->setSpacing(12);
    for (auto& pane : panes_) {
        pane = new PaneView(controller_, this);
        // Equal stretch gives both panes the same share of the row, and the top alignment lets
        // them differ in height.
        arrangement_->addWidget(pane, 1, Qt::AlignTop);
    }
}

std::array<TranslationSideBySideSection::Pane, 2>
TranslationSideBySideSection::panes(const SessionRecordingDetail& detail)
{
    // Blank text is replaced by a placeholder here, so a pane is not left empty.
    const SessionRecordingSummaryRecord& record = detail.record;
    return {
        Pane{QStringLiteral("Original"), languageLabel(record.translationSourceLanguageCode, QStringLiteral("Original")),
             SessionsPanel::trimmedOrPlaceholder(record.fullTranscript, QStringLiteral("No original transcript captured.")),
             textSecondary(), QStringLiteral("Copy Original")},
        Pane{QStringLiteral("Translation"),
             languageLabel(record.translationTargetLanguageCode, QStringLiteral("Translation")),
             SessionsPanel::trimmedOrPlaceholder(DictationMenuController::sessionTranslatedTranscript(record).value_or(QString()),
                                                 QStringLiteral("No translated transcript available.")),
             accentGreen(), QStringLiteral("Copy Translation")},
    };
}

void TranslationSideBySideSection::refresh(const SessionRecordingDetail& detail)
{
    const auto values = panes(detail);
    for (std::size_t index = 0; index < values.size(); ++index)
        panes_[index]->show(values[index]);
}

// Reads the layout itself, so it is false until a resize has reached the threshold.
bool TranslationSideBySideSection::isSideBySide() const
{
    return arrangement_->direction() == QBoxLayout::LeftToRight;
}

void TranslationSideBySideSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At 652 the panes go side by side, at 651 they stack. Their minimum widths would already fit
    // at 2 * 240 + 12 = 492, but the switch waits for the wider figure.
    arrangement_->setDirection(event->size().width() >= sideBySideWidth ? QBoxLayout::LeftToRight
                                                                        : QBoxLayout::TopToBottom);
}

} // namespace rezuror
