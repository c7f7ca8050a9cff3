/*
 * Shows the dictated-text history as day sections of rows, with a search, an All/Pinned filter and
 * a switch that covers or uncovers the bodies. The entries and the query live in the menu
 * controller; the panel holds the chosen filter and the preview switch, and writes the latter to
 * the defaults. The constructor builds the fixed parts once, and refresh() then reads that state
 * and rebuilds the body after user actions and controller signals. Filtering, sorting, grouping
 * and labelling work from their arguments, not from the panel's fields. Row buttons hand an
 * entry's id to the controller and leave the redraw to its signals.
 */
#include "ui/panels/ClipboardPanel.h"

#include "delivery/DeliveryWayDescription.h"
#include "dictation/DictationMenuController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/CountedText.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/panels/PanelParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

namespace {

// The comparison is strict, as the sort algorithms require. Entries with equal timestamps compare
// as equivalent, so the stable sorts below leave them in the order they came in.
bool newerFirst(const ClipboardHistoryEntry& a, const ClipboardHistoryEntry& b)
{
    return a.timestamp > b.timestamp;
}

// The covered body: one rounded bar per word, at most six, sized from a fixed table so that
// nothing of the text shows through.
class HiddenPreviewBars : public QWidget {
public:
    // The count comes from hiddenBarCount(), so it lies between 1 and 6. The zero minimum width
    // lets a narrow row squeeze the bars instead of being widened by them.
    explicit HiddenPreviewBars(int count) : count_(count)
    {
        setFixedHeight(14);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Bars that do not fit the width left by the row are cut off at the widget's edge.
        painter.setClipRect(rect());
        int x = 0;
        for (int i = 0; i < count_; ++i) {
            const int width = ClipboardPanel::hiddenBarWidth(i);
            QPainterPath bar;
            bar.addRoundedRect(QRectF(x, 0, width, 14), 4, 4);
            // Bars 0 and 3 get the full colour and the others 72 percent of its alpha, so that
            // neighbours differ slightly.
            painter.fillPath(bar, i % 3 == 0
                                      ? Palette::surfaceStrong()
                                      : QColor(Palette::surfaceStrong().red(),
                                               Palette::surfaceStrong().green(),
                                               Palette::surfaceStrong().blue(),
                                               qRound(Palette::surfaceStrong().alpha() * 0.72)));
            // A gap of 6 follows each bar. With the widths 19, 30 and 42 the first three bars
            // start at 0, 25 and 61; six bars end at 220.
            x += width + 6;
        }
    }

private:
    int count_;
};

// The label has no parent until a layout takes it. Its accessible name is set here once and does
// not follow a later setText(), so code that changes the text must set both.
QLabel* boldSmall(const QString& text, const QColor& colour, qreal opacity = 1.0)
{
    auto* label = new QLabel(text);
    label->setAccessibleName(text);
    label->setStyleSheet(
        ZanCalmType::scaled(QStringLiteral("font-size: 11px; font-weight: 700; color: %1;")
                                .arg(rgba(colour, opacity))));
    return label;
}

// Gives bare declarations without a selector. Callers wrap them in a rule for one object name or
// widget type, because a bare sheet on a container would put the border and fill on its children
// as well.
QString capsule(const QColor& fill, int radius = 12)
{
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
        .arg(rgba(fill), rgba(Palette::stroke()))
        .arg(radius);
}

} // namespace

// The result also serves as the caption of the filter segments, so a change here changes what the
// user reads.
QString ClipboardPanel::toRawValue(ClipboardFilter filter)
{
    return filter == ClipboardFilter::pinned ? QStringLiteral("Pinned") : QStringLiteral("All");
}

// A query of nothing but spaces counts as no search. This agrees with the trimming in
// visibleClipboardHistoryEntries(), where such a query drops no entry.
bool ClipboardPanel::isClipboardHistorySearchActive(const QString& query)
{
    return !query.trimmed().isEmpty();
}

// Converts to local time before formatting, so the row shows the user's clock time. The search
// compares against this same text, which means a time can be found as it is displayed.
QString ClipboardPanel::timeText(const QDateTime& timestamp)
{
    return QLocale().toString(timestamp.toLocalTime().time(), QLocale::ShortFormat);
}

