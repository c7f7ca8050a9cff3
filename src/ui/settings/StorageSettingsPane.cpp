/*
 * Shows the controller's local storage summary as an overview card, a grid of category cards, a
 * recovery notice and the last action's message. The constructor builds the fixed parts once;
 * render() fills them, first at construction and then on each statusChanged signal. Showing the
 * pane or pressing Refresh asks the controller to measure again, and the pane draws the result
 * when that signal arrives. Category cards are rebuilt only when the summary differs from the one
 * last shown, and layOutGrid() spreads them over as many columns as fit. Clearing goes through
 * askToClear(), so the controller deletes nothing for this pane without a confirming click.
 */
#include "ui/settings/StorageSettingsPane.h"

#include "dictation/DictationMenuController.h"
#include "storage/ByteCountFormatting.h"
#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/settings/SettingsCalmButton.h"
#include "ui/settings/SettingsCalmCard.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

using namespace SettingsPaneParts;
namespace Palette = ZanCalmDesign::Palette;

namespace {

// Both numbers feed the column count in layOutGrid(). The minimum width is not set on the cards
// themselves, while the spacing is also given to the grid, so the arithmetic matches the gaps on
// screen.
constexpr int minimumCategoryWidth = 250;
constexpr int gridSpacing = 12;

// A one-line path cut in the middle when the line is too short for it.
class MiddleElidedLabel final : public QLabel {
public:
    // The whole path is kept apart from the label's own text, which elide() overwrites with the
    // cut version. Tooltip and accessible name carry the full path, so it can still be read when
    // shortened.
    void setFullText(const QString& text)
    {
        fullText_ = text;
        setToolTip(text);
        setAccessibleName(text);
        elide();
    }

protected:
    // Cuts again from the full path, not from the text on show, so a label that grows wider gets
    // its middle back.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // With a minimum width of zero the layout may make the label narrower than its text. QLabel's
    // own hint for a line without wrapping follows the text width, which would hold the pane open
    // instead of letting the path be cut.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    void elide() { setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, width())); }
    QString fullText_;
};

// Adds an empty path line in the fixed-width system font; the caller fills it through
// setFullText().
MiddleElidedLabel* addPath(QBoxLayout* layout)
{
    auto* path = new MiddleElidedLabel;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(ZanCalmType::points(10));
    mono.setWeight(QFont::Medium);
    path->setFont(mono);
    setTextColor(path, Palette::textTertiary());
    layout->addWidget(path);
    return path;
}

struct CategoryLook {
    ZanIconName icon;
    const char* fallback;
};

CategoryLook categoryLook(LocalStorageFootprintCategoryID id)
{
    using ID = LocalStorageFootprintCategoryID;
    switch (id) {
    case ID::sqliteDatabase:
        return {ZanIconName::gear, "drive-harddisk"};
    case ID::transcriptionHistory:
        return {ZanIconName::copy, "text-x-generic"};
    case ID::models:
        return {ZanIconName::brain, "applications-science"};
    case ID::clipboardHistory:
        return {ZanIconName::clipboard, "edit-paste"};
    case ID::sessionRecordings:
        return {ZanIconName::video, "camera-video"};
    case ID::agentWorkspaces:
        return {ZanIconName::terminal, "utilities-terminal"};
    case ID::retainedAudio:
        return {ZanIconName::waveform, "audio-x-generic"};
    case ID::recovery:
        return {ZanIconName::warning, "dialog-warning"};
    }
    // Reached only by a value outside the enum, which gets the database category's look.
    return {ZanIconName::gear, "drive-harddisk"};
}

ZanIcon* tintedIcon(ZanIconName name, int size, const char* fallback, const QColor& color)
{
    auto* icon = new ZanIcon(name, size, QString::fromLatin1(fallback), true);
    setForegroundColor(icon, color);
    return icon;
}

} // namespace

