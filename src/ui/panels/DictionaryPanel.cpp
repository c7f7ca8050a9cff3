/*
 * Builds the page's fixed widgets once, then refills its two term lists from the controller on
 * each refresh. A change goes round in one direction: a click or Enter calls the controller,
 * glossaryChanged leads back to refresh(), and refresh() reads the lists again instead of patching
 * single rows. Typing in the search field enters at the same refresh() without changing controller
 * data, as the query lives in that field. The static functions hold the filtering and wording
 * rules for whatever lists they are given, and the const overloads feed them the controller's
 * lists and the current query. Row buttons keep an index or an id, because rows outlive the
 * filtered copies they were made from.
 */
#include "ui/panels/DictionaryPanel.h"

#include "dictation/DictationMenuController.h"
#include "platform/foundation/CountedText.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "ui/panels/PanelParts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace rezuror {

using namespace ZanCalmDesign;
using panels::rgba;

namespace {

// Goes by the normalized text, so a query of blanks alone counts as no search: the count label
// keeps its plain form and the Clear button stays hidden.
bool isSearchActive(const QString& query)
{
    return !DictionaryPanel::normalizedSearchQuery(query).isEmpty();
}

// The disabled state reads "Paused" to go with the row's Pause button.
QString statusWord(LearnedGlossaryEntryStatus status)
{
    // There is no default case, which lets a compiler warn when a new status is left out. A value
    // outside the enumerators falls through to the empty string below.
    switch (status) {
    case LearnedGlossaryEntryStatus::pending:
        return QStringLiteral("Pending");
    case LearnedGlossaryEntryStatus::active:
        return QStringLiteral("Active");
    case LearnedGlossaryEntryStatus::disabled:
        return QStringLiteral("Paused");
    }
    return QString();
}

// The 26-point tile of a row, with the dictionary glyph in white on the accent.
QWidget* accentTile(const QColor& accent)
{
    auto* tile = new QFrame;
    tile->setFixedSize(26, 26);
    tile->setStyleSheet(
        QStringLiteral("QFrame { background: %1; border-radius: 7px; }").arg(rgba(accent, 0.64)));
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph =
        new ZanIcon(ZanIconName::dictionary, 10, QStringLiteral("character.book.closed"), true);
    // The palette is copied, changed and set back because palette() hands out a const reference.
    // An alpha of 230 out of 255 leaves the white at about 90 percent.
    QPalette ink = glyph->palette();
    ink.setColor(QPalette::WindowText, QColor(255, 255, 255, 230));
    glyph->setPalette(ink);
    layout->addWidget(glyph, 0, Qt::AlignCenter);
    return tile;
}

// Shared by the manual and the learned rows so that both lists line up.
const QMargins rowMargins(14, 10, 14, 10);

// A centred column framed by 40 points above and below, without a card.
QWidget* stateColumn(QVBoxLayout*& column)
{
    auto* state = new QWidget;
    column = new QVBoxLayout(state);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(8);
    // Its lines are centred each by itself: a whole column held to the centre by an alignment
    // is given the height its wrapped caption needs at the panel's width, not at its own.
    return state;
}

QPushButton* smallButton(const QString& title)
{
    auto* button = new QPushButton(title);
    // Auto-default matters once a button sits inside a QDialog, where Enter could otherwise press
    // it.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Trims the ends and lowercases, so "  Qt Core " becomes "qt core". Blanks inside the query stay
// and have to match. The list filters lowercase their candidates the same way, which makes the
// comparison ignore case.
QString DictionaryPanel::normalizedSearchQuery(const QString& query)
{
    return query.trimmed().toLower();
}

// Pairs each match with its position in the full list, not in the filtered one. With the terms
// Alpha, Beta, Gamma and the query "et", the result is the single pair {1, "Beta"}; removing that
// row must pass 1 to the controller, not 0. An empty needle keeps the whole list.
std::vector<DictionaryPanel::VisibleGlossaryTerm>
DictionaryPanel::visibleGlossaryTerms(const QStringList& terms, const QString& query)
{
    const QString needle = normalizedSearchQuery(query);
    std::vector<VisibleGlossaryTerm> visible;
    for (qsizetype index = 0; index < terms.size(); ++index) {
        if (needle.isEmpty() || terms[index].toLower().contains(needle))
            visible.push_back({index, terms[index]});
    }
    return visible;
}

// Matches on the learned value alone; the status and application identifier shown in the row are
// not searched. The entries are returned as copies in their given order.
std::vector<LearnedGlossaryEntryV2>
DictionaryPanel::visibleLearnedGlossaryEntries(const std::vector<LearnedGlossaryEntryV2>& entries,
                                               const QString& query)
{
    const QString needle = normalizedSearchQuery(query);
    std::vector<LearnedGlossaryEntryV2> visible;
    for (const LearnedGlossaryEntryV2& entry : entries) {
        if (needle.isEmpty() || entry.value.toLower().contains(needle))
            visible.push_back(entry);
    }
    return visible;
}

// Counts manual terms and leaves learned ones out. During a search the match count goes in front
// while the noun still follows the total, as in "3 of 12 terms"; without one it is just "12
// terms".
QString DictionaryPanel::dictionaryCountLabel(const QStringList& terms, const QString& query)
{
    const qsizetype total = terms.size();
    if (!isSearchActive(query))
        return platform::countedText(total, QStringLiteral("term"), QStringLiteral("terms"));
    const auto shown = static_cast<qsizetype>(visibleGlossaryTerms(terms, query).size());
    return QString::number(shown) + QStringLiteral(" of ") +
           platform::countedText(total, QStringLiteral("term"), QStringLiteral("terms"));
}

// Cycles through five colours: index 7 leaves remainder 2 and gets orange, and index 5 looks like
// index 0 again. As callers pass the position in the full list, a term keeps its colour while a
// search hides its neighbours, though removing an earlier term shifts it.
QColor DictionaryPanel::rowAccent(qsizetype index)
{
    switch (index % 5) {
    case 0:
        return Palette::accentBlue();
    case 1:
        return Palette::accentPlum();
    case 2:
        return Palette::accentOrange();
    case 3:
        return Palette::accentGreen();
    default:
        return QColor::fromRgbF(0.48f, 0.76f, 0.90f, 1.0f);
    }
}

QString DictionaryPanel::learnedEntryDetails(const LearnedGlossaryEntryV2& entry)
{
    // The stored confidence is kept within 0 and 1; anything that could not be rounded into
    // a whole percentage reads as 0.
    const double hundredfold = entry.confidence * 100.0;
    // Stays 0 unless the check below passes, since casting a NaN, an infinity or a value beyond
    // the integer's range is undefined. The largest qint64 becomes 2^63 as a double, so the strict
    // comparison also keeps that value out. A confidence of 0.876 gives 87.6 and then 88; 0.125
    // gives 12.5 and rounds away from zero to 13.
    qint64 percent = 0;
    if (std::isfinite(hundredfold) &&
        std::abs(hundredfold) < static_cast<double>(std::numeric_limits<qint64>::max()))
        percent = static_cast<qint64>(std::round(hundredfold));
    // The parts are joined rather than filled in with arg(), so a percent sign in the application
    // identifier stays plain text and is not taken for a placeholder.
    return statusWord(entry.status) + QStringLiteral(" \u2022 App scope: ") + entry.appIdentifier +
           QStringLiteral(" \u2022 ") +
           platform::countedText(entry.evidenceCount, QStringLiteral("evidence"),
                                 QStringLiteral("evidences")) +
           QStringLiteral(" \u2022 ") + QString::number(percent) + QStringLiteral("% confidence");
}

// Creates the widgets that last as long as the panel and leaves manualTerms_ and learnedTerms_ as
// empty layouts for refresh() to fill. refresh() uses nearly all of the member widgets without
// null checks, so it must not run before they exist.
DictionaryPanel::DictionaryPanel(DictationMenuController& menuController, QWidget* parent)
    : QWidget(parent), menuController_(menuController)
{
    setObjectName(QStringLiteral("DictionaryPanel"));
    auto* layout = new QVBoxLayout(this);
    // The bottom margin is 0 because the scroll page below gets the 28 points instead; its content
    // can then scroll right down to the panel's edge.
    layout->setContentsMargins(28, 28, 28, 0);
    layout->setSpacing(12);

    // The header block stays put while the body scrolls.
    countLabel_ = panels::secondaryText(QString());
    countLabel_->setObjectName(QStringLiteral("dictionaryCountLabel"));
    countLabel_->setWordWrap(false);
    layout->addWidget(panels::pageHeader(
        QStringLiteral("Dictionary"),
        QStringLiteral("A small vocabulary tool for names, acronyms, and specialized terms."),
        countLabel_));

    auto* addRow = new QFrame;
    addRow->setObjectName(QStringLiteral("dictionaryAddRow"));
    addRow->setStyleSheet(QStringLiteral("QFrame#dictionaryAddRow { background: %1; border: 1px "
                                         "solid %2; border-radius: 10px; }")
                              .arg(rgba(Palette::surfaceStrong()), rgba(Palette::stroke())));
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(12, 6, 8, 6);
    addLayout->addWidget(new ZanIcon(ZanIconName::plus, 10, QStringLiteral("plus"), true));
    glossaryInput_ = new QLineEdit;
    glossaryInput_->setFrame(false);
    glossaryInput_->setPlaceholderText(
        QStringLiteral("Add a product name, person, acronym, or phrase"));
    // A placeholder disappears once text is typed, so the same words are also set as the name a
    // screen reader can announce.
    glossaryInput_->setAccessibleName(glossaryInput_->placeholderText());
    glossaryInput_->setStyleSheet(QStringLiteral("background: transparent;"));
    addLayout->addWidget(glossaryInput_, 1);
    addButton_ = panels::iconButton(ZanIconName::keyboard, 10, QStringLiteral("return"),
                                    QStringLiteral("Add dictionary term"));
    addLayout->addWidget(addButton_);
    layout->addWidget(addRow);
    // Enter is not held back by the disabled button, which is why addGlossaryTerm() checks for
    // blank text itself.
    connect(glossaryInput_, &QLineEdit::returnPressed, this, &DictionaryPanel::addGlossaryTerm);
    connect(addButton_, &QToolButton::clicked, this, &DictionaryPanel::addGlossaryTerm);
    // textChanged also fires when the code clears the field, so the button goes back to disabled
    // after a submission.
    connect(glossaryInput_, &QLineEdit::textChanged, this,
            [this](const QString& text) { addButton_->setEnabled(!text.trimmed().isEmpty()); });
    // No textChanged has been sent yet for the empty field, so the starting state is set by hand.
    addButton_->setEnabled(false);

    // panels::card() sets this pointer to the layout for the card's content. The card itself is
    // kept in searchBar_ so that the whole bar can be hidden at once.
    QBoxLayout* searchContent = nullptr;
    searchBar_ = panels::card(searchContent, 10);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(
        new ZanIcon(ZanIconName::search, 10, QStringLiteral("magnifyingglass"), true));
    searchField_ = new QLineEdit;
    searchField_->setPlaceholderText(QStringLiteral("Search dictionary terms"));
    searchField_->setAccessibleName(searchField_->placeholderText());
    searchRow->addWidget(searchField_, 1);
    clearSearchButton_ = smallButton(QStringLiteral("Clear"));
    searchRow->addWidget(clearSearchButton_);
    searchContent->addLayout(searchRow);
    layout->addWidget(searchBar_);
    // Both lists are rebuilt at each change of the text; refresh() takes no argument, so Qt drops
    // the text the signal carries.
    connect(searchField_, &QLineEdit::textChanged, this, &DictionaryPanel::refresh);
    // Clearing the field sends textChanged, which brings the full lists back without a separate
    // refresh.
    connect(clearSearchButton_, &QPushButton::clicked, searchField_, &QLineEdit::clear);

    auto* body = new QWidget;
    QBoxLayout* bodyLayout = panels::scrollPage(body, QMargins(0, 4, 0, 28), 16);

    QBoxLayout* learningContent = nullptr;
    QWidget* learningCard = panels::card(learningContent);
    learningContent->setSpacing(8);
    learningToggle_ = new QCheckBox(QStringLiteral("Learn proper nouns from corrections"));
    learningContent->addWidget(learningToggle_);
    learningContent->addWidget(panels::secondaryText(QStringLiteral(
        "Observation stays local and short-lived, bounded to the text just inserted. No "
        "transcript or edit body is sent to analytics.")));
    learningOffNote_ = panels::secondaryText(QStringLiteral(
        "Learning is off. Existing learned terms remain visible and can be removed or "
        "confirmed, but are not active in dictation."));
    learningContent->addWidget(learningOffNote_);
    bodyLayout->addWidget(learningCard);
    // toggled also fires when code changes the box, not just on a click; refresh() blocks the
    // signal for that reason.
    connect(learningToggle_, &QCheckBox::toggled, this,
            [this](bool enabled) { menuController_.setEditFeedbackLearningEnabled(enabled); });

    // Stays in place for the panel's lifetime while showManualTerms() swaps what is inside, which
    // keeps the manual terms above the learned section.
    manualTerms_ = new QVBoxLayout;
    manualTerms_->setSpacing(0);
    bodyLayout->addLayout(manualTerms_);

    auto* learnedSection = new QVBoxLayout;
    learnedSection->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->addWidget(panels::sectionLabel(QStringLiteral("Learned terms")));
    heading->addStretch(1);
    clearLearnedButton_ = smallButton(QStringLiteral("Clear learned"));
    heading->addWidget(clearLearnedButton_);
    learnedSection->addLayout(heading);
    learnedTerms_ = new QVBoxLayout;
    learnedTerms_->setSpacing(0);
    learnedSection->addLayout(learnedTerms_);
    bodyLayout->addLayout(learnedSection);
    connect(clearLearnedButton_, &QPushButton::clicked, this,
            &DictionaryPanel::confirmLearnedClear);

    layout->addWidget(body, 1);

    // The way back for changes made here or elsewhere: row handlers do not redraw by themselves
    // but rely on this signal.
    connect(&menuController_, &DictationMenuController::glossaryChanged, this,
            &DictionaryPanel::refresh);
    // First drawing; it comes last because each widget it touches has to be built and connected by
    // now.
    refresh();
}

QString DictionaryPanel::glossaryInput() const
{
    return glossaryInput_->text();
}

// Returns the text as typed. The filters normalize it themselves, so callers need not trim it.
QString DictionaryPanel::glossarySearchQuery() const
{
    return searchField_->text();
}

std::vector<DictionaryPanel::VisibleGlossaryTerm> DictionaryPanel::visibleGlossaryTerms() const
{
    return visibleGlossaryTerms(menuController_.glossaryTerms(), glossarySearchQuery());
}

std::vector<LearnedGlossaryEntryV2> DictionaryPanel::visibleLearnedGlossaryEntries() const
{
    return visibleLearnedGlossaryEntries(menuController_.learnedGlossaryEntries(),
                                         glossarySearchQuery());
}

// Looks at the full lists, not the filtered ones. If it went by matches, a search that finds
// nothing would hide the very field needed to change it.
bool DictionaryPanel::hasSearchableTerms() const
{
    return !menuController_.glossaryTerms().isEmpty() ||
           !menuController_.learnedGlossaryEntries().empty();
}

QString DictionaryPanel::dictionaryCountLabel() const
{
    return dictionaryCountLabel(menuController_.glossaryTerms(), glossarySearchQuery());
}

void DictionaryPanel::addGlossaryTerm()
{
    const QString term = glossaryInput_->text().trimmed();
    if (term.isEmpty())
        return;
    // Refusing a duplicate is the controller's decision; the field empties either way.
    menuController_.addGlossaryTerm(term);
    // Sends textChanged, which disables the add button again. The term was copied out above, so
    // emptying the field does not affect it.
    glossaryInput_->clear();
}

// Reads everything from the controller anew and keeps no copy, so it can be called at any time
// after construction and any number of times in a row.
void DictionaryPanel::refresh()
{
    const QString count = dictionaryCountLabel();
    countLabel_->setText(count);
    countLabel_->setAccessibleName(count);
    refreshSearchBar();
    {
        // Without the blocker, setChecked() would send toggled and the controller would be told
        // its own value as if the user had switched it. The inner scope ends the block right after
        // the box is set.
        const QSignalBlocker quiet(learningToggle_);
        learningToggle_->setChecked(menuController_.editFeedbackLearningEnabled());
    }
    // The note speaks of existing learned terms, so it needs both conditions: learning is off and
    // at least one learned entry is stored.
    learningOffNote_->setVisible(!menuController_.editFeedbackLearningEnabled() &&
                                 !menuController_.learnedGlossaryEntries().empty());
    // Goes by the full list because the button clears all learned terms, including those a search
    // is hiding at the moment.
    clearLearnedButton_->setEnabled(!menuController_.learnedGlossaryEntries().empty());
    showManualTerms();
    showLearnedTerms();
}

void DictionaryPanel::refreshSearchBar()
{
    // The search text stays in force while the bar is away.
    searchBar_->setVisible(hasSearchableTerms());
    // Uses the same test as the filters, so the button shows exactly when the query narrows the
    // lists.
    clearSearchButton_->setVisible(isSearchActive(glossarySearchQuery()));
}

// Leaves one of three things in the layout: a hint when no terms are stored, a no-matches state
// when the search rules them all out, or a card of rows.
void DictionaryPanel::showManualTerms()
{
    // The old content has to go first or each refresh would add another copy below it. The Clear
    // search button sits in that content and its click leads straight back here through
    // textChanged, so the old widgets must not be destroyed on the spot.
    retireLayoutItems(manualTerms_);
    if (menuController_.glossaryTerms().isEmpty()) {
        QVBoxLayout* column = nullptr;
        QWidget* state = stateColumn(column);
        state->setObjectName(QStringLiteral("dictionaryEmptyState"));
        auto* icon =
            new ZanIcon(ZanIconName::dictionary, 32, QStringLiteral("character.book.closed"), true);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = panels::secondaryText(QStringLiteral("No terms yet"));
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        auto* caption = panels::secondaryText(
            QStringLiteral("Add terms above to improve transcription accuracy."), 0.8);
        caption->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption);
        manualTerms_->addWidget(state);
        return;
    }
    const std::vector<VisibleGlossaryTerm> visible = visibleGlossaryTerms();
    // The stored list is known not to be empty here, and a blank query keeps all of it, so an
    // empty result means that a search is active.
    if (visible.empty()) {
        QVBoxLayout* column = nullptr;
        QWidget* state = stateColumn(column);
        state->setObjectName(QStringLiteral("dictionaryNoMatchesState"));
        column->addWidget(
            new ZanIcon(ZanIconName::search, 10, QStringLiteral("magnifyingglass"), true), 0,
            Qt::AlignHCenter);
        auto* title = panels::secondaryText(QStringLiteral("No matching terms"));
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        QPushButton* clear = smallButton(QStringLiteral("Clear search"));
        connect(clear, &QPushButton::clicked, searchField_, &QLineEdit::clear);
        column->addWidget(clear, 0, Qt::AlignHCenter);
        manualTerms_->addWidget(state);
        return;
    }
    QBoxLayout* rows = nullptr;
    QWidget* grid = panels::card(rows, 0);
    grid->setObjectName(QStringLiteral("dictionaryTermGrid"));
    // The last row is recognized by its index, which is unique in the list. Comparing the text
    // instead would mark two rows if the same term occurred twice.
    for (const VisibleGlossaryTerm& pair : visible)
        rows->addWidget(manualTermRow(pair, pair.index == visible.back().index));
    manualTerms_->addWidget(grid);
}

// Builds one row around the term's full-list index, which picks its colour and tells the
// controller what to remove.
QWidget* DictionaryPanel::manualTermRow(const VisibleGlossaryTerm& pair, bool isLast)
{
    QHBoxLayout* line = nullptr;
    QWidget* row = panels::listRow(line, rowMargins, isLast, 14, 0, 0.32);
    row->setObjectName(QStringLiteral("dictionaryTermRow"));
    line->addWidget(accentTile(rowAccent(pair.index)));
    auto* term = new QLabel(pair.term);
    term->setAccessibleName(pair.term);
    line->addWidget(term);
    line->addStretch(1);
    auto* badge = new QLabel(QStringLiteral("Term"));
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                                        "border-radius: 9px; padding: 1px 8px; }")
                             .arg(rgba(Palette::textPrimary()), rgba(Palette::surfaceStrong()),
                                  rgba(Palette::stroke())));
    line->addWidget(badge);
    QToolButton* remove = panels::iconButton(ZanIconName::x, 10, QStringLiteral("xmark"),
                                             QStringLiteral("Remove ") + pair.term);
    // Copied because pair refers to a vector local to showManualTerms(), which is gone by the time
    // of a click. The number holds just until the list changes: after removing 0 from A, B, C, B
    // moves from 1 to 0. The rows therefore have to be rebuilt after each change to the list.
    const qsizetype index = pair.index;
    connect(remove, &QToolButton::clicked, this,
            [this, index] { menuController_.removeGlossaryTerm(index); });
    line->addWidget(remove);
    return row;
}