// The order of the parts is fixed while the month name follows the locale; an English one gives
// "Mar 5, 2024". Both the older section titles and the search by date use this form.
QString ClipboardPanel::dayText(const QDate& day)
{
    return QLocale().toString(day, QStringLiteral("MMM d, yyyy"));
}

QString ClipboardPanel::monthDayText(const QDate& day)
{
    return QLocale().toString(day, QStringLiteral("MMM d"));
}

// An entry stays if the trimmed query occurs, ignoring case, in its body, its date text or its
// time text, and if it passes the filter. So "mar 5" finds the entries of "Mar 5, 2024", while
// "mar 1" finds Mar 1 and also Mar 10 to 19. The result is a new list with the newest first; the
// input keeps its order.
QList<ClipboardHistoryEntry>
ClipboardPanel::visibleClipboardHistoryEntries(const QList<ClipboardHistoryEntry>& entries,
                                               const QString& query, ClipboardFilter filter)
{
    const QString q = query.trimmed();
    QList<ClipboardHistoryEntry> visible;
    for (const ClipboardHistoryEntry& entry : entries) {
        // Covered bodies are searched all the same; the day titles are not.
        if (!q.isEmpty() && !entry.text.contains(q, Qt::CaseInsensitive) &&
            !dayText(entry.timestamp.toLocalTime().date()).contains(q, Qt::CaseInsensitive) &&
            !timeText(entry.timestamp).contains(q, Qt::CaseInsensitive))
            continue;
        if (filter == ClipboardFilter::pinned && !entry.isPinned)
            continue;
        visible.append(entry);
    }
    std::stable_sort(visible.begin(), visible.end(), newerFirst);
    return visible;
}

// Splits the entries by local calendar day. Days without entries get no group, and an empty input
// gives an empty result.
std::vector<ClipboardPanel::DayGroup>
ClipboardPanel::groupedClipboardEntries(const QList<ClipboardHistoryEntry>& visible,
                                        const QDate& today)
{
    // The descending key order puts the newest day first. The key must be the local date: an entry
    // made at 23:30 UTC belongs to the following day for a user one hour ahead of UTC.
    std::map<QDate, QList<ClipboardHistoryEntry>, std::greater<>> byDay;
    for (const ClipboardHistoryEntry& entry : visible)
        byDay[entry.timestamp.toLocalTime().date()].append(entry);
    std::vector<DayGroup> groups;
    for (auto& [day, entries] : byDay) {
        // Sorting again within the day keeps the newest on top even when the caller passes an
        // unsorted list.
        std::stable_sort(entries.begin(), entries.end(), newerFirst);
        // The count in the title is that of the entries passed in, so under a search or filter it
        // tells the matches of the day and not its whole history.
        groups.push_back({day, sectionTitle(day, entries.size(), today), entries});
    }
    return groups;
}

// With today at Mar 5, 2024, that day starts "Today  Mar 5", the day before "Yesterday  Mar 4",
// and Mar 3 reads "Mar 3, 2024". A day after today takes the full form too. The middle dot and the
// item count follow in each case.
QString ClipboardPanel::sectionTitle(const QDate& day, qsizetype count, const QDate& today)
{
    QString label;
    // The day before is found by calendar arithmetic, so it is right across the ends of months and
    // years: for Jan 1 it is Dec 31.
    if (day == today)
        label = QStringLiteral("Today  ") + monthDayText(day);
    else if (day == today.addDays(-1))
        label = QStringLiteral("Yesterday  ") + monthDayText(day);
    else
        label = dayText(day);
    return label + QStringLiteral("  \u00b7  ") +
           platform::countedText(count, QStringLiteral("item"), QStringLiteral("items"));
}

// Without a search and with the All filter nothing would be dropped, so the list's size is the
// answer and the filtering and sorting are spared.
QString ClipboardPanel::clipboardHistoryCountLabel(const QList<ClipboardHistoryEntry>& entries,
                                                   const QString& query, ClipboardFilter filter)
{
    const qsizetype n = isClipboardHistorySearchActive(query) || filter == ClipboardFilter::pinned
                            ? visibleClipboardHistoryEntries(entries, query, filter).size()
                            : entries.size();
    return platform::countedText(n, QStringLiteral("item"), QStringLiteral("items"));
}