// The pane keeps a reference to the controller and uses it in its signal handlers, so the
// controller has to outlive the pane.
StorageSettingsPane::StorageSettingsPane(DictationMenuController& menuController, QWidget* parent)
    : QWidget(parent), menuController_(menuController)
{
    QVBoxLayout* column = makeScrollingColumn(this, 14);

    QVBoxLayout* overview = nullptr;
    column->addWidget(makeCalmCard(16, 12, &overview));
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(tintedIcon(ZanIconName::lock, 30, "drive-harddisk", Palette::accentBlue()), 0,
                      Qt::AlignTop);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(5);
    addText(headings, QStringLiteral("Local Storage"), 15, QFont::Bold, Palette::textPrimary());
    // Added without text because render() writes it; the same goes for the recovery and action
    // messages below.
    total_ = addText(headings, QString(), 11, QFont::DemiBold, Palette::textSecondary());
    addText(headings,
            QStringLiteral("Counts, bytes, and abbreviated rezuror-owned locations only. Private "
                           "transcript, clipboard, agent, keyring, model-path, log, and artifact "
                           "contents stay hidden."),
            10, QFont::Medium, Palette::textSecondary());
    header->addLayout(headings, 1);
    overview->addLayout(header);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    connect(addCalmButton(buttons, QStringLiteral("Refresh"), false), &QPushButton::clicked, this,
            &StorageSettingsPane::refresh);
    // This button and the next are kept in members because render() enables and disables them.
    // Refresh is always available and needs none.
    copyPath_ = addCalmButton(buttons, QStringLiteral("Copy Data Folder Path"), false);
    connect(copyPath_, &QPushButton::clicked, this,
            [this] { menuController_.copyLocalStorageAppSupportPathToClipboard(); });
    openFolder_ = addCalmButton(buttons, QStringLiteral("Open Data Folder"), false);
    connect(openFolder_, &QPushButton::clicked, this, [this] {
        menuController_.performLocalStorageFootprintAction(
            LocalStorageFootprintAction::openAppSupportFolder);
    });
    buttons->addStretch(1);
    overview->addLayout(buttons);
    // MiddleElidedLabel is local to this source file, so render() casts the member back to it.
    // That cast holds only as long as path_ comes from addPath().
    path_ = addPath(overview);

    gridHolder_ = new QWidget;
    grid_ = new QGridLayout(gridHolder_);
    // Without margins the holder's width is exactly the width the columns share, which
    // layOutGrid() relies on.
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(gridSpacing);
    column->addWidget(gridHolder_);

    QVBoxLayout* recovery = nullptr;
    // Built whether or not there is anything to report; render() shows it only while the summary
    // carries a recovery warning.
    recoveryCard_ = makeCalmCard(14, 0, &recovery);
    auto* recoveryRow = new QHBoxLayout;
    recoveryRow->setSpacing(10);
    recoveryRow->addWidget(
        tintedIcon(ZanIconName::warning, 11, "dialog-warning", Palette::accentOrange()), 0,
        Qt::AlignTop);
    auto* recoveryTexts = new QVBoxLayout;
    recoveryTexts->setSpacing(5);
    addText(recoveryTexts, QStringLiteral("Recovery Notice"), 12, QFont::Bold,
            Palette::textPrimary());
    recoveryMessage_ =
        addText(recoveryTexts, QString(), 14, QFont::Medium, Palette::textSecondary());
    addText(recoveryTexts,
            QStringLiteral("Automatic recovery already ran. This panel does not delete or repair "
                           "healthy local data."),
            10, QFont::Medium, Palette::textTertiary());
    recoveryRow->addLayout(recoveryTexts, 1);
    recovery->addLayout(recoveryRow);
    column->addWidget(recoveryCard_);

    actionMessage_ = addText(column, QString(), 10, QFont::Medium, Palette::textSecondary());
    actionMessage_->setContentsMargins(2, 0, 2, 0);
    column->addStretch(1);

    connect(&menuController_, &DictationMenuController::statusChanged, this,
            &StorageSettingsPane::render);
    // Has to come after everything above, since it writes to the labels, buttons, grid and
    // recovery card without checking that they exist.
    render();
}

