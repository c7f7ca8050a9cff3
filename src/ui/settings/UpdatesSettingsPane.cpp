/*
 * Turns the update checker's status into the labels of the updates page. The constructor builds
 * one card row for each entry of statusRows() and keeps its value and detail labels; render()
 * calls statusRows() again on a fresh status and writes the entries into those labels by index.
 * "Check now" merely asks the checker to start. What comes of it arrives through the statusChanged
 * signal of a FeedSoftwareUpdateChecker, which triggers render().
 */
#include "ui/settings/UpdatesSettingsPane.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "ui/settings/SettingsCalmButton.h"
#include "ui/settings/SettingsCalmCard.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {

using namespace SettingsPaneParts;
namespace Palette = ZanCalmDesign::Palette;
using platform::SoftwareUpdateStatus;

const QString UpdatesSettingsPane::updaterName = QStringLiteral("Updater");

QString UpdatesSettingsPane::lastCheckedText(const SoftwareUpdateStatus& status)
{
    if (!status.lastCheckedAt)
        return QStringLiteral("Not yet");
    // Date and time both come from the converted value, so they agree around midnight: a check at
    // 23:30 UTC shows the next day's date in a zone one hour ahead.
    const QDateTime local = status.lastCheckedAt->toLocalTime();
    // The default locale supplies the month's name and the time format, while the order of month,
    // day and year is fixed by the pattern.
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

// The number and order of the rows must not depend on the status. The constructor creates labels
// from one call and render() fills them from another, matching them by position alone.
std::vector<UpdatesSettingsPane::StatusRow>
UpdatesSettingsPane::statusRows(const SoftwareUpdateStatus& status)
{
    // The interval matters only while automatic checks are on: a status with an interval but with
    // checks off still reads "Off", and one with checks on but no interval reads plain "On".
    QString automatic = QStringLiteral("Off");
    if (status.automaticallyChecksForUpdates) {
        automatic = status.updateCheckInterval
                        ? QStringLiteral("On — every ") +
                              SoftwareUpdateStatus::formatDuration(*status.updateCheckInterval)
                        : QStringLiteral("On");
    }
    // Decides both the value and the detail of the last row, so the two cannot contradict each
    // other.
    const bool writable = status.isAppManagementPermissionGranted;
    // In the feed row the value depends on feedURL alone, while the detail looks at isCustomFeed
    // first. A custom feed is therefore named by its environment variable whether or not a URL is
    // present.
    return {
        {QStringLiteral("Feed URL"),
         status.feedURL ? status.feedURL->toString() : QStringLiteral("Unavailable"),
         status.isCustomFeed
             ? QStringLiteral("Custom feed from ") +
                   platform::FeedSoftwareUpdateChecker::feedOverrideVariable + QLatin1Char('.')
         : status.feedURL ? QStringLiteral("Stable ") + updaterName + QStringLiteral(" appcast.")
                          : QStringLiteral("This build names no update feed.")},
        {QStringLiteral("Automatic checks"), automatic,
         updaterName + QStringLiteral(" owns scheduling and update installation.")},
        {QStringLiteral("Last checked"), lastCheckedText(status), status.lastResult.detail()},
        {QStringLiteral("Last result"), status.lastResult.title(),
         QStringLiteral("Conservative status from ") + updaterName +
             QStringLiteral(" and permission gates.")},
        {QStringLiteral("App Management"),
         writable ? QStringLiteral("Ready") : QStringLiteral("Permission needed"),
         writable ? QStringLiteral("The system reports the install folder is writable for "
                                   "update installation.")
                  : QStringLiteral("Make the install folder writable for your user.")},
    };
}

// The checker is held by reference and must outlive the pane, since the button and each redraw
// call it.
UpdatesSettingsPane::UpdatesSettingsPane(platform::SoftwareUpdateChecking& softwareUpdateChecker,
                                         QWidget* parent)
    : QWidget(parent), softwareUpdateChecker_(softwareUpdateChecker)
{
    QVBoxLayout* column = makeScrollingColumn(this, 16);
    addText(column,
            QStringLiteral("See which update feed this app trusts, whether automatic ") +
                updaterName +
                QStringLiteral(" checks are on, and whether the system will allow updates to "
                               "install."),
            11, QFont::Medium, Palette::textSecondary());

    auto* calmCard = new SettingsCalmCard(16);
    QVBoxLayout* card = calmCard->contentLayout();
    card->setSpacing(14);
    column->addWidget(calmCard);
    auto* icon = new ZanIcon(ZanIconName::arrowDownCircle, 30,
                             QStringLiteral("system-software-update"), true);
    setForegroundColor(icon, Palette::accentBlue());
    const auto [header, titles] = SettingsCardRow::make(12, 5, {icon});
    title_ = addText(titles, QString(), 15, QFont::Bold, Palette::textPrimary());
    feedKind_ = addText(titles, QString(), 11, QFont::DemiBold, Palette::textSecondary());
    header->addSpacing(12);
    checkNow_ = new SettingsCalmButton(QStringLiteral("Check now"), true);
    checkNow_->setAccessibleName(checkNow_->text());
    header->addWidget(checkNow_, 0, Qt::AlignTop);
    // The click does not redraw anything; the button's state and the result change with the next
    // render().
    connect(checkNow_, &QPushButton::clicked, this,
            [this] { softwareUpdateChecker_.checkForUpdates(); });
    card->addLayout(header);
    unavailableNote_ = addText(card, QString(), 11, QFont::DemiBold, Palette::accentOrange());
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    card->addWidget(divider);

    rows_ = new QVBoxLayout;
    rows_->setSpacing(10);
    // Only the titles and the number of rows are used from this status. Values and details stay
    // empty until render() at the end of the constructor.
    for (const StatusRow& row : statusRows(softwareUpdateChecker_.status())) {
        auto* background =
            new ZanCalmCard(14, Palette::surfaceStrong(), Palette::stroke(), 0.6, Qt::transparent);
        const auto [line, texts] =
            SettingsCardRow::makeOn(background, QMargins(12, 12, 12, 12), 12, 3);
        QColor captionColor = Palette::textSecondary();
        captionColor.setAlphaF(0.84);
        QLabel* caption = addText(texts, row.title.toUpper(), 10, QFont::Bold, captionColor);
        // The label's font is copied, changed and set back. Absolute spacing adds 0.9 pixels
        // between letters whatever the font size, which keeps the small capitals legible.
        QFont captionFont = caption->font();
        captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
        caption->setFont(captionFont);
        // Each turn of the loop adds one label to rowDetails_ and one to rowValues_, so an index
        // means the same row in both.
        rowDetails_.push_back(
            addText(texts, QString(), 10, QFont::Medium, Palette::textSecondary()));
        line->addSpacing(18);
        // Made without a layout, because it goes into the row's line beside the texts and not
        // below them.
        QLabel* value = addText(nullptr, QString(), 11, QFont::Bold, Palette::textPrimary());
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // Selectable text lets the user copy a value such as the feed URL.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Keeps a long feed URL from squeezing the title and detail on the left.
        value->setMaximumWidth(310);
        // Announced with its row's title, the way the row reads.
        value->setAccessibleDescription(row.title);
        line->addWidget(value, 0, Qt::AlignRight | Qt::AlignTop);
        rowValues_.push_back(value);
        rows_->addWidget(background);
    }
    card->addLayout(rows_);

    permissionNote_ =
        addText(column,
                QStringLiteral("Check Now can find updates, but ") + updaterName +
                    QStringLiteral(" cannot install them until the install folder is writable."),
                10, QFont::DemiBold, Palette::accentOrange());
    column->addStretch(1);

    // The checker's interface is not used as a signal source, so the concrete feed checker is
    // looked for. With another implementation the cast gives null and the pane keeps showing the
    // status it had when built.
    if (auto* observable =
            dynamic_cast<platform::FeedSoftwareUpdateChecker*>(&softwareUpdateChecker_))
        connect(observable, &platform::FeedSoftwareUpdateChecker::statusChanged, this,
                &UpdatesSettingsPane::render);
    render();
}

// Runs once from the constructor and then for each published status. It relies on the row labels
// existing already, so it must not be called before the loop that creates them.
void UpdatesSettingsPane::render()
{
    const SoftwareUpdateStatus status = softwareUpdateChecker_.status();
    title_->setText(QStringLiteral("rezuror ") + status.appVersion);
    feedKind_->setText(status.isCustomFeed ? QStringLiteral("Custom feed")
                       : status.feedURL    ? QStringLiteral("Stable updates")
                                           : QStringLiteral("No update feed"));
    // A copy that can never check offers no button; it says why instead. A check that is
    // running only disables the button until it ends.
    const bool unavailable =
        status.lastResult.kind == platform::SoftwareUpdateLastResult::Kind::updaterUnavailable;
    checkNow_->setVisible(!unavailable);
    // Asked from the checker directly, as the status copy does not say whether a check can start
    // at this moment.
    checkNow_->setEnabled(softwareUpdateChecker_.canCheckForUpdates());
    unavailableNote_->setText(unavailable ? status.lastResult.detail() : QString());
    unavailableNote_->setVisible(unavailable);
    const std::vector<StatusRow> rows = statusRows(status);
    // Stays within the label vectors because statusRows() returns the same number of rows for
    // every status.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rowValues_[i]->setText(rows[i].value);
        rowValues_[i]->setAccessibleName(rows[i].value);
        rowDetails_[i]->setText(rows[i].detail);
    }
    // The note speaks of "Check Now", so it is left out when that button is hidden, even if the
    // install folder is not writable.
    permissionNote_->setVisible(!unavailable && !status.isAppManagementPermissionGranted);
}

} // namespace rezuror