// Counts over the list it is given. refresh() passes the whole history, so the pinned number does
// not shrink while a search is on.
qsizetype ClipboardPanel::pinnedClipboardEntryCount(const QList<ClipboardHistoryEntry>& entries)
{
    return std::count_if(entries.begin(), entries.end(),
                         [](const ClipboardHistoryEntry& entry) { return entry.isPinned; });
}

// Counts the steps from space into non-space, so runs of spaces and spaces at either end add
// nothing: "  one  two " gives 2. A mark standing alone counts as a word, so "a - b" gives 3, and
// text written without spaces counts as one.
qsizetype ClipboardPanel::wordCount(const QString& text)
{
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

QString ClipboardPanel::wordCountLabel(const ClipboardHistoryEntry& entry)
{
    const qsizetype words = wordCount(entry.text);
    return platform::countedText(words, QStringLiteral("word"), QStringLiteral("words"));
}

// A body of 4 words gives 4 bars and one of 50 gives 6. An empty or blank body still gets one bar,
// so that its row does not look broken. The limit is applied before the cast, which keeps a huge
// count from overflowing int.
int ClipboardPanel::hiddenBarCount(const ClipboardHistoryEntry& entry)
{
    const qsizetype words = wordCount(entry.text);
    return words == 0 ? 1 : static_cast<int>(std::min<qsizetype>(words, 6));
}

// Scales a table entry by 0.62 and rounds it: index 0 gives 30 * 0.62 = 18.6, so 19, and index 3
// gives 50.84, so 51. The table repeats after ten; the index must not be negative, as it would
// then read before the table.
int ClipboardPanel::hiddenBarWidth(int index)
{
    static constexpr int widths[] = {30, 48, 68, 82, 28, 50, 66, 82, 30, 52};
    return std::max(10, static_cast<int>(std::round(widths[index % 10] * 0.62)));
}

// Without a stored preview choice the bodies start covered. The widgets are made without texts or
// states that depend on the history; the refresh() at the end fills them in, so whatever refresh()
// touches must exist by then.
ClipboardPanel::ClipboardPanel(DictationMenuController& menuController,
                               platform::UserDefaults& defaults,
                               std::function<void(SettingsSection)> onOpenSettingsSection,
                               QWidget* parent)
    : QWidget(parent), menuController_(menuController), defaults_(defaults),
      onOpenSettingsSection_(std::move(onOpenSettingsSection)),
      showClipboardPreviews_(
          defaults.boolValue(QLatin1String(showClipboardPreviewsKey)).value_or(false))
{
    setObjectName(QStringLiteral("ClipboardPanel"));
    QBoxLayout* column = panels::scrollPage(this, QMargins(28, 84, 28, 82), 14);

    // The header's trailing part: the filter segments and the reveal pill.
    header_ = new QWidget;
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(10);
    auto* segments = new QFrame;
    segments->setObjectName(QStringLiteral("clipboardFilter"));
    segments->setStyleSheet(
        QStringLiteral("QFrame#clipboardFilter { %1 }").arg(capsule(Palette::surfaceStrong())));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(2, 2, 2, 2);
    segmentRow->setSpacing(0);
    // The two segments are independent checkable buttons without a button group. That just one is
    // checked is the work of refresh(), which sets both from selectedFilter_.
    const auto segment = [this, segmentRow](ClipboardFilter filter) {
        auto* button = new QPushButton(toRawValue(filter));
        button->setCheckable(true);
        button->setFlat(true);
        button->setAutoDefault(false);
        // Toggled rather than clicked: a screen reader toggles a checkable button.
        connect(button, &QPushButton::toggled, this, [this, filter](bool on) {
            // Pressing the unselected segment arrives here as on and changes the filter. Pressing
            // the selected one unchecks it, and refresh() then checks it again, so the control is
            // not left without a selection.
            if (on)
                setSelectedFilter(filter);
            else
                refresh(); // the selected segment stays selected
        });
        segmentRow->addWidget(button);
        return button;
    };
    allSegment_ = segment(ClipboardFilter::all);
    pinnedSegment_ = segment(ClipboardFilter::pinned);
    headerRow->addWidget(segments);
    revealPill_ = new QPushButton;
    revealPill_->setAutoDefault(false);
    revealPill_->setFlat(true);
    connect(revealPill_, &QPushButton::clicked, this, &ClipboardPanel::toggleShowClipboardPreviews);
    headerRow->addWidget(revealPill_);
    column->addWidget(panels::pageHeader(
        QStringLiteral("Clipboard"),
        QStringLiteral("Reuse dictated text. Bodies stay covered by default \u2014 copy works "
                       "without revealing them."),
        header_));

    // The controls row: the search field takes what the stats pill leaves.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    auto* search = new QFrame;
    search->setObjectName(QStringLiteral("clipboardSearchBar"));
    search->setStyleSheet(QStringLiteral("QFrame#clipboardSearchBar { %1 }")
                              .arg(capsule(Palette::surfaceStrong(), 10)));
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(12, 4, 8, 4);
    searchRow->setSpacing(8);
    searchRow->addWidget(
        new ZanIcon(ZanIconName::search, 10, QStringLiteral("magnifyingglass"), true));
    // Starts with the controller's query, so a search made before this panel was built shows in
    // the field. The text is set before the signal is connected and so is not sent back.
    searchField_ = new QLineEdit(menuController_.clipboardHistorySearchQuery());
    searchField_->setFrame(false);
    searchField_->setStyleSheet(QStringLiteral("background: transparent;"));
    searchField_->setPlaceholderText(
        QStringLiteral("Search clipboard \u2014 app, date, or hidden transcript text..."));
    searchField_->setAccessibleName(searchField_->placeholderText());
    searchRow->addWidget(searchField_, 1);
    clearSearch_ = panels::iconButton(ZanIconName::x, 10, QStringLiteral("xmark"),
                                      QStringLiteral("Clear search field"));
    searchRow->addWidget(clearSearch_);
    // A key cap only: no shortcut is bound to it.
    auto* keyCap = boldSmall(QStringLiteral("Ctrl+F"), Palette::textPrimary());
    keyCap->setStyleSheet(
        keyCap->styleSheet() +
        QStringLiteral("background: %1; border: 1px solid %2; border-radius: 4px; "
                       "padding: 1px 4px;")
            .arg(rgba(Palette::surface()), rgba(Palette::stroke())));
    searchRow->addWidget(keyCap);
    controls->addWidget(search, 1);
    // Typing only hands the text to the controller. Nothing is redrawn here: the panel relies on
    // the controller's signal to run refresh() with the new query.
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { menuController_.setClipboardHistorySearchQuery(text); });
    // The field itself is not cleared here; refresh() empties it when it finds that its text
    // differs from the query.
    connect(clearSearch_, &QToolButton::clicked, this,
            [this] { menuController_.setClipboardHistorySearchQuery(QString()); });

    auto* stats = new QFrame;
    stats->setObjectName(QStringLiteral("clipboardStatsPill"));
    stats->setStyleSheet(
        QStringLiteral("QFrame#clipboardStatsPill { %1 }").arg(capsule(Palette::surface(), 10)));
    stats->setMaximumWidth(430);
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(12, 6, 12, 6);
    statsRow->setSpacing(6);
    // The empty labels get their text and accessible name in refresh().
    countLabel_ = boldSmall(QString(), Palette::textPrimary());
    statsRow->addWidget(countLabel_);
    statsRow->addWidget(boldSmall(QStringLiteral("\u00b7"), Palette::textSecondary(), 0.55));
    pinnedLabel_ = boldSmall(QString(), Palette::textPrimary());
    statsRow->addWidget(pinnedLabel_);
    statsRow->addWidget(boldSmall(QStringLiteral("\u00b7"), Palette::textSecondary(), 0.55));
    statsRow->addWidget(new ZanIcon(ZanIconName::lock, 10, QStringLiteral("shield"), true));
    bodiesLabel_ = boldSmall(QString(), Palette::textSecondary());
    statsRow->addWidget(bodiesLabel_);
    statsRow->addStretch(1);
    controls->addWidget(stats);
    column->addLayout(controls);

    // Holds what changes with the history: either one state card or the day sections. refresh()
    // replaces its whole content, so nothing lasting may be put in it.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 6, 0, 0);
    body_->setSpacing(14);
    column->addLayout(body_);

    connect(&menuController_, &DictationMenuController::clipboardHistoryChanged, this,
            &ClipboardPanel::refresh);
    // The history's switch.
    connect(&menuController_, &DictationMenuController::settingsChanged, this,
            &ClipboardPanel::refresh);
    refresh();
}