QString StorageSettingsPane::clearActionTitle(LocalStorageFootprintAction action)
{
    // The text serves as the button label on a category card and, through
    // clearConfirmationTitle(), as the dialog's title, main text and confirming button. Opening
    // the folder is no clear action and falls to the general title.
    switch (action) {
    case LocalStorageFootprintAction::clearTranscriptionHistory:
        return QStringLiteral("Clear Transcription History");
    case LocalStorageFootprintAction::clearClipboardHistory:
        return QStringLiteral("Clear Clipboard Entries");
    case LocalStorageFootprintAction::clearRetainedAudio:
        return QStringLiteral("Clear Retained Audio");
    case LocalStorageFootprintAction::openAppSupportFolder:
        break;
    }
    return QStringLiteral("Clear Storage");
}

QString StorageSettingsPane::clearConfirmationTitle() const
{
    // Reads the pending action, so askToClear() has to set it before asking for the title.
    return pendingClearAction_ ? clearActionTitle(*pendingClearAction_)
                               : QStringLiteral("Clear Storage");
}

QString StorageSettingsPane::clearConfirmationMessage(LocalStorageFootprintAction action)
{
    // Each text names what is deleted and what is kept, so it must change together with what the
    // controller does for that action. Opening the folder deletes nothing and gives an empty text.
    switch (action) {
    case LocalStorageFootprintAction::clearTranscriptionHistory:
        return QStringLiteral("Deletes transcription history rows only. It does not delete the "
                              "SQLite database file, clipboard history, sessions, models, audio, "
                              "or settings.");
    case LocalStorageFootprintAction::clearClipboardHistory:
        return QStringLiteral("Deletes saved clipboard entries only. It preserves clipboard "
                              "history enabled state, retention policy, sequential paste "
                              "shortcut, transcripts, sessions, models, and audio.");
    case LocalStorageFootprintAction::clearRetainedAudio:
        return QStringLiteral("Deletes files inside rezuror-owned dictation-audio, meeting-audio, "
                              "and debug-audio folders only. It preserves retention settings, "
                              "transcripts, sessions, models, and clipboard entries.");
    case LocalStorageFootprintAction::openAppSupportFolder:
        break;
    }
    return QString();
}

std::optional<LocalStorageFootprintAction>
StorageSettingsPane::clearAction(LocalStorageFootprintCategoryID id)
{
    // Three categories can be cleared. Because of the default label, a new category gets no clear
    // button until it is added here, even when its summary says it can be cleared.
    switch (id) {
    case LocalStorageFootprintCategoryID::transcriptionHistory:
        return LocalStorageFootprintAction::clearTranscriptionHistory;
    case LocalStorageFootprintCategoryID::clipboardHistory:
        return LocalStorageFootprintAction::clearClipboardHistory;
    case LocalStorageFootprintCategoryID::retainedAudio:
        return LocalStorageFootprintAction::clearRetainedAudio;
    default:
        return std::nullopt;
    }
}

QString StorageSettingsPane::categoryValue(const LocalStorageFootprintCategorySummary& category)
{
    // A missing byte count reads "Unknown", while a count of 0 is formatted as a size. The item
    // count is independent of it, so a category of unknown size can still show "Unknown · "
    // followed by its count.
    const QString bytes = category.byteCount ? formattedFileByteCount(*category.byteCount)
                                             : QStringLiteral("Unknown");
    const std::optional<QString> count = category.countDescription();
    return count ? bytes + QStringLiteral(" · ") + *count : bytes;
}

void StorageSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Measuring the folders is skipped for those and done when the program itself shows
    // the pane.
    if (!event->spontaneous())
        refresh();
}

void StorageSettingsPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutGrid();
}

