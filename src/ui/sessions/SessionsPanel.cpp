// The Sessions tab's frame: the header with the previews button and the status label, the
// history toolbar, the card of the history list, the warning card and the backdrop, with
// the view state the tab's parts share.
#include "ui/sessions/SessionsPanel.h"

#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/ZanIcon.h"
#include "dictation/DictationMenuController.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/sessions/ActiveSessionCard.h"
#include "ui/sessions/SessionHistoryRow.h"
#include "ui/sessions/SessionsLook.h"
#include "ui/sessions/SessionsSegmentedPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

using namespace SessionsLook;

namespace {

// The card that holds the history list: rounded 24, soft shadow below, thin outline.
class RecentSessionsCard final : public QWidget {
public:
    explicit RecentSessionsCard(QWidget* parent) : QWidget(parent)
    {
        setAccessibleName(QStringLiteral("Recent sessions"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bottom edge is raised by 9, which leaves room inside the widget for a shadow that
        // reaches 8 below the card. A deeper shadow needs a larger inset.
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -9);
        QPainterPath shape;
        shape.addRoundedRect(card, 24, 24);
        // Eight faint copies, each one pixel lower than the last, add up to a soft edge. Just
        // below the card all eight overlap, while 7.5 below it only the last one is left.
        for (int step = 1; step <= 8; ++step) {
            QPainterPath shadowShape;
            shadowShape.addRoundedRect(card.translated(0, step), 24, 24);
            painter.fillPath(shadowShape, SessionsLook::withOpacity(shadow(), 0.15));
        }
        // The card is filled after the shadow copies, so that they show only where they stick out
        // below it.
        painter.fillPath(shape, cardBackground());
        painter.setPen(QPen(stroke(), 0.9));
        painter.drawPath(shape);
    }
};

// The standard card, not emphasized, around the warning text.
class WarningCard final : public QWidget {
public:
    explicit WarningCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(stroke(), 0.8));
        painter.setBrush(cardBackground());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

// The texts are pointers to string literals, which live as long as the program, so the struct can
// be returned by value without owning anything.
struct EmptyStateTexts {
    ZanIconName icon;
    const char* fallback;
    const char* title;
    const char* message;
};

// The translations case leaves the switch and shares the final return, so the function also
// returns a value for an enum value that no case names.
EmptyStateTexts emptyStateTexts(SessionsPanel::SessionTypeFilter filter)
{
    switch (filter) {
    case SessionsPanel::SessionTypeFilter::all:
        return {ZanIconName::sessions, "waveform.slash", "No completed sessions yet",
                "Start a recording to see your transcription history here."};
    case SessionsPanel::SessionTypeFilter::meetings:
        return {ZanIconName::waveformMic, "waveform.badge.mic", "No meeting recordings yet",
                "Capture a meeting to see notes and transcripts here."};
    case SessionsPanel::SessionTypeFilter::translations:
        break;
    }
    return {ZanIconName::globe, "character.bubble", "No translation sessions yet",
            "Run a live translation to see the original and translated text here."};
}

// Builds a new block for each filter rather than changing an old one. It belongs to the parent
// until refreshHistory() discards it.
QWidget* emptySessionsState(SessionsPanel::SessionTypeFilter filter, QWidget* parent)
{
    const EmptyStateTexts texts = emptyStateTexts(filter);
    auto* state = new QWidget(parent);
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    auto* icon = new ZanIcon(texts.icon, 28, QString::fromUtf8(texts.fallback), true, state);
    setColour(icon, SessionsLook::withOpacity(textSecondary(), 0.5));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = SessionsLook::label(QString::fromUtf8(texts.title), 12, QFont::Medium, textSecondary(), state);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* message = SessionsLook::label(QString::fromUtf8(texts.message), 11, QFont::Normal, SessionsLook::withOpacity(textSecondary(), 0.8),
                          state);
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    return state;
}

} // namespace

// Builds the widgets first, then connects the controller, and refreshes last, because the refresh
// methods use widgets from every part. The controller and the defaults are held by reference and
// must outlive the panel. Previews start hidden unless the stored setting turned them on.
SessionsPanel::SessionsPanel(DictationMenuController& menuController, platform::UserDefaults& standardDefaults,
                             QWidget* parent)
    : QWidget(parent), menuController_(menuController), standardDefaults_(standardDefaults),
      showSessionPreviews_(standardDefaults.boolValue(showSessionPreviewsKey).value_or(false))
{
    setAccessibleName(QStringLiteral("Sessions"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildHeader(root);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 0, 28, 34);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop);

    activeSessionCard_ = new ActiveSessionCard(*this, content);
    column->addWidget(activeSessionCard_);
    toolbar_ = buildToolbar();
    column->addWidget(toolbar_);

    auto* recents = new RecentSessionsCard(content);
    auto* recentsLayout = new QVBoxLayout(recents);
    recentsLayout->setContentsMargins(18, 12, 18, 20);
    recentsLayout->setSpacing(0);
    // The rows get a holder of their own, so that refreshHistory() can empty and refill this
    // layout without touching the card's margins. The holder is also the parent of each row,
    // separator and empty state.
    auto* rowsHolder = new QWidget(recents);
    rowsColumn_ = new QVBoxLayout(rowsHolder);
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(0);
    recentsLayout->addWidget(rowsHolder);
    column->addWidget(recents);

    warningCard_ = new WarningCard(content);
    auto* warningLayout = new QVBoxLayout(warningCard_);
    warningLayout->setContentsMargins(16, 16, 16, 16);
    warningText_ = SessionsLook::label(QString(), 11, QFont::Normal, textSecondary(), warningCard_, true);
    warningLayout->addWidget(warningText_);
    column->addWidget(warningCard_);
    column->addStretch(1);

    scroll->setWidget(content);
    // Lets the backdrop painted by paintEvent() show between the cards.
    SessionsLook::showBackdropThrough(scroll);
    root->addWidget(scroll, 1);

    DictationMenuController* controller = &menuController_;
    // Only this signal refreshes the history as well. The signals connected below touch just the
    // status, the active session's card and the warning, which spares the work of sorting and
    // filtering all records.
    connect(controller, &DictationMenuController::meetingSessionChanged, this, [this] {
        refreshFrame();
        refreshHistory();
    });
    // The loop works because the three signals have the same signature, so their member pointers
    // share one type. A signal with other parameters needs its own connect call.
    for (auto signal : {&DictationMenuController::menuStateChanged, &DictationMenuController::settingsChanged,
                        &DictationMenuController::translationStateChanged})
        connect(controller, signal, this, &SessionsPanel::refreshFrame);
    // Live feedback goes straight to the active card and skips the rest of the panel.
    connect(controller, &DictationMenuController::liveFeedbackChanged, activeSessionCard_,
            &ActiveSessionCard::refreshLiveFeedback);
    // The previews controls depend only on the panel's own flag, so apart from this first call
    // they are updated only when that flag changes.
    refreshPreviewsControls();
    refreshFrame();
    refreshHistory();
}

SessionsPanel::~SessionsPanel() = default;

void SessionsPanel::buildHeader(QVBoxLayout* root)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(28, 34, 28, 18);
    header->setSpacing(18);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(SessionsLook::label(QStringLiteral("Sessions"), 24, QFont::Bold, textPrimary(), this));
    subtitle_ = SessionsLook::label(QString(), 12, QFont::Normal, textSecondary(), this);
    titles->addWidget(subtitle_);
    header->addLayout(titles);
    header->addStretch(1);
    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(10);
    // The button's text is left empty here, because refreshPreviewsControls() sets it together
    // with the second previews button in the toolbar.
    headerPreviewsButton_ = smallButton(QString(), this);
    connect(headerPreviewsButton_, &QPushButton::clicked, this,
            [this] { setShowSessionPreviews(!showSessionPreviews_); });
    trailing->addWidget(headerPreviewsButton_, 0, Qt::AlignVCenter);
    statusLabel_ = SessionsLook::label(QString(), 11, QFont::Medium, textSecondary(), this);
    trailing->addWidget(statusLabel_, 0, Qt::AlignVCenter);
    header->addLayout(trailing);
    root->addLayout(header);
}

