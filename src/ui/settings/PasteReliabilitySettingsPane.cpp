/*
 * Builds a scrolling dashboard of cards about automatic paste and keeps it in step with the menu
 * controller. The constructor creates every widget once, mostly with empty text, and keeps
 * pointers to the parts that change; a render then fills in texts, colours and visibility. Three
 * controller signals lead to that same render, which reads the state again rather than tracking
 * what changed. Presses go the other way, to the controller for a verification mark or to the
 * opener for the desktop's settings, and do not touch the labels themselves. State shown in two
 * forms has both widgets built, and a render picks the visible one.
 */
#include "ui/settings/PasteReliabilitySettingsPane.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "audio/SystemSettingsOpener.h"
#include "dictation/DictationMenuController.h"
#include "ui/settings/SettingsCalmButton.h"
#include "ui/settings/SettingsCalmCard.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {

using namespace SettingsPaneParts;
namespace Palette = ZanCalmDesign::Palette;

namespace {

const QColor& green()
{
    return Palette::accentGreen();
}

// The width is fixed at 15 for an icon of size 11, so the texts beside it start at the same place
// whichever icon a row shows.
ZanIcon* statusIcon(ZanIconName name, const QColor& color)
{
    auto* icon = new ZanIcon(name, 11, QStringLiteral("emblem-default"), true);
    icon->setFixedWidth(15);
    setForegroundColor(icon, color);
    return icon;
}

QFrame* sectionDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // HexArgb keeps the alpha of the stroke colour in the style sheet; the default name format
    // would drop it and draw the line opaque.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::stroke().name(QColor::HexArgb)));
    return line;
}

// A section: its caption 10 above its card (padding 14).
QVBoxLayout* addSection(QVBoxLayout* column, const QString& caption, int spacing)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    addCaption(section, caption);
    // Filled in by makeCalmCard and returned, so that callers add their rows inside the card and
    // not to the section around it.
    QVBoxLayout* content = nullptr;
    section->addWidget(makeCalmCard(14, spacing, &content));
    column->addLayout(section);
    return content;
}

} // namespace