// The filter is kept in the panel alone and is not stored, unlike the preview choice.
void ClipboardPanel::setSelectedFilter(ClipboardFilter filter)
{
    selectedFilter_ = filter;
    refresh();
}

// The stored value is what the constructor of the next panel reads, so the choice outlives this
// one.
void ClipboardPanel::toggleShowClipboardPreviews()
{
    showClipboardPreviews_ = !showClipboardPreviews_;
    defaults_.setBool(QLatin1String(showClipboardPreviewsKey), showClipboardPreviews_);
    refresh();
}

// Brings every changing part in line with the controller and the panel's two choices. It may be
// called at any time after construction, also from the handlers of widgets it is about to replace.
void ClipboardPanel::refresh()
{
    const QList<ClipboardHistoryEntry>& entries = menuController_.clipboardHistoryEntries();
    const QString& query = menuController_.clipboardHistorySearchQuery();
    const bool searching = isClipboardHistorySearchActive(query);

    // With no entries there is nothing to filter or reveal, so both controls go.
    header_->setVisible(!entries.isEmpty());
    for (const auto& [segment, filter] : {std::pair{allSegment_, ClipboardFilter::all},
                                          std::pair{pinnedSegment_, ClipboardFilter::pinned}}) {
        // Without the blocker setChecked() would emit toggled, whose handler calls refresh() again
        // from within this one. The blocker ends with each turn of the loop, so later presses are
        // heard.
        const QSignalBlocker quiet(segment);
        segment->setChecked(selectedFilter_ == filter);
    }
    // Reads the checked states, so it must come after the loop that sets them.
    for (QPushButton* button : {allSegment_, pinnedSegment_})
        button->setStyleSheet(ZanCalmType::scaled(
            QStringLiteral(
                "QPushButton { font-size: 11px; font-weight: 700; color: %1; border: none; "
                "border-radius: 10px; padding: 3px 12px; background: %2; }")
                .arg(rgba(Palette::textPrimary()), button->isChecked()
                                                       ? rgba(Palette::surface())
                                                       : QStringLiteral("transparent"))));
    revealPill_->setText(showClipboardPreviews_ ? QStringLiteral("Hide")
                                                : QStringLiteral("Reveal"));
    // The inner string has its own %1 and %2 filled before it goes in as the outer %2. The orange
    // tint marks that bodies are now readable.
    revealPill_->setStyleSheet(ZanCalmType::scaled(
        QStringLiteral(
            "QPushButton { font-size: 11px; font-weight: 700; color: %1; padding: 3px 12px; %2 }")
            .arg(rgba(Palette::textPrimary()),
                 showClipboardPreviews_
                     ? QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
                           .arg(rgba(Palette::accentOrange(), 0.14), rgba(Palette::stroke()))
                     : capsule(Palette::surface()))));

    // Setting the text only when it differs matters while the user types: setText() would move the
    // cursor to the end and drop the selection and undo history. It also ends the round trip from
    // field to controller and back.
    if (searchField_->text() != query)
        searchField_->setText(query);
    clearSearch_->setVisible(searching);

    // Keeps the accessible name in step with the visible text, which boldSmall() does only at
    // creation.
    const auto setText = [](QLabel* label, const QString& text) {
        label->setText(text);
        label->setAccessibleName(text);
    };
    // The first number follows the search and filter, the second does not: with 12 entries, 3 of
    // them pinned, and a search that finds 5, the pill tells 5 items and 3 pinned.
    setText(countLabel_, clipboardHistoryCountLabel(entries, query, selectedFilter_));
    setText(pinnedLabel_,
            QString::number(pinnedClipboardEntryCount(entries)) + QStringLiteral(" pinned"));
    setText(bodiesLabel_, showClipboardPreviews_ ? QStringLiteral("Bodies revealed")
                                                 : QStringLiteral("Bodies hidden"));

    // The old content goes before the branches below, since each of them returns after adding its
    // own. The button whose click led here may be among the retired widgets, so they must not be
    // destroyed on the spot while its signal is still running.
    retireLayoutItems(body_);
    const QList<ClipboardHistoryEntry> visible =
        visibleClipboardHistoryEntries(entries, query, selectedFilter_);
    // The order of the three states matters: a disabled history is reported even when entries
    // exist, and an empty one before a search or filter is blamed for showing nothing.
    if (!menuController_.clipboardHistoryEnabled()) {
        body_->addWidget(stateCard(false, QStringLiteral("Clipboard history is disabled"),
                                   QStringLiteral("Enable it in Settings \u2192 Dictation \u2192 "
                                                  "Clipboard History."),
                                   QStringLiteral("Open Dictation Settings"), [this] {
                                       // The callback may be empty, and calling an empty
                                       // std::function throws.
                                       if (onOpenSettingsSection_)
                                           onOpenSettingsSection_(SettingsSection::general);
                                   }));
        return;
    }
    // No button title means no button, so the empty action passed here is not called.
    if (entries.isEmpty()) {
        body_->addWidget(stateCard(
            false, QStringLiteral("No clipboard history yet"),
            QStringLiteral("Complete a transcription to populate this list."), QString(), {}));
        return;
    }
    // Entries exist but none is left, so a search, the Pinned filter or both are on. The button
    // names the search first when there is one.
    if (visible.isEmpty()) {
        body_->addWidget(stateCard(
            true,
            selectedFilter_ == ClipboardFilter::pinned ? QStringLiteral("No pinned matches")
                                                       : QStringLiteral("No matches"),
            QString(), searching ? QStringLiteral("Clear search") : QStringLiteral("Show all"),
            [this] {
                // Asks the controller for the query at the time of the click instead of relying on
                // what was true when the card was built. One press lifts both limits, so the list
                // cannot stay empty because of the other one.
                if (isClipboardHistorySearchActive(menuController_.clipboardHistorySearchQuery()))
                    menuController_.setClipboardHistorySearchQuery(QString());
                setSelectedFilter(ClipboardFilter::all);
            }));
        return;
    }
    // The current date is local, like the dates the entries are grouped by; otherwise "Today"
    // could land on the wrong section near midnight.
    for (const DayGroup& group : groupedClipboardEntries(visible, QDate::currentDate())) {
        auto* section = new QWidget;
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        sectionColumn->setSpacing(8);
        QLabel* title = boldSmall(group.title, Palette::textSecondary());
        title->setContentsMargins(6, 0, 0, 0);
        title->setObjectName(QStringLiteral("clipboardDayTitle"));
        sectionColumn->addWidget(title);
        sectionColumn->addWidget(entryCard(group.entries));
        body_->addWidget(section);
    }
}

