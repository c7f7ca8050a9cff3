/*
 * Lays out the privacy choices as check boxes with explanations, plus a card that leads to the
 * paste reliability section. A toggled box passes its value to the menu controller, and a render
 * then reads the controller back and sets every box from it, so the controller and not the box
 * holds the truth. The controller's own signals lead to the same render. Because rendering writes
 * to the boxes whose toggles it answers, it blocks their signals while doing so. A confirmation
 * row stays hidden until the analytics box is first changed.
 */
#include "ui/settings/PrivacySettingsPane.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "delivery/AccessibilityDependentSettings.h"
#include "dictation/DictationMenuController.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsPaneParts.h"
#include "ui/settings/SettingsSection.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace rezuror {

using namespace SettingsPaneParts;
namespace Palette = ZanCalmDesign::Palette;

namespace {

const QColor systemGreen()
{
    return Palette::accentGreen();
}

// The system orange, brighter than the theme's accent orange.
const QColor systemOrange()
{
    return QColor(255, 149, 0);
}

} // namespace

// The controller is held by reference and must outlive the pane. The callback may be empty; the
// link then does nothing when pressed.
PrivacySettingsPane::PrivacySettingsPane(DictationMenuController& menuController,
                                         std::function<void(SettingsSection)> onOpenSettingsSection,
                                         QWidget* parent)
    : QWidget(parent), menuController_(menuController),
      onOpenSettingsSection_(std::move(onOpenSettingsSection))
{
    QVBoxLayout* column = makeScrollingColumn(this, 14);

    context_ = new QCheckBox(QStringLiteral("Capture app context"));
    context_->setAccessibleName(context_->text());
    column->addWidget(context_);
    addText(column,
            // Context capture also hands the text selected in that application to the
            // dictation (the realtime gateway's context snapshot): the sentence says so.
            QStringLiteral("Reads the name of the active application and any text selected in "
                           "it to improve transcription accuracy. Does not read the rest of the "
                           "window or URLs."),
            11, QFont::Medium, Palette::textSecondary());
    autoPaste_ = new QCheckBox(QStringLiteral("Auto paste after transcription"));
    autoPaste_->setAccessibleName(autoPaste_->text());
    column->addWidget(autoPaste_);
    accessibilityNote_ = addText(column, QString(), 11, QFont::Medium, Palette::textSecondary());

    // The link row: the whole card is one button.
    const QString linkTitle = QStringLiteral("Paste Reliability");
    const QString linkDetail = QStringLiteral("Review app verification, Accessibility recovery, "
                                              "and the copied-first Ctrl-V fallback.");
    auto* link = new QPushButton;
    link->setFlat(true);
    // The visible words are labels inside the card and the button has no text of its own, so its
    // name and description are set explicitly.
    link->setAccessibleName(linkTitle);
    link->setAccessibleDescription(linkDetail);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; "
                                       "text-align: left; padding: 0; }"));
    auto* linkLayout = new QVBoxLayout(link);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* cardContent = nullptr;
    ZanCalmCard* card = makeCard(12, 0, &cardContent);
    // The card covers the whole button. Letting mouse events pass through it and its children
    // makes a click on the text or icons reach the button underneath.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* tile = new ZanIcon(ZanIconName::clipboard, 17, QStringLiteral("edit-paste"), true);
    setForegroundColor(tile, Palette::accentBlue());
    const auto [row, texts] = SettingsCardRow::make(10, 4, {tile});
    addText(texts, linkTitle, 12, QFont::DemiBold, Palette::textPrimary());
    addText(texts, linkDetail, 11, QFont::Medium, Palette::textSecondary());
    auto* chevron = new ZanIcon(ZanIconName::chevronRight, 10, QStringLiteral("go-next"), true);
    setForegroundColor(chevron, Palette::textSecondary());
    row->addWidget(chevron, 0, Qt::AlignTop);
    cardContent->addLayout(row);
    linkLayout->addWidget(card);
    // A push button takes its size hint from its own text and icon, not from a layout placed in
    // it, so without this the card would be squeezed. The card must already hold its contents when
    // it is measured here.
    link->setMinimumHeight(card->sizeHint().height());
    column->addWidget(link);
    connect(link, &QPushButton::clicked, this, [this] {
        if (onOpenSettingsSection_)
            onOpenSettingsSection_(SettingsSection::pasteReliability);
    });

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setContentsMargins(0, 4, 0, 4);
    column->addWidget(divider);

    analytics_ = new QCheckBox(QStringLiteral("Share anonymous usage data"));
    analytics_->setAccessibleName(analytics_->text());
    column->addWidget(analytics_);
    // One widget holds the icons and the text, so the row can be hidden as a whole and faded by a
    // single opacity effect.
    confirmation_ = new QWidget;
    auto* confirmationRow = new QHBoxLayout(confirmation_);
    confirmationRow->setContentsMargins(0, 0, 0, 0);
    confirmationRow->setSpacing(8);
    confirmationIcon_ =
        new ZanIcon(ZanIconName::checkCircle, 10, QStringLiteral("emblem-ok"), true);
    confirmationCrossIcon_ =
        new ZanIcon(ZanIconName::xCircle, 10, QStringLiteral("window-close"), true);
    // Both icons take their place in the row now; a render shows the tick or the cross.
    for (ZanIcon* icon : {confirmationIcon_, confirmationCrossIcon_}) {
        icon->setContentsMargins(0, 1, 0, 0);
        confirmationRow->addWidget(icon, 0, Qt::AlignTop);
    }
    confirmationText_ = addText(nullptr, QString(), 10, QFont::Medium, systemGreen());
    confirmationRow->addWidget(confirmationText_, 1);
    // The widget owns the effect and keeps it, so the opacity reached at the end of the fade stays
    // in force.
    confirmation_->setGraphicsEffect(new QGraphicsOpacityEffect(confirmation_));
    confirmation_->setVisible(false);
    column->addWidget(confirmation_);
    addText(column,
            QStringLiteral("Tracks feature usage counts and transcription latency to help "
                           "improve rezuror. No audio, transcription text, or personal data is "
                           "ever sent."),
            11, QFont::Medium, Palette::textSecondary());
    column->addStretch(1);

    // A screen reader toggles a box without clicking it: every change of the box counts,
    // and a render sets the boxes with their signals blocked.
    connect(context_, &QCheckBox::toggled, this, &PrivacySettingsPane::changeContext);
    connect(autoPaste_, &QCheckBox::toggled, this, &PrivacySettingsPane::changeAutoPaste);
    connect(analytics_, &QCheckBox::toggled, this, &PrivacySettingsPane::changeAnalytics);
    for (const auto signal : {&DictationMenuController::permissionStatusChanged,
                              &DictationMenuController::settingsChanged})
        connect(&menuController_, signal, this, &PrivacySettingsPane::render);
    // Gives the boxes their first values and fills in the note, which was created empty.
    render();
}

