/*
 * Lays out a metric tile and keeps its value readable at whatever width the layout gives it. The
 * constructor builds an optional icon column and a text column, wraps both in a card and puts that
 * card in the tile's own layout. It also installs the tile as event filter on the value label, so
 * a resize of that label runs fitValue(). That method works from valueText_, the whole value,
 * because the label itself may hold a shortened text after an earlier fit.
 */
#include "ui/workbench/WorkbenchSummaryTile.h"

#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/workbench/WorkbenchCard.h"
#include "ui/workbench/WorkbenchTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace rezuror {

namespace {

constexpr double valuePointSize = 14;

// The text is forced to plain so that a value or detail containing markup appears literally. The
// label has no parent yet; it gets one through the layout it is added to.
QLabel* tileText(const QString& text, double pointSize, QFont::Weight weight, const QColor& color)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(ZanCalmType::points(pointSize));
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

ZanIconName WorkbenchSummaryTile::zanIconName(const QString& systemImage)
{
    // Built once, on the first call. Several symbols share an icon, for example "timer" gives the
    // waveform and "eye" the lock.
    static const QHash<QString, ZanIconName> table{
        {QStringLiteral("mic"), ZanIconName::mic},
        {QStringLiteral("mic.fill"), ZanIconName::mic},
        {QStringLiteral("record.circle.fill"), ZanIconName::mic},
        {QStringLiteral("brain"), ZanIconName::brain},
        {QStringLiteral("globe"), ZanIconName::globe},
        {QStringLiteral("character.bubble.fill"), ZanIconName::globe},
        {QStringLiteral("waveform"), ZanIconName::waveform},
        {QStringLiteral("waveform.badge.mic"), ZanIconName::waveform},
        {QStringLiteral("waveform.circle.fill"), ZanIconName::waveform},
        {QStringLiteral("timer"), ZanIconName::waveform},
        {QStringLiteral("video"), ZanIconName::video},
        {QStringLiteral("person.2.wave.2.fill"), ZanIconName::video},
        {QStringLiteral("terminal"), ZanIconName::terminal},
        {QStringLiteral("hand.raised"), ZanIconName::handRaised},
        {QStringLiteral("hand.raised.fill"), ZanIconName::handRaised},
        {QStringLiteral("person.circle"), ZanIconName::personCircle},
        {QStringLiteral("chart.line.uptrend.xyaxis"), ZanIconName::chartLine},
        {QStringLiteral("line.3.horizontal.decrease.circle"), ZanIconName::chartLine},
        {QStringLiteral("eye"), ZanIconName::lock},
        {QStringLiteral("eye.slash"), ZanIconName::lock},
        {QStringLiteral("lock"), ZanIconName::lock},
        {QStringLiteral("lock.fill"), ZanIconName::lock},
        {QStringLiteral("doc.on.clipboard"), ZanIconName::clipboard},
        {QStringLiteral("doc.text"), ZanIconName::clipboard},
        {QStringLiteral("tray.full"), ZanIconName::clipboard},
        {QStringLiteral("magnifyingglass"), ZanIconName::search},
        {QStringLiteral("checkmark.circle.fill"), ZanIconName::checkCircleFill},
        {QStringLiteral("checkmark.circle"), ZanIconName::checkCircleFill},
        {QStringLiteral("exclamationmark.triangle"), ZanIconName::warning},
        {QStringLiteral("star"), ZanIconName::star},
        {QStringLiteral("star.fill"), ZanIconName::star},
        {QStringLiteral("doc.on.doc"), ZanIconName::copy},
        {QStringLiteral("gearshape"), ZanIconName::gear},
    };
    return table.value(systemImage, ZanIconName::circle);
}

WorkbenchSummaryTile::WorkbenchSummaryTile(const QString& label, const QString& value,
                                           const QString& detail,
                                           std::optional<QString> systemImage,
                                           const QColor& accent, QWidget* parent)
    : QWidget(parent), valueText_(value)
{
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(10);
    // Without a symbol name no column is made and iconColumn() stays null, so callers must check
    // it.
    if (systemImage) {
        iconColumn_ = new QWidget;
        iconColumn_->setFixedWidth(24);
        auto* iconLayout = new QVBoxLayout(iconColumn_);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new ZanIcon(zanIconName(*systemImage), 11, *systemImage, true);
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, accent);
        icon->setPalette(palette);
        iconLayout->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
        iconLayout->addStretch(1);
        row->addWidget(iconColumn_, 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    QLabel* caption = tileText(label.toUpper(), 10, QFont::DemiBold, WorkbenchTheme::textSecondary());
    caption->setObjectName(QStringLiteral("summaryLabel"));
    column->addWidget(caption);
    value_ = tileText(value, valuePointSize, QFont::Bold, WorkbenchTheme::textPrimary());
    value_->setObjectName(QStringLiteral("summaryValue"));
    // Set from the whole value here, since the label's text may later be cut by fitValue().
    value_->setAccessibleName(value);
    // The ignored width policy and the tiny minimum let the layout make the label narrower than
    // its text. Otherwise the text's own width would hold the tile open and the value would have
    // no reason to shrink.
    value_->setMinimumWidth(1);
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value_->installEventFilter(this);
    column->addWidget(value_);
    QLabel* details = tileText(detail, 11, QFont::Medium, WorkbenchTheme::textSecondary());
    details->setObjectName(QStringLiteral("summaryDetail"));
    details->setWordWrap(true);
    // Read after tileText() has set the font: a line spacing of 14 pixels gives a limit of 28,
    // enough for two lines.
    details->setMaximumHeight(details->fontMetrics().lineSpacing() * 2);
    column->addWidget(details);
    column->addStretch(1);
    row->addLayout(column, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CardModifier* decorated = card(inner, CardStyle::standard(), false);
    decorated->setMinimumHeight(92);
    layout->addWidget(decorated);
}

bool WorkbenchSummaryTile::eventFilter(QObject* watched, QEvent* event)
{
    // The label already has its new width when the event arrives, and the base call returns false,
    // so the label still handles the event itself.
    if (watched == value_ && event->type() == QEvent::Resize)
        fitValue();
    return QWidget::eventFilter(watched, event);
}

// One line: shrink down to 75 % of the size, then cut with an ellipsis.
void WorkbenchSummaryTile::fitValue()
{
    const int available = value_->width();
    if (available <= 0)
        return;
    QFont font = value_->font();
    const double whole = ZanCalmType::points(valuePointSize);
    // Each fit restarts from the full size, so a value that shrank in a narrow tile grows back
    // when the tile widens.
    double size = whole;
    font.setPointSizeF(size);
    // Goes down in half-point steps until the text fits or the floor is reached. With a full size
    // of 13 the floor is 9.75, so the step from 10 stops there and not at 9.5, which also ends the
    // loop.
    while (size > whole * 0.75 && QFontMetricsF(font).horizontalAdvance(valueText_) > available) {
        size = std::max(whole * 0.75, size - 0.5);
        font.setPointSizeF(size);
    }
    value_->setFont(font);
    const QString shown = QFontMetrics(font).elidedText(valueText_, Qt::ElideRight, available);
    value_->setText(shown);
    // A value cut short shows itself whole on hover (its accessible name is whole already).
    value_->setToolTip(shown == valueText_ ? QString() : valueText_);
}

} // namespace rezuror
