/*
 * Builds one entry of the session history as a clickable row with a details view under it, and
 * fills both from a session record. The constructor creates every part once, including both kind
 * tiles and both chevrons, and leaves the texts empty. The refresh step then writes the record's
 * texts and chooses by visibility which tile, which chevron and whether the details show. A click
 * changes nothing in the row itself: it passes the session's id to the panel, which owns the
 * expansion state and refreshes the row in turn. The panel is held by reference and has to outlive
 * the row.
 */
#include "ui/sessions/SessionHistoryRow.h"

#include "ui/kit/ZanIcon.h"
#include "dictation/DictationMenuController.h"
#include "ui/sessions/SessionDetailsView.h"
#include "ui/sessions/SessionsLook.h"
#include "ui/sessions/SessionsPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace rezuror {

using namespace SessionsLook;

namespace {

// A tinted rounded square behind a kind icon.
class IconTile final : public QWidget {
public:
    // The margins of 7 on both sides of the 24 wide tile leave exactly the 10 that the icon is
    // created with, so these three numbers change together. The icon takes the tone at full
    // strength, while paintEvent uses the same tone at 13 percent for the square behind it.
    IconTile(ZanIconName name, const QString& fallback, QColor tone, QWidget* parent) : QWidget(parent), tone_(tone)
    {
        setFixedSize(24, 24);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 7, 7, 7);
        icon = new ZanIcon(name, 10, fallback, true, this);
        setColour(icon, tone);
        layout->addWidget(icon);
    }
    ZanIcon* icon = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SessionsLook::withOpacity(tone_, 0.13));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }

private:
    QColor tone_;
};

// The participant count on a capsule.
class Pill final : public QLabel {
public:
    explicit Pill(QWidget* parent) : QLabel(parent)
    {
        setFont(SessionsLook::font(10, QFont::Bold));
        setColour(this, SessionsLook::withOpacity(textPrimary(), 0.94));
        setAlignment(Qt::AlignCenter);
        // Keeps a single digit from shrinking the capsule: the shortest text still gets a width of
        // 32.
        setMinimumWidth(32);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(stroke(), 0.7));
        painter.setBrush(cardBackgroundStrong());
        // The half-pixel inset keeps the outline, 0.7 wide and centred on the path, inside the
        // widget so its edge is not cut off. Half the height as the corner radius gives fully
        // round ends at any size.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        // This painter has to end before the base class paints the text, since QLabel opens its
        // own painter and a widget can have only one active at a time.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Lays out the row button, the divider and the details view from top to bottom. The row is blank
// until refresh() is called with a record, so a caller does that before showing it.
SessionHistoryRow::SessionHistoryRow(SessionsPanel& panel, const QUuid& sessionID, QWidget* parent)
    : QWidget(parent), panel_(panel), sessionID_(sessionID)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(12);

    rowButton_ = new QPushButton(this);
    rowButton_->setFlat(true);
    rowButton_->setCursor(Qt::PointingHandCursor);
    rowButton_->setObjectName(QStringLiteral("sessionRowButton"));
    // The selector names this one button, so the missing border and clear background do not spread
    // to the labels and icons that are its children.
    rowButton_->setStyleSheet(QStringLiteral("#sessionRowButton { border: none; background: transparent; }"));
    auto* row = new QHBoxLayout(rowButton_);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(14);
    auto* globe = new IconTile(ZanIconName::globe, QStringLiteral("globe"), accentGreen(), rowButton_);
    auto* meeting = new IconTile(ZanIconName::waveformMic, QStringLiteral("waveform.badge.mic"), accentBlue(),
                                 rowButton_);
    // Only the icons are kept. Each one is a direct child of its tile, and refresh() relies on
    // that when it shows or hides a tile through parentWidget().
    globeTile_ = globe->icon;
    meetingTile_ = meeting->icon;
    row->addWidget(globe);
    row->addWidget(meeting);

    auto* dateColumn = new QVBoxLayout;
    dateColumn->setSpacing(2);
    date_ = SessionsLook::label(QString(), 12, QFont::Bold, textPrimary(), rowButton_);
    kind_ = SessionsLook::label(QString(), 10, QFont::DemiBold, SessionsLook::withOpacity(textSecondary(), 0.88), rowButton_);
    // The fixed width of 160 makes the headlines of all rows start at the same x, whatever the
    // length of the date above the kind.
    date_->setFixedWidth(160);
    kind_->setFixedWidth(160);
    dateColumn->addWidget(date_);
    dateColumn->addWidget(kind_);
    row->addLayout(dateColumn);

    auto* headlineColumn = new QVBoxLayout;
    headlineColumn->setSpacing(2);
    headline_ = SessionsLook::label(QString(), 12, QFont::DemiBold, textPrimary(), rowButton_);
    secondary_ = SessionsLook::label(QString(), 10, QFont::DemiBold, SessionsLook::withOpacity(textSecondary(), 0.88), rowButton_);
    // With the Ignored policy a long headline asks for no width of its own. It gets what the
    // stretch leaves over and is cut there, instead of pushing the duration and the pill out of
    // the row.
    for (QLabel* line : {headline_, secondary_})
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headlineColumn->addWidget(headline_);
    headlineColumn->addWidget(secondary_);
    row->addLayout(headlineColumn, 1);