// Builds the type filter above a line with the search box and the previews button. The toolbar
// starts as a child of the panel and moves to the scrolled content when the constructor adds it to
// that layout.
QWidget* SessionsPanel::buildToolbar()
{
    auto* toolbar = new QWidget(this);
    auto* column = new QVBoxLayout(toolbar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* first = new QHBoxLayout;
    first->addStretch(1);
    // The labels follow the order of the filter array, so the position the picker reports can be
    // looked up in the same array below.
    QStringList labels;
    for (const SessionTypeFilter filter : allSessionTypeFilters)
        labels << toRawValue(filter);
    typeFilter_ = new SessionsSegmentedPicker(QStringLiteral("Session type"), labels, false, toolbar);
    typeFilter_->setMaximumWidth(344);
    connect(typeFilter_, &SessionsSegmentedPicker::chosen, this,
            [this](int index) { setSessionTypeFilter(allSessionTypeFilters.at(static_cast<std::size_t>(index))); });
    first->addWidget(typeFilter_);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(14);
    auto* searchBox = new QWidget(toolbar);
    searchBox->setObjectName(QStringLiteral("sessionSearchBox"));
    // Has the background and border from the style sheet painted on a plain widget.
    searchBox->setAttribute(Qt::WA_StyledBackground);
    // The outline colour is written with its alpha, as it may be translucent, while the fill is
    // written without one and so comes out opaque.
    searchBox->setStyleSheet(QStringLiteral("#sessionSearchBox { background: %1; border: 1px solid %2; "
                                            "border-radius: 16px; }")
                                 .arg(cardBackgroundStrong().name(), stroke().name(QColor::HexArgb)));
    auto* search = new QHBoxLayout(searchBox);
    search->setContentsMargins(14, 12, 14, 12);
    search->setSpacing(10);
    auto* magnifier = new ZanIcon(ZanIconName::search, 10, QStringLiteral("magnifyingglass"), true, searchBox);
    setColour(magnifier, textSecondary());
    search->addWidget(magnifier);
    searchField_ = new QLineEdit(searchBox);
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(QStringLiteral("Search by title, app, speaker, date, or hidden transcript text…"));
    searchField_->setAccessibleName(QStringLiteral("Search sessions"));
    searchField_->setFont(SessionsLook::font(11, QFont::Medium));
    searchField_->setStyleSheet(QStringLiteral("background: transparent;"));
    // Field and query follow each other. Typing sets the query, and refreshHistory() writes the
    // query back only if the field differs, so the exchange stops after one round.
    connect(searchField_, &QLineEdit::textChanged, this, &SessionsPanel::setSessionSearchQuery);
    search->addWidget(searchField_, 1);
    clearSearch_ = smallButton(QStringLiteral("Clear"), searchBox);
    // Clears the query and not the field. The refresh that follows empties the field, and the
    // signal from that finds the query already equal and returns.
    connect(clearSearch_, &QPushButton::clicked, this, [this] { setSessionSearchQuery(QString()); });
    search->addWidget(clearSearch_);
    second->addWidget(searchBox, 1);

    previewsToggle_ = new QPushButton(toolbar);
    previewsToggle_->setFlat(true);
    previewsToggle_->setCursor(Qt::PointingHandCursor);
    previewsToggle_->setObjectName(QStringLiteral("sessionPreviewsToggle"));
    // The radius of 19 is half the minimum height of 38 set below, which gives the button round
    // ends.
    previewsToggle_->setStyleSheet(QStringLiteral("#sessionPreviewsToggle { background: %1; border: 1px solid %2; "
                                                  "border-radius: 19px; }")
                                       .arg(cardBackground().name(), stroke().name(QColor::HexArgb)));
    auto* toggleRow = new QHBoxLayout(previewsToggle_);
    toggleRow->setContentsMargins(14, 12, 14, 12);
    toggleRow->setSpacing(7);
    // Both icons are created and refreshPreviewsControls() shows one of them, so switching
    // previews replaces no widget.
    previewsLockFill_ = new ZanIcon(ZanIconName::lockFill, 10, QStringLiteral("lock.fill"), true, previewsToggle_);
    previewsLock_ = new ZanIcon(ZanIconName::lock, 10, QStringLiteral("eye.fill"), true, previewsToggle_);
    previewsToggleText_ = SessionsLook::label(QString(), 10, QFont::Bold, textPrimary(), previewsToggle_);
    toggleRow->addWidget(previewsLockFill_);
    toggleRow->addWidget(previewsLock_);
    toggleRow->addWidget(previewsToggleText_);
    previewsToggle_->setMinimumWidth(84);
    previewsToggle_->setMinimumHeight(38);
    connect(previewsToggle_, &QPushButton::clicked, this, [this] { setShowSessionPreviews(!showSessionPreviews_); });
    second->addWidget(previewsToggle_);
    column->addLayout(second);
    return toolbar;
}

// Needs both conditions: a recording in another mode does not count, and neither does session mode
// without a recording under way.
bool SessionsPanel::isSessionActive() const
{
    return menuController_.recordingMode() == DictationRecordingMode::session &&
           menuController_.menuState().recordingState == DictationRecordingState::recording;
}

// The first match wins, from the most specific down: an active translation with its languages, any
// active session, a summary in progress, and otherwise idle. A summary that runs during a new
// recording is therefore not mentioned.
QString SessionsPanel::sessionStatusLabel() const
{
    const LiveTranslationMode& translation = menuController_.liveTranslationMode();
    if (isSessionActive() && translation.isEnabled)
        return QStringLiteral("Active now · ") + displayName(translation.sourceLanguage) + QStringLiteral(" → ") +
               displayName(translation.targetLanguage);
    if (isSessionActive())
        return QStringLiteral("Active now");
    if (menuController_.isSessionSummaryInProgress())
        return QStringLiteral("Summarizing");
    return QStringLiteral("Idle");
}

// Both previews buttons end here. The choice is stored at once, so the next panel starts with it,
// and the list is refreshed because the headlines depend on it.
void SessionsPanel::setShowSessionPreviews(bool show)
{
    if (show == showSessionPreviews_)
        return;
    showSessionPreviews_ = show;
    standardDefaults_.setBool(showSessionPreviewsKey, show);
    refreshPreviewsControls();
    refreshHistory();
}

void SessionsPanel::setSessionTypeFilter(SessionTypeFilter filter)
{
    if (filter == sessionTypeFilter_)
        return;
    sessionTypeFilter_ = filter;
    refreshHistory();
}

// Called for each change of the search text. The early return for an equal query is what ends the
// exchange between field and query.
void SessionsPanel::setSessionSearchQuery(const QString& query)
{
    if (query == sessionSearchQuery_)
        return;
    sessionSearchQuery_ = query;
    refreshHistory();
}

// Keeps the subtitle, both previews buttons and their accessible names in step with the flag. The
// buttons name what a click will do, so they say "Hide" while previews are visible.
void SessionsPanel::refreshPreviewsControls()
{
    subtitle_->setText(showSessionPreviews_
                           ? QStringLiteral("Past captures. Transcript previews are visible until you hide them.")
                           : QStringLiteral("Past captures. Transcript bodies stay covered until you reveal them."));
    const QString headerTitle = showSessionPreviews_ ? QStringLiteral("Hide Previews") : QStringLiteral("Show Previews");
    headerPreviewsButton_->setText(headerTitle);
    headerPreviewsButton_->setAccessibleName(headerTitle);
    previewsLockFill_->setVisible(showSessionPreviews_);
    previewsLock_->setVisible(!showSessionPreviews_);
    previewsToggleText_->setText(showSessionPreviews_ ? QStringLiteral("Hide") : QStringLiteral("Reveal"));
    previewsToggle_->setAccessibleName(showSessionPreviews_ ? QStringLiteral("Hide session previews")
                                                            : QStringLiteral("Reveal session previews"));
}

// Updates what surrounds the history list and leaves the rows alone, which makes it cheap enough
// for signals that do not change the saved sessions.
void SessionsPanel::refreshFrame()
{
    statusLabel_->setText(sessionStatusLabel());
    setChangedAccessibleName(*statusLabel_, sessionStatusLabel());
    // The colour follows the same priority as the text: an active session is green, a summary in
    // progress is blue, and idle has the secondary colour.
    setColour(statusLabel_, isSessionActive()                             ? systemGreen()
                            : menuController_.isSessionSummaryInProgress() ? accentBlue()
                                                                           : textSecondary());
    activeSessionCard_->refresh();
    const auto& warning = menuController_.sessionSummaryWarningMessage();
    warningCard_->setVisible(warning.has_value());
    warningText_->setText(warning.value_or(QString()));
}

// Brings the toolbar and the list in line with the controller's records and the panel's view
// state. It has a short path, which refreshes the present rows, and a long one, which lays out the
// list again while reusing rows. Changes of filter, query, previews, expansion and saved names all
// end here.
void SessionsPanel::refreshHistory()
{
    // Depends on all saved sessions and not on the filtered ones. A search or filter that leaves
    // nothing must keep its controls visible, or the user could not undo it.
    toolbar_->setVisible(!menuController_.sessionRecordingSummaries().empty());
    // Setting the text moves the cursor to the end, so this is done only when the query was
    // changed from elsewhere. While the user types, both are already equal.
    if (searchField_->text() != sessionSearchQuery_)
        searchField_->setText(sessionSearchQuery_);
    clearSearch_->setVisible(normalizedValue(sessionSearchQuery_).has_value());
    const auto& filters = allSessionTypeFilters;
    typeFilter_->setCurrentIndex(
        static_cast<int>(std::find(filters.begin(), filters.end(), sessionTypeFilter_) - filters.begin()));

    const std::vector<SessionRecordingSummaryRecord> ordered = orderedSessionSummaries();
    const std::vector<SessionRecordingSummaryRecord> shown = filteredSessionSummaries(ordered);
    std::vector<QUuid> shownIDs;
    for (const SessionRecordingSummaryRecord& record : shown)
        shownIDs.push_back(record.id);
    // Holds a value only when no row is shown. With no saved sessions at all it is the general
    // text, even under the meetings filter; with three translations saved and the meetings filter
    // on, it is the text for meetings.
    const std::optional<SessionTypeFilter> emptyState =
        shown.empty() ? std::optional(ordered.empty() ? SessionTypeFilter::all : sessionTypeFilter_) : std::nullopt;
    // A running session republishes five times a second; the same rows are only refreshed.
    if (shownIDs == shownIDs_ && emptyState == shownEmptyState_) {
        // The lookup throws for an unknown id. It relies on the long path having left an entry in
        // rows_ for each id recorded in shownIDs_, so the two must be changed together.
        for (const SessionRecordingSummaryRecord& record : shown)
            rows_.at(record.id)->refresh(record);
        return;
    }
    shownIDs_ = shownIDs;
    shownEmptyState_ = emptyState;
    // The rows stay the same widgets while their sessions stay listed, so that a field being
    // edited keeps its text, cursor and focus.
    while (QLayoutItem* item = rowsColumn_->takeAt(0))
        delete item;
    // Widgets that go are deleted once the event that changed the list is handled: the
    // press of a control inside them may be what is running now.
    const auto discard = [](QWidget* widget) {
        retireWidget(widget);
    };
    // Separators and the empty state hold nothing the user could lose, so they are made anew on
    // each rebuild, unlike the rows.
    for (QWidget* separator : separators_)
        discard(separator);
    separators_.clear();
    if (emptyState_)
        discard(emptyState_);
    emptyState_ = nullptr;
    // Rows move from rows_ to this map as they are found, so what remains in rows_ afterwards is
    // no longer listed. With rows A and B and a new list of B and C, B moves over, C is created
    // and A is left to be discarded.
    std::map<QUuid, SessionHistoryRow*> kept;
    for (const SessionRecordingSummaryRecord& record : shown) {
        SessionHistoryRow* row = nullptr;
        if (auto found = rows_.find(record.id); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
        } else {
            row = new SessionHistoryRow(*this, record.id, rowsColumn_->parentWidget());
        }
        // Puts a separator before each row except the first, so three rows get two lines and the
        // list neither starts nor ends with one.
        if (!kept.empty()) {
            auto* separator = new QWidget(rowsColumn_->parentWidget());
            separator->setFixedHeight(1);
            separator->setAutoFillBackground(true);
            QPalette palette = separator->palette();
            palette.setColor(QPalette::Window, stroke());
            separator->setPalette(palette);
            rowsColumn_->addWidget(separator);
            separator->show();
            separators_.push_back(separator);
        }
        rowsColumn_->addWidget(row);
        kept.emplace(record.id, row);
        // The row is filled before it is shown, because a new one has empty labels and both of its
        // kind tiles visible.
        row->refresh(record);
        row->show();
    }
    // Runs before the map is replaced below, which would otherwise drop the last pointers to these
    // rows while they still stand in the holder.
    for (auto& [id, row] : rows_)
        discard(row);
    rows_ = std::move(kept);
    if (emptyState) {
        emptyState_ = emptySessionsState(*emptyState, rowsColumn_->parentWidget());
        rowsColumn_->addWidget(emptyState_);
        emptyState_->show();
    }
}

// Reads the rows from the layout because rows_ is sorted by id and not by position. The cast gives
// null for separators and the empty state, which leaves them out.
std::vector<SessionHistoryRow*> SessionsPanel::historyRows() const
{
    std::vector<SessionHistoryRow*> shown;
    for (int index = 0; index < rowsColumn_->count(); ++index)
        if (auto* row = qobject_cast<SessionHistoryRow*>(rowsColumn_->itemAt(index)->widget()))
            shown.push_back(row);
    return shown;
}

// Sorts a copy with the newest start first. Sessions that started at the same moment are ordered
// by id, descending, so their order does not depend on how the controller lists them. A changing
// order would make refreshHistory() lay out the list again.
std::vector<SessionRecordingSummaryRecord> SessionsPanel::orderedSessionSummaries() const
{
    std::vector<SessionRecordingSummaryRecord> records = menuController_.sessionRecordingSummaries();
    std::stable_sort(records.begin(), records.end(),
                     [](const SessionRecordingSummaryRecord& a, const SessionRecordingSummaryRecord& b) {
                         if (a.startedAt != b.startedAt)
                             return a.startedAt > b.startedAt;
                         return a.id.toString(QUuid::WithoutBraces).toUpper() >
                                b.id.toString(QUuid::WithoutBraces).toUpper();
                     });
    return records;
}

// Applies the session type first and the search to what is left. The order of the records is kept
// throughout, so the input has to be sorted already.
std::vector<SessionRecordingSummaryRecord>
SessionsPanel::filteredSessionSummaries(const std::vector<SessionRecordingSummaryRecord>& records) const
{
    std::vector<SessionRecordingSummaryRecord> kept;
    for (const SessionRecordingSummaryRecord& record : records) {
        const bool isTranslation = DictationMenuController::isTranslationSessionRecord(record);
        if ((sessionTypeFilter_ == SessionTypeFilter::meetings && isTranslation) ||
            (sessionTypeFilter_ == SessionTypeFilter::translations && !isTranslation))
            continue;
        kept.push_back(record);
    }
    return sessionsMatchingSearch(kept);
}

std::vector<SessionRecordingSummaryRecord>
SessionsPanel::sessionsMatchingSearch(const std::vector<SessionRecordingSummaryRecord>& records) const
{
    // A query without a usable value leaves the list as it is, so blank input does not filter
    // everything out.
    const auto query = normalizedValue(sessionSearchQuery_);
    if (!query)
        return records;
    const QString needle = query->toLower();
    std::vector<SessionRecordingSummaryRecord> kept;
    for (const SessionRecordingSummaryRecord& record : records) {
        // All searchable texts of a record are gathered into one list and compared as a single
        // string. A new searchable field only has to be added to this list.
        QStringList haystack{DictationMenuController::sessionDisplayTitle(record)};
        // The prefix makes the source searchable in the form "via" plus its name, as well as by
        // the name alone.
        if (const auto name = DictationMenuController::sessionSourceDisplayName(record.source))
            haystack << QStringLiteral("via ") + *name;
        if (const auto pair = DictationMenuController::sessionTranslationModeLabel(record))
            haystack << *pair;
        haystack << menuController_.sessionSummaryPreview(record);
        // The full transcript is searched even while previews are hidden, so a session can be
        // found by words its row does not show. The two fields that are always present are wrapped
        // so that one loop can handle them with the optional ones.
        for (const auto& optional : {record.title, std::optional(record.fullTranscript), record.summary,
                                     record.translatedTranscript, std::optional(record.source)})
            if (optional)
                haystack << *optional;
        // Both sides are in lower case, so "VIA NOTES" finds "via Notes". Joining with a space
        // also lets a query match across the end of one field and the start of the next.
        if (haystack.join(QLatin1Char(' ')).toLower().contains(needle))
            kept.push_back(record);
    }
    return kept;
}

// Uses the preview when previews are on, then the language pair, then the title, and at last a
// fixed text. With previews off, nothing from the transcript is returned.
// SessionHistoryRow::refresh() tests the same conditions to style the fixed text.
QString SessionsPanel::sessionHeadline(const SessionRecordingSummaryRecord& record) const
{
    if (showSessionPreviews_)
        return menuController_.sessionSummaryPreview(record);
    if (const auto pair = DictationMenuController::sessionTranslationModeLabel(record))
        return *pair;
    if (record.title)
        return *record.title;
    return QStringLiteral("— transcript hidden —");
}

// Counts of 0 and 1 both give "1", so a session without known speakers still shows one
// participant; 3 gives "3 spk".
QString SessionsPanel::sessionParticipantPillText(const SessionRecordingSummaryRecord& record)
{
    return record.speakerCount >= 2 ? QString::number(record.speakerCount) + QStringLiteral(" spk")
                                    : QStringLiteral("1");
}

// The translation check comes first, so a translation with two speakers is still labelled as one.
// The speaker count decides only between the other two.
QString SessionsPanel::sessionKindLabel(const SessionRecordingSummaryRecord& record)
{
    if (DictationMenuController::isTranslationSessionRecord(record))
        return QStringLiteral("Translation");
    return record.speakerCount < 2 ? QStringLiteral("Dictation") : QStringLiteral("Meeting");
}

// Collapsing removes just the id and keeps the drafts and picks. Expanding prepares everything the
// details read and only then marks the session as expanded, so the refresh at the end finds the
// drafts in place.
void SessionsPanel::toggleSessionExpansion(const QUuid& sessionID)
{
    if (expandedSessionIDs_.contains(sessionID)) {
        expandedSessionIDs_.remove(sessionID);
    } else {
        menuController_.loadSessionRecordingDetailIfNeeded(sessionID);
        // Both sync calls replace drafts that were typed before with the stored names, provided
        // the detail is loaded. Without it they change nothing and the drafts fall back to the
        // record.
        syncSessionTitleDraft(sessionID);
        syncSpeakerDrafts(sessionID);
        // Adds the default only when there is no entry, so a view or source picked earlier
        // survives collapsing and expanding again.
        transcriptViewModes_.try_emplace(sessionID, SessionTranscriptViewMode::chronological);
        transcriptSourceFilters_.try_emplace(sessionID, MeetingTranscriptSourceFilter::all);
        expandedSessionIDs_.insert(sessionID);
    }
    refreshHistory();
}

// Falls back to the chronological view for a session that was never expanded, without adding an
// entry. The default has to match the one used on expanding.
SessionsPanel::SessionTranscriptViewMode SessionsPanel::transcriptViewMode(const QUuid& sessionID) const
{
    const auto found = transcriptViewModes_.find(sessionID);
    return found == transcriptViewModes_.end() ? SessionTranscriptViewMode::chronological : found->second;
}

// The listed sessions do not change here, so the refresh takes its short path and only updates the
// existing rows.
void SessionsPanel::setTranscriptViewMode(const QUuid& sessionID, SessionTranscriptViewMode mode)
{
    transcriptViewModes_.insert_or_assign(sessionID, mode);
    refreshHistory();
}

MeetingTranscriptSourceFilter SessionsPanel::transcriptSourceFilter(const QUuid& sessionID) const
{
    const auto found = transcriptSourceFilters_.find(sessionID);
    return found == transcriptSourceFilters_.end() ? MeetingTranscriptSourceFilter::all : found->second;
}

void SessionsPanel::setTranscriptSourceFilter(const QUuid& sessionID, MeetingTranscriptSourceFilter filter)
{
    transcriptSourceFilters_.insert_or_assign(sessionID, filter);
    refreshHistory();
}

namespace {

// Both normalised: a change when exactly one is absent or both differ.
bool differs(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a != b;
}

} // namespace

// A draft wins even when it is empty, so a title the user has just cleared does not come back from
// the record.
QString SessionsPanel::sessionTitleDraft(const SessionRecordingSummaryRecord& record) const
{
    if (const auto found = sessionTitleDrafts_.find(record.id); found != sessionTitleDrafts_.end())
        return found->second;
    return record.title.value_or(QString());
}

// Only stores the text and refreshes nothing, so a caller that shows state derived from the draft
// has to update it itself.
void SessionsPanel::setSessionTitleDraft(const QUuid& sessionID, const QString& text)
{
    sessionTitleDrafts_.insert_or_assign(sessionID, text);
}

// Both sides are normalised before the comparison, so a difference that normalising removes does
// not count as a change.
bool SessionsPanel::sessionTitleDraftHasChanges(const SessionRecordingSummaryRecord& record) const
{
    return differs(normalizedValue(sessionTitleDraft(record)),
                   record.title ? normalizedValue(*record.title) : std::nullopt);
}

// Overwrites the draft with the stored title, including text that was not saved. When the detail
// is not loaded, the draft stays as it is.
void SessionsPanel::syncSessionTitleDraft(const QUuid& sessionID)
{
    const auto& details = menuController_.sessionRecordingDetailsByID();
    const auto found = details.find(sessionID);
    if (found == details.end())
        return;
    sessionTitleDrafts_.insert_or_assign(sessionID, found->second.record.title.value_or(QString()));
}

void SessionsPanel::saveSessionTitleDraft(const SessionRecordingSummaryRecord& record)
{
    // The rename comes first, since the sync after it reads the title back from the controller,
    // and the draft then shows what was stored. The record is read again after the rename, so the
    // caller's reference has to stay valid until this returns.
    menuController_.renameSessionTitle(record.id, sessionTitleDraft(record));
    syncSessionTitleDraft(record.id);
    refreshHistory();
}

// Looks for a typed draft, then the stored name, then a label made from the speaker's id. The key
// joins session and speaker, so equal speaker ids in two sessions keep separate drafts.
QString SessionsPanel::speakerNameDraft(const QUuid& sessionID, const SessionSpeaker& speaker) const
{
    if (const auto found = speakerNameDrafts_.find({sessionID, speaker.speakerID}); found != speakerNameDrafts_.end())
        return found->second;
    if (speaker.displayName)
        return *speaker.displayName;
    return defaultSpeakerLabel(speaker.speakerID);
}

void SessionsPanel::setSpeakerNameDraft(const QUuid& sessionID, const QString& speakerID, const QString& text)
{
    speakerNameDrafts_.insert_or_assign({sessionID, speakerID}, text);
}

// The draft is compared with the stored name alone. Where none is stored, that side is absent, and
// the label made from the id does not take its place.
bool SessionsPanel::speakerDraftHasChanges(const QUuid& sessionID, const SessionSpeaker& speaker) const
{
    return differs(normalizedValue(speakerNameDraft(sessionID, speaker)),
                   speaker.displayName ? normalizedValue(*speaker.displayName) : std::nullopt);
}

// Finds the speaker in the loaded detail because speakerNameDraft() needs the whole entry for its
// fallbacks. As with the title, the order is rename, read back, refresh.
void SessionsPanel::saveSpeakerDraft(const QUuid& sessionID, const QString& speakerID)
{
    const auto& details = menuController_.sessionRecordingDetailsByID();
    QString value;
    if (const auto found = details.find(sessionID); found != details.end()) {
        const auto& speakers = found->second.speakers;
        const auto speaker = std::find_if(speakers.begin(), speakers.end(),
                                          [&](const SessionSpeaker& s) { return s.speakerID == speakerID; });
        if (speaker != speakers.end())
            value = speakerNameDraft(sessionID, *speaker);
    }
    menuController_.renameSessionSpeaker(sessionID, speakerID, value);
    syncSpeakerDrafts(sessionID);
    refreshHistory();
}

// Resets the drafts of all speakers in the session and not just of one, so unsaved text in the
// other name fields is replaced too. It does nothing until the detail is loaded.
void SessionsPanel::syncSpeakerDrafts(const QUuid& sessionID)
{
    const auto& details = menuController_.sessionRecordingDetailsByID();
    const auto found = details.find(sessionID);
    if (found == details.end())
        return;
    const SessionRecordingDetail& detail = found->second;
    for (const SessionSpeaker& speaker : detail.speakers) {
        const QString trimmed = speaker.speakerID.trimmed();
        QString seed = QStringLiteral("Unknown speaker");
        if (!trimmed.isEmpty())
            seed = detail.storedDisplayName(trimmed).value_or(SessionRecordingDetail::defaultSpeakerLabel(trimmed));
        // The lookup uses the trimmed id, but the draft is stored under the id as it stands,
        // because speakerNameDraft() searches with that. For the id " s1 " the name of "s1" is
        // stored under " s1 ".
        speakerNameDrafts_.insert_or_assign({sessionID, speaker.speakerID}, seed);
    }
}

// Applies to the session being recorded, separately from the filters kept for saved sessions, so
// only the active card is refreshed.
void SessionsPanel::setLiveTranscriptSourceFilter(MeetingTranscriptSourceFilter filter)
{
    liveTranscriptSourceFilter_ = filter;
    activeSessionCard_->refresh();
}

void SessionsPanel::setFollowsLivePreview(bool follows)
{
    if (follows == followsLivePreview_)
        return;
    followsLivePreview_ = follows;
    activeSessionCard_->refresh();
}

// The counter goes up on each call, so a second request in a row still differs from the one
// before, which a simple flag could not express.
void SessionsPanel::jumpToLatestLiveSegment()
{
    ++livePreviewJumpToken_;
    activeSessionCard_->refresh();
}

void SessionsPanel::paintEvent(QPaintEvent*)
{
    // The backdrop: the content colour with two large, soft circles of green and orange.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), contentBackground());
    const QPointF centre = QRectF(rect()).center();
    const auto glow = [&painter](QPointF at, double diameter, double blur, const QColor& colour) {
        // The circle reaches past its nominal size by the blur: a diameter of 420 with a blur of
        // 88 gives a radius of 210 + 88 = 298.
        const double radius = diameter / 2 + blur;
        QRadialGradient gradient(at, radius);
        gradient.setColorAt(0, SessionsLook::withOpacity(colour, 0.08));
        // This stop lies at 60 percent of the unblurred radius, for the first circle at 210 / 298
        // * 0.6, or about 0.42. Up to there the colour fades only from 0.08 to 0.06, and the rest
        // of the way it runs out to nothing.
        gradient.setColorAt(diameter / 2 / radius * 0.6, SessionsLook::withOpacity(colour, 0.06));
        gradient.setColorAt(1, SessionsLook::withOpacity(colour, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(at, radius, radius);
    };
    // The offsets are measured from the panel's centre, with negative y pointing up, so green sits
    // to the upper right and orange to the lower right. The circles move with the centre on
    // resizing but keep their size.
    glow(centre + QPointF(220, -210), 420, 88, accentGreen());
    glow(centre + QPointF(280, 310), 520, 110, accentOrange());
}

} // namespace rezuror