// An empty caption or button title leaves that part out. A button title must come with a callable
// action, as the click calls it without a check.
QWidget* ClipboardPanel::stateCard(bool searchIcon, const QString& title, const QString& caption,
                                   const QString& buttonTitle, const std::function<void()>& action)
{
    QBoxLayout* content = nullptr;
    QWidget* state = panels::card(content, 0);
    state->setObjectName(QStringLiteral("clipboardStateCard"));
    content->setContentsMargins(16, 28, 16, 28);
    content->setSpacing(8);
    // Its lines are centred each by itself: a whole column held to the centre by an alignment
    // is given the height its wrapped caption needs at the card's width, not at its own.
    auto* icon =
        searchIcon
            ? new ZanIcon(ZanIconName::search, 10, QStringLiteral("magnifyingglass"), true)
            : new ZanIcon(ZanIconName::clipboard, 11, QStringLiteral("doc.on.clipboard"), true);
    content->addWidget(icon, 0, Qt::AlignHCenter);
    auto* titleLabel = new QLabel(title);
    titleLabel->setAccessibleName(title);
    titleLabel->setStyleSheet(
        ZanCalmType::scaled(QStringLiteral("font-size: 14px; font-weight: 500; color: %1;")
                                .arg(rgba(Palette::textSecondary()))));
    content->addWidget(titleLabel, 0, Qt::AlignHCenter);
    if (!caption.isEmpty()) {
        QLabel* captionLabel = panels::secondaryText(caption, 0.8);
        captionLabel->setAlignment(Qt::AlignHCenter);
        content->addWidget(captionLabel);
    }
    if (!buttonTitle.isEmpty()) {
        auto* button = new QPushButton(buttonTitle);
        button->setAutoDefault(false);
        // The handler captures the action by value, because the parameter is a reference that is
        // gone by the time of the click.
        connect(button, &QPushButton::clicked, this, [action] { action(); });
        content->addWidget(button, 0, Qt::AlignHCenter);
    }
    return state;
}