// The controller is held by reference and must outlive the pane. The opener is owned, and a null
// one is replaced here, so later code can use it without a check.
PasteReliabilitySettingsPane::PasteReliabilitySettingsPane(
    DictationMenuController& menuController, std::unique_ptr<SystemSettingsOpening> opener,
    QWidget* parent)
    : QWidget(parent), menuController_(menuController),
      opener_(opener ? std::move(opener) : std::make_unique<SystemSettingsOpener>())
{
    QVBoxLayout* column = makeScrollingColumn(this, 18);
    addText(column,
            QStringLiteral("This dashboard shows only current reliable paste state: auto-paste "
                           "settings, Accessibility trust, manual app verification, and the "
                           "copied-first fallback."),
            11, QFont::Medium, Palette::textSecondary());

    // A row of an icon beside a title over its detail; `alternate` is the icon the row shows
    // in its other state.
    const auto addStatusRow = [](QBoxLayout* into, ZanIconName icon, const QColor& color,
                                 std::optional<std::pair<ZanIconName, QColor>> alternate) {
        // The row only holds pointers, so the copy handed back refers to the same widgets. Both
        // icons go into the line side by side; until a render hides one of them, neither has been
        // chosen.
        StatusRow row;
        row.icon = statusIcon(icon, color);
        QList<QWidget*> leading{row.icon};
        if (alternate) {
            row.alternateIcon = statusIcon(alternate->first, alternate->second);
            leading << row.alternateIcon;
        }
        const auto [line, texts] = SettingsCardRow::make(12, -1, leading);
        row.title = addText(texts, QString(), 13, QFont::DemiBold, Palette::textPrimary());
        row.detail = addText(texts, QString(), 11, QFont::Medium, Palette::textSecondary());
        into->addLayout(line);
        // The line is returned as well because the Accessibility card adds its buttons to it; the
        // other callers take only the row.
        return std::pair{row, line};
    };

    QVBoxLayout* autoPaste = addSection(column, QStringLiteral("Auto-paste health"), 12);
    intended_ = addStatusRow(autoPaste, ZanIconName::checkCircleFill, green(),
                             std::pair{ZanIconName::circle, Palette::textSecondary()})
                    .first;
    effectiveDivider_ = sectionDivider();
    autoPaste->addWidget(effectiveDivider_);
    // A layout cannot be hidden, so this row sits in a widget of its own that a render can show or
    // hide in one step. Its margins are zero to line it up with the row above.
    effectiveRow_ = new QWidget;
    auto* effectiveLayout = new QVBoxLayout(effectiveRow_);
    effectiveLayout->setContentsMargins(0, 0, 0, 0);
    effective_ = addStatusRow(effectiveLayout, ZanIconName::checkCircleFill, green(),
                              std::pair{ZanIconName::warningFill, Palette::accentOrange()})
                     .first;
    autoPaste->addWidget(effectiveRow_);

    QVBoxLayout* accessibility = addSection(column, QStringLiteral("Accessibility"), 0);
    auto [accessibilityRow, accessibilityLine] =
        addStatusRow(accessibility, ZanIconName::checkCircleFill, green(),
                     std::pair{ZanIconName::warningFill, Palette::accentOrange()});
    accessibility_ = accessibilityRow;
    // The accent form while Accessibility is missing, the plain one once it is trusted.
    for (QPushButton** button : {&openAccessibility_, &openAccessibilityPlain_}) {
        *button = addCalmButton(accessibilityLine, QStringLiteral("Open Accessibility Settings"),
                                button == &openAccessibility_);
        accessibilityLine->setAlignment(*button, Qt::AlignTop);
        // Both buttons do the same thing and differ only in looks, so whichever one is visible
        // works.
        connect(*button, &QPushButton::clicked, this,
                [this] { opener_->openAccessibilityPrivacySettings(); });
    }

    QVBoxLayout* matrix = addSection(column, QStringLiteral("Manual app verification"), 14);
    auto* matrixHeader = new QHBoxLayout;
    auto* matrixTexts = new QVBoxLayout;
    matrixTexts->setSpacing(5);
    matrixTitle_ = addText(matrixTexts, QString(), 14, QFont::Bold, Palette::textPrimary());
    matrixDetail_ = addText(matrixTexts, QString(), 11, QFont::Medium, Palette::textSecondary());
    matrixHeader->addLayout(matrixTexts, 1);
    // Created without a layout, because the badge goes into the header beside the texts. It gets
    // no stretch there, while the texts take the spare width, and word wrap is off to keep it on
    // one line.
    badge_ = addText(nullptr, QString(), 10, QFont::Bold, green());
    badge_->setWordWrap(false);
    matrixHeader->addWidget(badge_, 0, Qt::AlignTop);
    matrix->addLayout(matrixHeader);
    missingApps_ = addText(matrix, QString(), 11, QFont::Medium, Palette::textSecondary());
    auto* list =
        new ZanCalmCard(14, Palette::surfaceStrong(), Palette::stroke(), 0.8, Qt::transparent);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    // The index ties each entry of targets_ to the application at the same place in
    // allPasteTestTargetApps. The render loop relies on the same pairing, so both must walk the
    // list in the same order.
    for (std::size_t i = 0; i < allPasteTestTargetApps.size(); ++i) {
        const PasteTestTargetApp app = allPasteTestTargetApps[i];
        TargetRow& target = targets_[i];
        // One widget per row, so that the name and its button are siblings for a screen
        // reader.
        auto* row = new QWidget;
        // The object name comes from the raw value, not from the display name, so rewording what
        // the user reads leaves it alone.
        row->setObjectName(toRawValue(app));
        target.verifiedIcon = statusIcon(ZanIconName::checkCircleFill, green());
        target.unverifiedIcon = statusIcon(ZanIconName::circle, Palette::textSecondary());
        const auto [line, texts] = SettingsCardRow::makeOn(
            row, QMargins(12, 10, 12, 10), 12, 3, {target.verifiedIcon, target.unverifiedIcon}, {});
        addText(texts, displayName(app), 12, QFont::DemiBold, Palette::textPrimary());
        target.detail = addText(texts, QString(), 10, QFont::Medium, Palette::textSecondary());
        target.button =
            addCalmButton(line, QStringLiteral("Mark verified after I tested this app"), false);
        // The press sends the opposite of what the row showed when it was drawn.
        connect(target.button, &QPushButton::clicked, this, [this, i, app] {
            // The row is looked up by index at the press, so the state last drawn is used. A flag
            // captured here would stay at its value from construction, and a second press would
            // send the same answer again.
            menuController_.setPasteTested(!targets_[i].shownVerified, app);
        });
        listColumn->addWidget(row);
        // Dividers go between rows only: the last row gets none, so a list of eight has seven.
        if (i + 1 < allPasteTestTargetApps.size())
            listColumn->addWidget(sectionDivider());
    }
    matrix->addWidget(list);

    QVBoxLayout* fallback = addSection(column, QStringLiteral("Fallback"), 0);
    // With no alternate, the row's alternateIcon stays null, which is why setRow tests it before
    // use.
    fallback_ =
        addStatusRow(fallback, ZanIconName::clipboard, Palette::accentBlue(), std::nullopt).first;

    QVBoxLayout* lastDelivery = addSection(column, QStringLiteral("Last dictation"), 0);
    lastDelivery_ = addText(lastDelivery, QString(), 11, QFont::Medium, Palette::textSecondary());

    QVBoxLayout* desktop = addSection(column, QStringLiteral("This desktop"), 0);
    desktop_ = addText(desktop, QString(), 11, QFont::Medium, Palette::textSecondary());
    column->addStretch(1);

    // The list compiles only while the signals share one signature, since its element type is
    // deduced from all of them. A signal with other parameters needs its own connect.
    for (const auto signal : {&DictationMenuController::permissionStatusChanged,
                              &DictationMenuController::settingsChanged,
                              &DictationMenuController::deliveryChanged})
        connect(&menuController_, signal, this, &PasteReliabilitySettingsPane::render);
    // The labels are still empty and both icons of each pair are still enabled, so the first
    // render has to run before the pane is shown. It comes last because it uses every widget built
    // above.
    render();
}