// Settings are applied as a whole, so the current ones are read, one field is changed and all are
// sent back. The starting point is the intended settings, not the ones in effect: a feature held
// back for now would otherwise be stored as switched off by the user.
void PrivacySettingsPane::changeContext(bool enabled)
{
    AccessibilityDependentSettings settings =
        menuController_.intendedAccessibilityDependentSettings();
    settings.isContextEnabled = enabled;
    menuController_.applyAccessibilityDependentSettings(settings);
    // A refused change leaves the switch showing the value that still holds.
    render();
}

// Works like changeContext, with the context choice carried over unchanged. The render at the end
// puts the box back if the controller kept the old value.
void PrivacySettingsPane::changeAutoPaste(bool enabled)
{
    AccessibilityDependentSettings settings =
        menuController_.intendedAccessibilityDependentSettings();
    settings.isAutoPasteEnabled = enabled;
    menuController_.applyAccessibilityDependentSettings(settings);
    render();
}

// The flag is set before the render, which reads it to show the row. Only the first change fades
// the row in; later ones swap its text, icon and colour in place, since nothing here clears the
// flag.
void PrivacySettingsPane::changeAnalytics(bool enabled)
{
    menuController_.setAnalyticsEnabled(enabled);
    const bool appearing = !showAnalyticsConfirmation_;
    showAnalyticsConfirmation_ = true;
    render();
    // Runs after the render has made the row visible. Starting the fade sets the opacity to 0 at
    // once, so the row does not flash up first, and the animation deletes itself when it stops.
    if (appearing) {
        auto* fade = new QPropertyAnimation(confirmation_->graphicsEffect(), "opacity", this);
        fade->setDuration(200);
        fade->setEasingCurve(QEasingCurve::InOutQuad);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// Copies the controller's state into the widgets. It is called after each change made here as well
// as on the controller's signals, so it must not start a change itself.
void PrivacySettingsPane::render()
{
    const AccessibilityDependentSettings intended =
        menuController_.intendedAccessibilityDependentSettings();
    for (const auto& [box, on] : {std::pair{context_, intended.isContextEnabled},
                                  std::pair{autoPaste_, intended.isAutoPasteEnabled},
                                  std::pair{analytics_, menuController_.isAnalyticsEnabled()}}) {
        // Without the blocker, setChecked would emit toggled and call the change methods again;
        // for analytics that would bring up the confirmation with no action by the user. The
        // blocker lasts for one pass of the loop, so each box is live again right after it is set.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }

    // The warning needs both a missing permission and a feature that depends on it. With both
    // boxes off the plain note is shown even if the permission is not granted.
    const bool missing = menuController_.accessibilityPermissionStatus() ==
                             AccessibilityPermissionStatus::notTrusted &&
                         (intended.isContextEnabled || intended.isAutoPasteEnabled);
    accessibilityNote_->setText(
        missing ? QStringLiteral("Accessibility permission is not currently granted. These "
                                 "features will not work until you allow rezuror in your "
                                 "desktop's settings › Accessibility.")
                : QStringLiteral("These features require Accessibility permission on Linux."));
    setTextColor(accessibilityNote_, missing ? systemOrange() : Palette::textSecondary());

    // The texts and colours below are set even while the row is hidden, so it is already correct
    // when it first appears.
    confirmation_->setVisible(showAnalyticsConfirmation_);
    const bool enabled = menuController_.isAnalyticsEnabled();
    confirmationIcon_->setVisible(enabled);
    confirmationCrossIcon_->setVisible(!enabled);
    const QString text =
        enabled ? QStringLiteral("Analytics enabled — thank you for helping improve rezuror.")
                : QStringLiteral("Analytics disabled — no data will be collected.");
    confirmationText_->setText(text);
    confirmationText_->setAccessibleName(text);
    // Text and icons share one colour, green for enabled and orange for disabled, and all are set
    // on each render because the choice can flip while the row is visible.
    const QColor color = enabled ? systemGreen() : systemOrange();
    setTextColor(confirmationText_, color);
    setForegroundColor(confirmationIcon_, color);
    setForegroundColor(confirmationCrossIcon_, color);
}

} // namespace rezuror