// The last row is found by its id, so ids must be unique within the day. An empty list gives an
// empty card, as back() is called only inside the loop.
QWidget* ClipboardPanel::entryCard(const QList<ClipboardHistoryEntry>& entries)
{
    QBoxLayout* rows = nullptr;
    QWidget* surface = panels::card(rows, 0, 20);
    surface->setObjectName(QStringLiteral("clipboardEntryCard"));
    for (const ClipboardHistoryEntry& entry : entries)
        rows->addWidget(clipboardRow(entry, entry.id == entries.back().id));
    return surface;
}

// Names an item for the accessible names of its Pin and Copy buttons: by its time while covered,
// else by the start of its body in quotation marks.
QString ClipboardPanel::itemName(const ClipboardHistoryEntry& entry, bool showsPreview)
{
    // A hidden preview keeps its text out of the accessible names too: the row's time
    // tells it apart then.
    if (!showsPreview)
        return QStringLiteral("the clipboard item of ") + timeText(entry.timestamp);
    constexpr qsizetype longest = 40;
    // Line breaks and runs of spaces become single spaces before the length is measured. Up to 40
    // characters stay whole; a longer text is cut at 40, loses a space left at the cut and gets an
    // ellipsis.
    QString text = entry.text.simplified();
    if (text.size() > longest)
        text = text.left(longest).trimmed() + QChar(0x2026);
    return QChar(0x201C) + text + QChar(0x201D);
}