PasteReliabilitySettingsPane::~PasteReliabilitySettingsPane() = default;

// Built anew on each call from the settings as the user wants them, the settings in effect, the
// permission and the verification matrix. Nothing is cached, so the result matches the controller
// at the time of the call.
PasteReliabilityPresentation PasteReliabilitySettingsPane::presentation() const
{
    return PasteReliabilityPresentation(menuController_.intendedAccessibilityDependentSettings(),
                                        menuController_.accessibilityDependentSettings(),
                                        menuController_.accessibilityPermissionStatus(),
                                        menuController_.pasteTestMatrixStatus());
}

// Brings every changing widget up to date, whichever signal caused the call. It takes no argument
// about the change and sets both sides of each choice, so running it again with the same state
// gives the same picture.
void PasteReliabilitySettingsPane::render()
{
    const PasteReliabilityPresentation shown = presentation();
    // Exactly one icon of a pair is visible afterwards. A row without an alternate shows its icon
    // or none.
    const auto setRow = [](StatusRow& row, const QString& title, const QString& detail,
                           bool primaryIcon) {
        row.title->setText(title);
        row.detail->setText(detail);
        row.icon->setVisible(primaryIcon);
        if (row.alternateIcon)
            row.alternateIcon->setVisible(!primaryIcon);
    };
    const QStringList found = menuController_.desktopSummary();
    // An empty summary is shown as still being looked up, not as a desktop that offers nothing.
    // Otherwise each finding gets its own line.
    const QString desktop =
        found.isEmpty() ? QStringLiteral("Still finding out what this desktop offers.")
                        : found.join(QLatin1Char('\n'));
    // A render also runs for unrelated changes; comparing first leaves the label and its
    // accessible name untouched when the text is the same.
    if (desktop_->text() != desktop) {
        desktop_->setText(desktop);
        desktop_->setAccessibleName(desktop);
    }
    const QString way = menuController_.lastDeliveryWayDescription();
    const QString lastDelivery =
        way.isEmpty() ? QStringLiteral("Nothing dictated since Rezuror started.") : way;
    if (lastDelivery_->text() != lastDelivery) {
        lastDelivery_->setText(lastDelivery);
        lastDelivery_->setAccessibleName(lastDelivery);
    }
    setRow(intended_, shown.intendedAutoPasteTitle, shown.intendedAutoPasteDetail,
           menuController_.intendedAccessibilityDependentSettings().isAutoPasteEnabled);
    // Both optionals must be present, since both are dereferenced below. When either is absent,
    // the row and the divider above it disappear together, leaving no stray line at the end of the
    // card.
    const bool differs = shown.effectiveAutoPasteTitle && shown.effectiveAutoPasteDetail;
    effectiveDivider_->setVisible(differs);
    effectiveRow_->setVisible(differs);
    if (differs)
        setRow(effective_, *shown.effectiveAutoPasteTitle, *shown.effectiveAutoPasteDetail,
               menuController_.accessibilityDependentSettings().isAutoPasteEnabled);

    const bool trusted =
        menuController_.accessibilityPermissionStatus() == AccessibilityPermissionStatus::trusted;
    setRow(accessibility_, shown.accessibilityTitle, shown.accessibilityDetail, trusted);
    // A desktop without an accessibility settings page gets no button that would open nothing.
    const bool canOpen = opener_->canOpen(SystemSettingsPage::accessibilityPrivacy);
    // At most one button shows: the accent one when the page can be opened and trust is missing,
    // the plain one when it can be opened and trust is there, and neither when it cannot be
    // opened.
    openAccessibility_->setVisible(canOpen && !trusted);
    openAccessibilityPlain_->setVisible(canOpen && trusted);

    const PasteTestMatrixStatus& matrix = menuController_.pasteTestMatrixStatus();
    // The array size is unsigned and is cast to match the signed count. The badge reads Complete
    // only when the count equals the number of listed applications.
    const bool complete = matrix.verifiedCount() == static_cast<int>(allPasteTestTargetApps.size());
    matrixTitle_->setText(shown.matrixTitle);
    matrixDetail_->setText(shown.matrixDetail);
    badge_->setText(complete ? QStringLiteral("Complete") : QStringLiteral("Incomplete"));
    badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 9px; "
                                         "padding: 5px 10px;")
                              .arg((complete ? green() : Palette::accentOrange()).name(),
                                   Palette::surfaceStrong().name()));
    if (shown.missingAppNames.isEmpty()) {
        missingApps_->setText(QStringLiteral("No missing apps for ") + matrix.releaseLabel +
                              QLatin1Char('.'));
        // The same label serves both cases, so each branch sets the colour too; otherwise the
        // green would remain after an application goes back to missing.
        setTextColor(missingApps_, green());
    } else {
        missingApps_->setText(QStringLiteral("Missing apps: ") +
                              shown.missingAppNames.join(QStringLiteral(", ")));
        setTextColor(missingApps_, Palette::textSecondary());
    }
    for (std::size_t i = 0; i < allPasteTestTargetApps.size(); ++i) {
        TargetRow& target = targets_[i];
        const bool verified = matrix.verifiedApps.contains(allPasteTestTargetApps[i]);
        // Must change together with the icons and the button text, because the press handler sends
        // the opposite of this flag.
        target.shownVerified = verified;
        target.verifiedIcon->setVisible(verified);
        target.unverifiedIcon->setVisible(!verified);
        target.detail->setText(verified
                                   ? QStringLiteral("User-confirmed manual verification recorded.")
                                   : QStringLiteral("Not yet user-confirmed for this release."));
        const QString title = verified ? QStringLiteral("Mark unverified")
                                       : QStringLiteral("Mark verified after I tested this app");
        target.button->setText(title);
        // Eight rows carry the same words: the name says which application it marks.
        const QString name = displayName(allPasteTestTargetApps[i]);
        target.button->setAccessibleName(
            verified ? QStringLiteral("Mark ") + name + QStringLiteral(" unverified")
                     : QStringLiteral("Mark ") + name +
                           QStringLiteral(" verified after I tested this app"));
    }
    // The fallback has one icon and no second state, so the icon is always shown.
    setRow(fallback_, shown.fallbackTitle, shown.fallbackDetail, true);
}

} // namespace rezuror
