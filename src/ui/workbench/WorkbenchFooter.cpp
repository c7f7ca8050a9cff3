#include "ui/workbench/WorkbenchFooter.h"

#include "dictation/DictationMenuController.h"
#include "ui/home/OneLineLabel.h"
#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/workbench/WorkbenchControllerUpdates.h"
#include "ui/workbench/WorkbenchTheme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace rezuror {

namespace {

template <typename Label = QLabel> Label* barText(const QColor& color)
{
    auto* label = new Label;
    QFont font = label->font();
    font.setPointSizeF(ZanCalmType::points(10));
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(WorkbenchTheme::css(color)));
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setBarTextLine(QLabel* label, const QString& text)
{
    label->setText(text);
    setChangedAccessibleName(*label, text);
}

QPushButton* footerButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPointSizeF(ZanCalmType::points(10));
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                       "padding: 0; }")
            .arg(WorkbenchTheme::css(WorkbenchTheme::textPrimary())));
    return button;
}

} // namespace

WorkbenchFooter::WorkbenchFooter(DictationMenuController& menuController,
                                 std::function<void()> onDismissSettings, QWidget* parent)
    : QWidget(parent), menuController_(menuController),
      onDismissSettings_(std::move(onDismissSettings))
{
    setObjectName(QStringLiteral("workbenchFooter"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(12, 7, 12, 7);
    bar->setSpacing(0);

    statusMode_ = new QWidget;
    auto* status = new QHBoxLayout(statusMode_);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(10);
    dot_ = new QLabel;
    dot_->setFixedSize(6, 6);
    status->addWidget(dot_);
    // The title takes what room is left and cuts the reason that may follow it, never the
    // model or the shortcut.
    readinessTitle_ = barText<OneLineLabel>(WorkbenchTheme::textPrimary());
    readinessTitle_->setObjectName(QStringLiteral("footerReadinessTitle"));
    status->addWidget(readinessTitle_);
    // A long model name or path keeps its start and its end, and leaves the shortcut whole.
    model_ = barText<OneLineLabel>(WorkbenchTheme::textSecondary());
    model_->setObjectName(QStringLiteral("footerModel"));
    model_->setElideMode(Qt::ElideMiddle);
    status->addWidget(model_);
    hotkey_ = barText(WorkbenchTheme::textSecondary());
    hotkey_->setObjectName(QStringLiteral("footerHotkey"));
    status->addWidget(hotkey_);
    status->addSpacing(12);
    status->addStretch(1);
    start_ = footerButton(QStringLiteral("Start \u21A9"));
    start_->setAccessibleName(QStringLiteral("Start \u21A9"));
    start_->setGraphicsEffect(new QGraphicsOpacityEffect(start_));
    DictationMenuController* controller = &menuController_;
    connect(start_, &QPushButton::clicked, this, [controller] {
        // The press returns at once; nothing here waits for the start or hears its end.
        QTimer::singleShot(0, controller, [controller] { controller->startDictation(); });
    });
    status->addWidget(start_);
    auto* hint = barText(WorkbenchTheme::textSecondary());
    setBarTextLine(hint, QStringLiteral("Commands Ctrl+K"));
    status->addWidget(hint);
    bar->addWidget(statusMode_, 1);

    settingsMode_ = new QWidget;
    auto* settings = new QHBoxLayout(settingsMode_);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(7);
    settingsTitle_ = barText(WorkbenchTheme::textSecondary());
    settingsTitle_->setObjectName(QStringLiteral("footerSettingsTitle"));
    settings->addWidget(settingsTitle_);
    settings->addSpacing(12);
    settings->addStretch(1);
    // Named by its own title: "Close settings" is the overlay's close button in the same
    // window, and a screen reader tells controls apart by their names.
    close_ = footerButton(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close"));
    connect(close_, &QPushButton::clicked, this, [this] {
        if (onDismissSettings_)
            onDismissSettings_();
    });
    settings->addWidget(close_);
    auto* keycap = barText(WorkbenchTheme::textPrimary());
    keycap->setText(QStringLiteral("esc"));
    keycap->setStyleSheet(keycap->styleSheet() +
                          QStringLiteral("background: %1; border-radius: 7px; padding: 3px 8px;")
                              .arg(WorkbenchTheme::css(WorkbenchTheme::cardBackgroundStrong())));
    settings->addWidget(keycap);
    bar->addWidget(settingsMode_, 1);

    // Escape closes settings whenever the main window has the keyboard focus.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    connect(escape_, &QShortcut::activated, close_, &QPushButton::click);

    followControllerState(menuController_, this, [this] { render(); });
    render();
}

void WorkbenchFooter::setSettingsPresented(bool presented, const QString& settingsSectionTitle)
{
    isSettingsPresented_ = presented;
    setBarTextLine(settingsTitle_, QStringLiteral("Settings \u00B7 ") + settingsSectionTitle);
    render();
}

QColor WorkbenchFooter::statusColor(ReadinessTone tone, bool isRecording)
{
    switch (tone) {
    case ReadinessTone::ready:
        return WorkbenchTheme::accentGreen();
    case ReadinessTone::inProgress:
        // The platform's red, as the recording state is shown elsewhere.
        return isRecording ? QColor::fromRgbF(1.0f, 0.231f, 0.188f) : WorkbenchTheme::accentBlue();
    case ReadinessTone::readyWithCaveats:
    case ReadinessTone::needsAttention:
        return WorkbenchTheme::accentOrange();
    }
    return WorkbenchTheme::accentOrange();
}

void WorkbenchFooter::render()
{
    statusMode_->setVisible(!isSettingsPresented_);
    settingsMode_->setVisible(isSettingsPresented_);
    escape_->setEnabled(isSettingsPresented_);

    const ReadinessPresentation readiness = menuController_.readinessPresentation();
    const bool recording =
        menuController_.menuState().recordingState == DictationRecordingState::recording;
    setChangedStyleSheet(*dot_,
                         QStringLiteral("background: %1; border-radius: 3px;")
                             .arg(WorkbenchTheme::css(statusColor(readiness.tone, recording))));
    // Needing attention, the title says why: the refused start, as Home says it, or what went
    // wrong, so that the footer never only says "Needs attention" while Home names the reason.
    // The reason takes the place of the model and the shortcut, which the sidebar's cards show
    // too, so that it fits at the window's size. "Needs model" is its own reason until a start
    // is refused for it: a start from this window (the shortcut, the palette) gets no
    // notification, so the refusal is said here, where the user is.
    const std::optional<QString>& refusal = menuController_.lastStartupErrorMessage();
    std::optional<QString> reason = refusal;
    if (!reason && menuController_.dictationUXState().phase == DictationUXPhase::failed)
        reason = readiness.detail;
    const bool saysWhy =
        readiness.tone == ReadinessTone::needsAttention && !recording &&
        (refusal || !menuController_.currentRecordingIsBlockedByMissingLocalModel()) && reason &&
        !reason->trimmed().isEmpty();
    readinessTitle_->setFullText(saysWhy ? readiness.title + QStringLiteral(" \u00B7 ") +
                                               reason->trimmed()
                                         : readiness.title);
    model_->setFullText(
        menuController_.displayNameOfModelInUse(menuController_.dictationModelSelection()));
    setBarTextLine(hotkey_, menuController_.hotkeyDisplayString());
    // A short title ("Needs model") stays whole: the model's name gives way first.
    readinessTitle_->setMinimumWidth(saysWhy ? 0 : readinessTitle_->sizeHint().width());
    model_->setVisible(!saysWhy);
    hotkey_->setVisible(!saysWhy);
    const bool canStart =
        menuController_.menuState().recordingState == DictationRecordingState::idle &&
        !menuController_.currentRecordingIsBlockedByMissingLocalModel();
    start_->setEnabled(canStart);
    static_cast<QGraphicsOpacityEffect*>(start_->graphicsEffect())->setOpacity(canStart ? 1 : 0.45);
}

void WorkbenchFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    const qreal radius = capsule.height() / 2;
    painter.setBrush(WorkbenchTheme::cardBackground());
    painter.setPen(QPen(WorkbenchTheme::stroke(), 0.7));
    painter.drawRoundedRect(capsule, radius, radius);
}

} // namespace rezuror