// Works like showManualTerms() but with plain lines of text for the two empty cases. The two lists
// are judged apart, so one can show matches while the other reports none.
void DictionaryPanel::showLearnedTerms()
{
    retireLayoutItems(learnedTerms_);
    if (menuController_.learnedGlossaryEntries().empty()) {
        learnedTerms_->addWidget(panels::secondaryText(
            QStringLiteral("No learned terms yet. New candidates require repeated evidence or your "
                           "confirmation.")));
        return;
    }
    const std::vector<LearnedGlossaryEntryV2> visible = visibleLearnedGlossaryEntries();
    if (visible.empty()) {
        learnedTerms_->addWidget(
            panels::secondaryText(QStringLiteral("No matching learned terms")));
        return;
    }
    QBoxLayout* rows = nullptr;
    QWidget* grid = panels::card(rows, 0);
    grid->setObjectName(QStringLiteral("dictionaryLearnedTermGrid"));
    // The last row is recognized by its id, so ids have to differ from entry to entry.
    for (const LearnedGlossaryEntryV2& entry : visible)
        rows->addWidget(learnedTermRow(entry, entry.id == visible.back().id));
    learnedTerms_->addWidget(grid);
}

// Offers Pause for an active entry and Use for the others. The buttons act by id, which, unlike
// the index in a manual row, does not shift when another entry is removed.
QWidget* DictionaryPanel::learnedTermRow(const LearnedGlossaryEntryV2& entry, bool isLast)
{
    QHBoxLayout* line = nullptr;
    QWidget* row = panels::listRow(line, rowMargins, isLast, 14, 0, 0.32);
    row->setObjectName(QStringLiteral("dictionaryLearnedRow"));
    line->addWidget(accentTile(Palette::accentGreen()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* value = new QLabel(entry.value);
    value->setAccessibleName(entry.value);
    texts->addWidget(value);
    const QString details = learnedEntryDetails(entry);
    QLabel* detailLine = panels::secondaryText(details);
    // The full text goes into the accessible name, so a screen reader still gets the part that the
    // height limit cuts off.
    detailLine->setAccessibleName(details);
    // At most two lines.
    detailLine->setMaximumHeight(detailLine->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(detailLine);
    line->addLayout(texts, 1);
    // Captured by value, as entry refers to a vector that showLearnedTerms() drops when it
    // returns.
    const QUuid id = entry.id;
    // Pending and paused entries share the other branch: confirming a new candidate and resuming a
    // paused term are the same activate call.
    if (entry.status == LearnedGlossaryEntryStatus::active) {
        QPushButton* pause = smallButton(QStringLiteral("Pause"));
        pause->setAccessibleName(QStringLiteral("Pause learned term ") + entry.value);
        connect(pause, &QPushButton::clicked, this,
                [this, id] { menuController_.deactivateLearnedGlossaryEntry(id); });
        line->addWidget(pause);
    } else {
        QPushButton* use = smallButton(QStringLiteral("Use"));
        use->setAccessibleName(QStringLiteral("Use learned term ") + entry.value);
        use->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border-radius: "
                           "6px; padding: 3px 10px; }")
                .arg(rgba(Palette::accentGreen())));
        connect(use, &QPushButton::clicked, this,
                [this, id] { menuController_.activateLearnedGlossaryEntry(id); });
        line->addWidget(use);
    }
    QToolButton* remove = panels::iconButton(ZanIconName::x, 10, QStringLiteral("xmark"),
                                             QStringLiteral("Remove learned term ") + entry.value);
    connect(remove, &QToolButton::clicked, this,
            [this, id] { menuController_.removeLearnedGlossaryEntry(id); });
    line->addWidget(remove);
    return row;
}

// Asks before clearing and returns at once; the answer arrives later through buttonClicked.
// confirmation_ is set for as long as the box exists and is what isConfirmingLearnedClear()
// reports.
void DictionaryPanel::confirmLearnedClear()
{
    // A second request while the box is up is ignored, so there is one box at a time and the
    // pointer to it is not overwritten.
    if (confirmation_)
        return;
    confirmation_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear learned terms?"),
                                    QStringLiteral("This removes all learned terms. Manually "
                                                   "added dictionary terms are unchanged."),
                                    QMessageBox::NoButton, this);
    // The box deletes itself after closing, so nothing here may use it later than that; the
    // destroyed handler below resets the pointer.
    confirmation_->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* clear =
        confirmation_->addButton(QStringLiteral("Clear learned"), QMessageBox::DestructiveRole);
    confirmation_->addButton(QMessageBox::Cancel);
    // Compares the pressed button with the one created above, so Cancel or closing the box leaves
    // the learned terms as they are.
    connect(confirmation_, &QMessageBox::buttonClicked, this,
            [this, clear](QAbstractButton* pressed) {
                if (pressed == clear)
                    menuController_.clearLearnedGlossaryEntries();
            });
    // Without this reset the pointer would dangle after the first use, and the check at the top
    // would turn away later requests.
    connect(confirmation_, &QObject::destroyed, this, [this] { confirmation_ = nullptr; });
    // open() shows the box modal to its window and does not wait as exec() would, so the handlers
    // are connected before it.
    confirmation_->open();
}

} // namespace rezuror