void StorageSettingsPane::refresh()
{
    // The summarizer measures the folders and counts the rows on this thread, as the
    // controller's own refresh does after every action.
    menuController_.refreshLocalStorageFootprintSummary();
}

void StorageSettingsPane::askToClear(LocalStorageFootprintAction action)
{
    // Comes first because the titles built below are read from it.
    pendingClearAction_ = action;
    retireWidget(confirmation_);
    // The pane is the parent, not the card whose button was pressed, so a render() that replaces
    // the cards leaves the open dialog alone.
    confirmation_ = new QMessageBox(QMessageBox::Warning, clearConfirmationTitle(),
                                    clearConfirmationTitle(), QMessageBox::NoButton, this);
    confirmation_->setInformativeText(clearConfirmationMessage(action));
    QPushButton* destructive =
        confirmation_->addButton(clearConfirmationTitle(), QMessageBox::DestructiveRole);
    destructive->setAccessibleName(clearConfirmationTitle());
    QPushButton* cancel = confirmation_->addButton(QMessageBox::Cancel);
    // The button text can contain an ampersand marking its keyboard shortcut, which a screen
    // reader should not get. The change is made on a copy, so the visible text keeps it.
    cancel->setAccessibleName(cancel->text().remove(QLatin1Char('&')));
    // Cancel is both the default and the escape button, so pressing Enter right after the dialog
    // opens, or Escape at any time, deletes nothing.
    confirmation_->setDefaultButton(cancel);
    confirmation_->setEscapeButton(cancel);
    // The action that was pending when the dialog was built is the one confirmed; however
    // the dialog goes away, nothing is pending after it.
    connect(confirmation_, &QMessageBox::buttonClicked, this,
            [this, action, destructive](QAbstractButton* clicked) {
                if (clicked == destructive)
                    menuController_.performLocalStorageFootprintAction(action);
                pendingClearAction_.reset();
            });
    connect(confirmation_, &QDialog::finished, this, [this] {
        pendingClearAction_.reset();
        if (confirmation_) {
            // Deleted later and not at once, because the dialog is still in the middle of emitting
            // this signal.
            confirmation_->deleteLater();
            confirmation_ = nullptr;
        }
    });
    // Returns immediately, with the dialog modal to its window; the answer arrives through the two
    // connections above.
    confirmation_->open();
}