// Builds one row from the entry and the preview switch as they are now. The row does not update
// itself: a pin, an unpin or a reveal shows when refresh() builds new rows.
QWidget* ClipboardPanel::clipboardRow(const ClipboardHistoryEntry& entry, bool isLast)
{
    // Every part of the row is a direct child of it, so that a screen reader finds the copy
    // button beside the text it copies.
    QHBoxLayout* line = nullptr;
    QWidget* row = panels::listRow(line, QMargins(26, 17, 26, 17), isLast, 126, 20);
    row->setObjectName(entry.isPinned ? QStringLiteral("clipboardRowPinned")
                                      : QStringLiteral("clipboardRow"));
    if (entry.isPinned) {
        // The attribute lets the widget paint a background from its style sheet, which a custom
        // QWidget subclass does not do by itself. The rule names the row's object name, so the
        // tint does not spread to the parts inside.
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("QWidget#clipboardRowPinned { background: %1; }")
                               .arg(rgba(Palette::accentOrange(), 0.035)));
    }

    QLabel* time = boldSmall(timeText(entry.timestamp), Palette::textPrimary(), 0.8);
    time->setFont(QFont(QStringLiteral("monospace")));
    // The fixed widths here and at the word count keep the columns aligned from row to row,
    // whatever the length of their text.
    time->setFixedWidth(96);
    line->addWidget(time);
    if (showClipboardPreviews_) {
        auto* text = new QLabel(entry.text);
        text->setObjectName(QStringLiteral("clipboardRowText"));
        text->setAccessibleName(entry.text);
        text->setWordWrap(true);
        // Room for two lines and a little over: a line spacing of 17 gives 36. Longer bodies are
        // cut there, while Copy still takes the whole text.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 2);
        // Ignoring the width hint keeps a long body from widening the row; the stretch gives the
        // label the space the other parts leave.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setStyleSheet(
            QStringLiteral("font-weight: 600; color: %1;").arg(rgba(Palette::textPrimary())));
        line->addWidget(text, 1);
    } else {
        auto* bars = new HiddenPreviewBars(hiddenBarCount(entry));
        bars->setObjectName(QStringLiteral("clipboardRowHiddenBars"));
        // The same stretch as for the readable text keeps the parts to the right in place when
        // bodies are covered or revealed.
        line->addWidget(bars, 1);
    }
    // The way the text took, in a few words; a screen reader hears the whole sentence with
    // its reason. Entries kept before the history knew it show none.
    if (const QString way = deliveryWayLabel(entry.deliveryWay.value_or(QString()));
        !way.isEmpty()) {
        QLabel* wayLabel = boldSmall(way, Palette::textSecondary(), 0.8);
        wayLabel->setObjectName(QStringLiteral("clipboardRowDeliveryWay"));
        // Falls back to the short label when the entry has a way but no description, so the
        // accessible name and tooltip are not blank.
        const QString sentence = entry.deliveryWayDescription.value_or(way);
        wayLabel->setAccessibleName(sentence);
        wayLabel->setToolTip(sentence);
        line->addWidget(wayLabel);
    }
    QLabel* words = boldSmall(wordCountLabel(entry), Palette::textPrimary(), 0.86);
    words->setFixedWidth(76);
    line->addWidget(words);

    // The handlers keep a copy of the id, since the entry is a reference into a list that is gone
    // once refresh() returns. An id also still points to the right item after others have been
    // added or removed.
    const QUuid id = entry.id;
    // Each row's buttons name the item they act on, so that a screen reader's list of
    // buttons tells one row's Copy from the next.
    const QString item = itemName(entry, showClipboardPreviews_);
    QToolButton* pin =
        entry.isPinned ? panels::iconButton(ZanIconName::sparkleFill, 10, QStringLiteral("sparkle"),
                                            QStringLiteral("Unpin ") + item, 28)
                       : panels::iconButton(ZanIconName::sparkle, 10, QStringLiteral("sparkle"),
                                            QStringLiteral("Pin ") + item, 28);
    // The tooltip stays short, while the accessible name set above also tells the item.
    pin->setToolTip(entry.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"));
    pin->setStyleSheet(QStringLiteral("color: %1;")
                           .arg(entry.isPinned ? rgba(Palette::accentOrange())
                                               : rgba(Palette::textSecondary(), 0.62)));
    // Only asks the controller to toggle; the icon, colour and row tint change with the next
    // refresh().
    connect(pin, &QToolButton::clicked, this,
            [this, id] { menuController_.togglePinnedClipboardHistoryEntry(id); });
    line->addWidget(pin);

    auto* badge = new QFrame;
    badge->setObjectName(QStringLiteral("clipboardPrivacyBadge"));
    // A radius of 19 on a side of 38 makes the frame a circle; change the two together. The copy
    // button below uses the same pair.
    badge->setFixedSize(38, 38);
    badge->setStyleSheet(
        QStringLiteral("QFrame#clipboardPrivacyBadge { background: %1; border: 1px solid %2; "
                       "border-radius: 19px; }")
            .arg(rgba(Palette::surfaceStrong()), rgba(Palette::stroke())));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new ZanIcon(ZanIconName::lock, 10, QStringLiteral("shield"), true), 0,
                           Qt::AlignCenter);
    line->addWidget(badge);

    QToolButton* copy = panels::iconButton(ZanIconName::copy, 10, QStringLiteral("doc.on.doc"),
                                           QStringLiteral("Copy ") + item, 38);
    copy->setToolTip(QStringLiteral("Copy again"));
    copy->setStyleSheet(
        QStringLiteral(
            "QToolButton { color: white; border: 1px solid %1; border-radius: 19px; "
            "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }")
            .arg(rgba(Palette::stroke()), rgba(Palette::accentBlue(), 0.96),
                 rgba(Palette::accentBlue(), 0.70)));
    // The controller copies by id, not from the label, so this works with the body covered and is
    // not limited to the two lines shown.
    connect(copy, &QToolButton::clicked, this,
            [this, id] { menuController_.copyClipboardHistoryEntryToClipboard(id); });
    line->addWidget(copy);
    return row;
}

} // namespace rezuror