    duration_ = SessionsLook::label(QString(), 11, QFont::Bold, SessionsLook::withOpacity(textSecondary(), 0.94), rowButton_);
    // Equal digit widths together with the fixed width and right alignment keep the durations of
    // neighbouring rows in line.
    QFont monospaced = duration_->font();
    monospaced.setFamilies({QStringLiteral("monospace")});
    monospaced.setStyleHint(QFont::Monospace);
    duration_->setFont(monospaced);
    duration_->setFixedWidth(58);
    duration_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(duration_);
    pill_ = new Pill(rowButton_);
    row->addWidget(pill_);
    auto* chevrons = new QWidget(rowButton_);
    chevrons->setFixedWidth(18);
    auto* chevronLayout = new QHBoxLayout(chevrons);
    chevronLayout->setContentsMargins(0, 0, 0, 0);
    chevronUp_ = new ZanIcon(ZanIconName::chevronUp, 10, QStringLiteral("chevron.up"), true, chevrons);
    chevronDown_ = new ZanIcon(ZanIconName::chevronDown, 10, QStringLiteral("chevron.down"), true, chevrons);
    for (ZanIcon* chevron : {chevronUp_, chevronDown_}) {
        setColour(chevron, textSecondary());
        chevronLayout->addWidget(chevron);
    }
    row->addWidget(chevrons);
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. Without this minimum the row would be too low for its two text lines.
    rowButton_->setMinimumHeight(52);
    // The label's parts take no clicks of their own: the whole rectangle is the button.
    for (QWidget* part : rowButton_->findChildren<QWidget*>())
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The panel flips the expansion and refreshes the list, which comes back to this row through
    // refresh(). That is where the chevron and the details change.
    connect(rowButton_, &QPushButton::clicked, this, [this] { panel_.toggleSessionExpansion(sessionID_); });
    column->addWidget(rowButton_);

    divider_ = new QWidget(this);
    divider_->setFixedHeight(1);
    // A plain widget paints its palette's Window colour only when this is on, so the line would be
    // invisible without it.
    divider_->setAutoFillBackground(true);
    QPalette dividerPalette = divider_->palette();
    dividerPalette.setColor(QPalette::Window, stroke());
    divider_->setPalette(dividerPalette);
    column->addWidget(divider_);
    // The details view exists from the start, also for a row that is never opened. It stays hidden
    // until refresh() finds the session expanded.
    details_ = new SessionDetailsView(panel_, sessionID_, this);
    column->addWidget(details_);

    // Every listed row preloads its session's detail; the load announces a change, so it runs
    // after the list that made this row is built.
    QPointer<SessionHistoryRow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->panel_.menuController().loadSessionRecordingDetailIfNeeded(self->sessionID_);
    });
}

// Brings the row in line with the record and with the panel's preview and expansion state. It runs
// on each refresh of the list, so it only sets values on existing widgets and creates none.
void SessionHistoryRow::refresh(const SessionRecordingSummaryRecord& record)
{
    const bool isTranslation = DictationMenuController::isTranslationSessionRecord(record);
    globeTile_->parentWidget()->setVisible(isTranslation);
    meetingTile_->parentWidget()->setVisible(!isTranslation);
    const QString dateLabel = SessionsPanel::sessionDateLabel(record);
    date_->setText(dateLabel);
    kind_->setText(SessionsPanel::sessionKindLabel(record));
    const QString headline = panel_.sessionHeadline(record);
    headline_->setText(headline);
    const bool previews = panel_.showSessionPreviews();
    // Repeats the order of choices in SessionsPanel::sessionHeadline() to tell when that returned
    // its fixed hidden text: previews off, no language pair and no title. The two must change
    // together, or the hidden text would be styled like a real headline.
    const bool placeholder = !previews && !DictationMenuController::sessionTranslationModeLabel(record) && !record.title;
    // Gives three looks: the hidden text is size 11, demi-bold and italic; a preview is size 12
    // and demi-bold; a language pair or a title is size 12 and bold.
    headline_->setFont(SessionsLook::font(placeholder ? 11 : 12, previews || placeholder ? QFont::DemiBold : QFont::Bold, placeholder));
    setColour(headline_, placeholder ? SessionsLook::withOpacity(textSecondary(), 0.88) : textPrimary());
    secondary_->setText(SessionsPanel::sessionSecondaryMetadata(record, isTranslation));
    duration_->setText(SessionsPanel::durationString(record.durationSeconds));
    pill_->setText(SessionsPanel::sessionParticipantPillText(record));
    // The side padding follows the same limit as the pill's text: a count below 2 shows "1" with 8
    // on each side, a count of 2 shows "2 spk" with 10.
    pill_->setContentsMargins(record.speakerCount < 2 ? 8 : 10, 4, record.speakerCount < 2 ? 8 : 10, 4);
    const bool expanded = panel_.isExpanded(record.id);
    chevronUp_->setVisible(expanded);
    chevronDown_->setVisible(!expanded);
    // The button has no text of its own, only child labels, so the parts are joined here into the
    // name that a screen reader speaks.
    rowButton_->setAccessibleName(dateLabel + QStringLiteral(", ") + kind_->text() + QStringLiteral(", ") + headline);
    rowButton_->setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    divider_->setVisible(expanded);
    details_->setVisible(expanded);
    // A collapsed row skips its details, which therefore keep older content while hidden.
    // Expanding goes through this method as well, so they are brought up to date when they appear.
    if (expanded)
        details_->refresh(record);
}

QString SessionHistoryRow::headlineText() const
{
    return headline_->text();
}

} // namespace rezuror