void StorageSettingsPane::render()
{
    const LocalStorageFootprintSummary& summary = menuController_.localStorageFootprintSummary();
    total_->setText(QStringLiteral("Total known footprint: ") +
                    formattedFileByteCount(summary.totalByteCount));
    // The two buttons depend on different fields: copying needs the display path, opening needs
    // the folder's URL. One can be enabled without the other.
    copyPath_->setEnabled(summary.appSupportDisplayPath.has_value());
    openFolder_->setEnabled(summary.appSupportURL.has_value());
    path_->setVisible(summary.appSupportDisplayPath.has_value());
    static_cast<MiddleElidedLabel*>(path_)->setFullText(
        summary.appSupportDisplayPath.value_or(QString()));

    // A status signal that leaves the storage summary unchanged keeps the present cards, and with
    // them the keyboard focus on their buttons.
    if (shownSummary_ != summary) {
        shownSummary_ = summary;
        // The old cards go once the event that changed the summary is over: a screen
        // reader's request may still be on its way to them.
        for (QWidget* card : categoryCards_) {
            // Until its delayed deletion a card remains a child of the holder, so it is taken out
            // of the grid and hidden now; otherwise it would stay visible among the new cards.
            grid_->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
        categoryCards_.clear();
        for (const LocalStorageFootprintCategorySummary& category : summary.categories) {
            QVBoxLayout* content = nullptr;
            SettingsCalmCard* card = makeCalmCard(14, 9, &content);
            card->setObjectName(toRawValue(category.id));
            const CategoryLook look = categoryLook(category.id);
            const auto [header, titles] = SettingsCardRow::make(
                10, 4, {tintedIcon(look.icon, 24, look.fallback, Palette::accentBlue())});
            addText(titles, category.title, 12, QFont::Bold, Palette::textPrimary());
            addText(titles, categoryValue(category), 11, QFont::DemiBold, Palette::textSecondary());
            content->addLayout(header);
            addText(content,
                    category.isApproximate ? category.detail + QStringLiteral(" Approximate.")
                                           : category.detail,
                    10, QFont::Medium, Palette::textSecondary());
            addText(content, category.privacyNote, 10, QFont::Medium, Palette::textTertiary());
            if (category.displayPath)
                addPath(content)->setFullText(*category.displayPath);
            const auto action = clearAction(category.id);
            // Both conditions count: the summary must allow clearing this category now, and
            // clearAction() must know an action for it.
            if (category.canClear && action) {
                auto* row = new QHBoxLayout;
                QPushButton* clear = addCalmButton(row, clearActionTitle(*action), false);
                row->addStretch(1);
                content->addLayout(row);
                // The action is captured by value because the optional it comes from ends with
                // this loop pass, long before a click.
                connect(clear, &QPushButton::clicked, this,
                        [this, action = *action] { askToClear(action); });
            }
            // Takes up spare height, so that a short card beside a taller one in the same row
            // keeps its texts at the top.
            content->addStretch(1);
            categoryCards_.push_back(card);
        }
        // The new cards are in no grid cell yet. Zero can never equal a computed column count,
        // which is at least 1, so layOutGrid() cannot leave early and places them.
        gridColumns_ = 0;
        layOutGrid();
    }

    recoveryCard_->setVisible(summary.recoveryWarningMessage.has_value());
    recoveryMessage_->setText(summary.recoveryWarningMessage.value_or(QString()));
    // Read outside the comparison above because the message is not part of the summary: it can
    // change while the figures stay the same.
    const auto& message = menuController_.localStorageFootprintActionMessage();
    actionMessage_->setVisible(message.has_value());
    actionMessage_->setText(message.value_or(QString()));
    setChangedAccessibleName(*actionMessage_, message.value_or(QString()));
}

// As many columns of at least 250 as the width holds, and at least one.
void StorageSettingsPane::layOutGrid()
{
    const int width = gridHolder_->width() > 0 ? gridHolder_->width() : this->width();
    // Columns of 250 with gaps of 12 between them take n * 262 - 12, so adding one gap to the
    // width makes a plain division work. A width of 511 gives 523 / 262 = 1 column, 512 gives 2
    // and 774 gives 3; a width of 200 would give 0 and is raised to 1.
    const int columns = std::max(1, (width + gridSpacing) / (minimumCategoryWidth + gridSpacing));
    // Resizing calls this again and again; as long as the count stays the same, the cards keep
    // their cells and the grid stretches them by itself.
    if (columns == gridColumns_)
        return;
    gridColumns_ = columns;
    // Removes just the layout entries; the cards stay children of the holder and are added again
    // below at their new cells.
    for (QWidget* card : categoryCards_)
        grid_->removeWidget(card);
    // QGridLayout does not lower its column count when columns become empty. Going from 3 columns
    // to 2, the third would keep its stretch of 1 and go on taking a share of the width, so the
    // stretches are cleared first.
    for (int column = 0; column < grid_->columnCount(); ++column)
        grid_->setColumnStretch(column, 0);
    // Fills row by row in the summary's order: with 3 columns, the card at index 4 lands in row 1,
    // column 1.
    for (std::size_t i = 0; i < categoryCards_.size(); ++i)
        grid_->addWidget(categoryCards_[i], static_cast<int>(i) / columns,
                         static_cast<int>(i) % columns);
    // Equal stretches share the width evenly between the columns in use, including one left
    // without a card when there are fewer cards than columns.
    for (int column = 0; column < columns; ++column)
        grid_->setColumnStretch(column, 1);
}

} // namespace rezuror
