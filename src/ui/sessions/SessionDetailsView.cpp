/*
 * Shows one recorded session, chosen by an ID that stays fixed for the life of the view. The
 * constructor builds every section empty, and refresh() then fills them from the details the
 * controller holds under that ID, or shows the loading row until those exist. Typed titles and
 * speaker names go straight into drafts kept by the panel, and refresh() reads them back from
 * there, so a refresh does not lose unsaved text. Translation sessions use the side-by-side
 * section, others the summary, notes, speakers and transcript. The constructor does not call
 * refresh(), so its creator has to.
 */
#include "ui/sessions/SessionDetailsView.h"

#include "dictation/DictationMenuController.h"
#include "ui/sessions/SessionTranscriptSection.h"
#include "ui/sessions/SessionsLook.h"
#include "ui/sessions/SessionsPanel.h"
#include "ui/sessions/TranslationSideBySideSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {

using namespace SessionsLook;

namespace {

// The layout is installed on the section and owned by it, so the section must not have a layout
// yet.
QVBoxLayout* sectionColumn(QWidget* section)
{
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return column;
}

// Sets a field's text only when it differs, so that typing keeps the cursor where it is.
void showText(QLineEdit* field, const QString& text)
{
    // setText() moves the cursor to the end and emits textChanged, which would run the connected
    // draft handler once more for nothing.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// The panel is kept by reference and must outlive the view, since the button and field handlers
// use it.
SessionDetailsView::SessionDetailsView(SessionsPanel& panel, const QUuid& sessionID, QWidget* parent)
    : QWidget(parent), panel_(panel), sessionID_(sessionID)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    loading_ = new QWidget(this);
    auto* loadingRow = new QHBoxLayout(loading_);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->setSpacing(10);
    auto* spinner = new QProgressBar(loading_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 6);
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(SessionsLook::label(QStringLiteral("Loading session details…"), 10, QFont::Normal, textSecondary(),
                                loading_));
    loadingRow->addStretch(1);
    root->addWidget(loading_);

    sections_ = new QWidget(this);
    auto* sections = new QVBoxLayout(sections_);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(14);

    // Metadata: the title row and the facts.
    auto* metadata = new QWidget(sections_);
    auto* metadataColumn = sectionColumn(metadata);
    auto* titleRow = new QWidget(metadata);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    titleField_ = new QLineEdit(titleRow);
    titleField_->setPlaceholderText(QStringLiteral("Session title"));
    titleField_->setAccessibleName(QStringLiteral("Session title"));
    titleField_->setFont(SessionsLook::font(12));
    titleLayout->addWidget(titleField_, 1);
    saveTitle_ = smallButton(QStringLiteral("Save"), titleRow);
    titleLayout->addWidget(saveTitle_);
    // Runs for typing and for texts set by refresh() alike. record_ is empty until the first
    // refresh(), and without a record there is nothing to compare the draft with, so the button is
    // left alone.
    connect(titleField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        panel_.setSessionTitleDraft(sessionID_, text);
        if (record_)
            saveTitle_->setEnabled(panel_.sessionTitleDraftHasChanges(*record_));
    });
    // Saves against record_, which refresh() replaces with the detail's own record once that is
    // loaded.
    connect(saveTitle_, &QPushButton::clicked, this, [this] {
        if (record_)
            panel_.saveSessionTitleDraft(*record_);
    });
    metadataColumn->addWidget(titleRow);
    facts_ = SessionsLook::label(QString(), 10, QFont::Normal, textSecondary(), metadata);
    metadataColumn->addWidget(facts_);
    sections->addWidget(metadata);

    // Summary.
    summarySection_ = new QWidget(sections_);
    auto* summaryColumn = sectionColumn(summarySection_);
    auto* summaryHeader = new QHBoxLayout;
    summaryHeader->addWidget(SessionsLook::label(QStringLiteral("Summary"), 11, QFont::DemiBold, textPrimary(), summarySection_));
    summaryHeader->addStretch(1);
    askAgent_ = smallButton(QStringLiteral("Ask Agent"), summarySection_);
    connect(askAgent_, &QPushButton::clicked, this,
            [this] { panel_.menuController().openAgentWorkspace(sessionID_); });
    summaryHeader->addWidget(askAgent_);
    auto* copySummary = smallButton(QStringLiteral("Copy Summary"), summarySection_);
    // Copies what the label shows at the moment of the click. summaryText_ is created further
    // down, which works because the handler reads the member only when it runs.
    connect(copySummary, &QPushButton::clicked, this,
            [this] { panel_.menuController().copySessionTextToClipboard(summaryText_->text()); });
    summaryHeader->addWidget(copySummary);
    summaryColumn->addLayout(summaryHeader);
    summaryText_ = SessionsLook::label(QString(), 11, QFont::Normal, textSecondary(), summarySection_, true);
    summaryColumn->addWidget(summaryText_);
    sections->addWidget(summarySection_);

    // The notes typed in the meeting window while the session recorded.
    notesSection_ = new QWidget(sections_);
    auto* notesColumn = sectionColumn(notesSection_);
    auto* notesHeader = new QHBoxLayout;
    notesHeader->addWidget(SessionsLook::label(QStringLiteral("Notes"), 11, QFont::DemiBold, textPrimary(), notesSection_));
    notesHeader->addStretch(1);
    auto* copyNotes = smallButton(QStringLiteral("Copy Notes"), notesSection_);
    connect(copyNotes, &QPushButton::clicked, this,
            [this] { panel_.menuController().copySessionTextToClipboard(notesText_->text()); });
    notesHeader->addWidget(copyNotes);
    notesColumn->addLayout(notesHeader);
    notesText_ = SessionsLook::label(QString(), 11, QFont::Normal, textSecondary(), notesSection_, true);
    // QLabel otherwise guesses the format and could render typed notes as rich text; as plain
    // text, "<b>" stays visible as typed.
    notesText_->setTextFormat(Qt::PlainText);
    notesColumn->addWidget(notesText_);
    sections->addWidget(notesSection_);

    // Speaker labels.
    speakersSection_ = new QWidget(sections_);
    auto* speakersColumn = sectionColumn(speakersSection_);
    speakersColumn->addWidget(
        SessionsLook::label(QStringLiteral("Speaker Labels"), 11, QFont::DemiBold, textPrimary(), speakersSection_));
    // Left empty here; refreshSpeakers() adds one row per speaker.
    speakerRows_ = new QVBoxLayout;
    speakerRows_->setSpacing(8);
    speakersColumn->addLayout(speakerRows_);
    sections->addWidget(speakersSection_);

    // Both kinds of transcript are created in every view, because the session's kind is known only
    // when refresh() receives a record.
    transcript_ = new SessionTranscriptSection(panel_, sessionID_, sections_);
    sections->addWidget(transcript_);
    translation_ = new TranslationSideBySideSection(panel_.menuController(), sections_);
    sections->addWidget(translation_);
    root->addWidget(sections_);
}

// May be called repeatedly, before and after the details arrive. The passed record serves until
// they are found; from then on the detail's record is used for title, facts and notes.
void SessionDetailsView::refresh(const SessionRecordingSummaryRecord& record)
{
    record_ = record;
    const auto& details = panel_.menuController().sessionRecordingDetailsByID();
    const auto found = details.find(sessionID_);
    loading_->setVisible(found == details.end());
    sections_->setVisible(found != details.end());
    // The sections are hidden at this point, so leaving their earlier contents untouched does not
    // show.
    if (found == details.end())
        return;
    const SessionRecordingDetail& detail = found->second;
    const bool isTranslation = DictationMenuController::isTranslationSessionRecord(record);

    // The title is the detail record's; the list's copy is the same once the list reloads.
    const SessionRecordingSummaryRecord& stored = detail.record;
    showText(titleField_, panel_.sessionTitleDraft(stored));
    // Must follow showText(): if the text changed, the textChanged handler has just set the button
    // by comparing with record_, which is still the list's copy here.
    saveTitle_->setEnabled(panel_.sessionTitleDraftHasChanges(stored));
    // From now on typing and saving work with the same record that the title above was compared
    // with.
    record_ = stored;
    const QLocale locale;
    const QDateTime started = stored.startedAt.toLocalTime();
    // The parts are later joined with two spaces. The bullet before the duration is a part of its
    // own, while the optional parts carry theirs, so a missing translation label or source leaves
    // no stray bullet. With only a source named S the line ends in "•  Duration D  • via S", D
    // being the formatted duration.
    QStringList facts{locale.toString(started.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
                          locale.toString(started.time(), QLocale::ShortFormat),
                      QStringLiteral("•"), QStringLiteral("Duration ") + SessionsPanel::durationString(stored.durationSeconds)};
    if (const auto pair = DictationMenuController::sessionTranslationModeLabel(stored))
        facts << QStringLiteral("• ") + *pair;
    if (const auto name = DictationMenuController::sessionSourceDisplayName(stored.source))
        facts << QStringLiteral("• via ") + *name;
    facts_->setText(facts.join(QStringLiteral("  ")));
    facts_->setAccessibleName(facts_->text());

    summarySection_->setVisible(!isTranslation);
    // The test is whether notes are present at all; notes that are present but empty still show
    // the section.
    notesSection_->setVisible(!isTranslation && stored.notes.has_value());
    // Without notes the label is cleared, so text from an earlier refresh cannot remain in it.
    notesText_->setText(stored.notes.value_or(QString()));
    speakersSection_->setVisible(!isTranslation && !detail.speakers.empty());
    transcript_->setVisible(!isTranslation);
    translation_->setVisible(isTranslation);
    // The remaining sections are hidden for a translation session, so the work of filling them is
    // skipped.
    if (isTranslation) {
        translation_->refresh(detail);
        return;
    }
    // Availability is asked again at each refresh of a loaded session, so the button can appear or
    // vanish while the view is open.
    askAgent_->setVisible(panel_.menuController().embeddedMeetingChatAvailability().isAvailable);
    summaryText_->setText(SessionsPanel::summaryText(detail));
    refreshSpeakers(detail);
    transcript_->refresh(detail);
}

// Rows are rebuilt only when the ordered list of speaker IDs changes, otherwise reused so that a
// field being edited keeps its focus and cursor. Going from A, B to B, A rebuilds them; giving B a
// new name does not.
void SessionDetailsView::refreshSpeakers(const SessionRecordingDetail& detail)
{
    std::vector<QString> ids;
    for (const SessionSpeaker& speaker : detail.speakers)
        ids.push_back(speaker.speakerID);
    if (ids != shownSpeakerIDs_) {
        // deleteLater() postpones destruction to the event loop, so a row whose own signal led
        // here survives until its handler returns. Until then the row is hidden, so old and new
        // rows are not seen together.
        for (auto& [id, row] : speakerRowsByID_) {
            row.row->hide();
            row.row->deleteLater();
        }
        speakerRowsByID_.clear();
        for (const SessionSpeaker& speaker : detail.speakers) {
            SpeakerRow row;
            row.row = new QWidget(speakersSection_);
            auto* layout = new QHBoxLayout(row.row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            // The caption is derived from the ID rather than the chosen name, so a row can still
            // be matched to its speaker after renaming.
            const QString caption = SessionRecordingDetail::defaultSpeakerLabel(speaker.speakerID);
            auto* captionLabel = SessionsLook::label(caption, 10, QFont::Medium, textSecondary(), row.row);
            // One width for all captions lines the name fields up in a column.
            captionLabel->setFixedWidth(90);
            layout->addWidget(captionLabel);
            row.field = new QLineEdit(row.row);
            row.field->setPlaceholderText(QStringLiteral("Display name"));
            row.field->setAccessibleName(QStringLiteral("Display name for ") + caption);
            row.field->setFont(SessionsLook::font(12));
            layout->addWidget(row.field, 1);
            row.save = smallButton(QStringLiteral("Save"), row.row);
            layout->addWidget(row.save);
            // The handlers outlive this loop, so they capture copies of the ID and the button
            // pointer instead of references to speaker and row.
            const QString speakerID = speaker.speakerID;
            QPushButton* save = row.save;
            connect(row.field, &QLineEdit::textChanged, this, [this, speakerID, save](const QString& text) {
                panel_.setSpeakerNameDraft(sessionID_, speakerID, text);
                // The details are looked up afresh on each change, since the ones this row was
                // built from may have been replaced. If the session or speaker is no longer there,
                // the button keeps its state.
                const auto& details = panel_.menuController().sessionRecordingDetailsByID();
                if (const auto found = details.find(sessionID_); found != details.end())
                    for (const SessionSpeaker& s : found->second.speakers)
                        if (s.speakerID == speakerID)
                            save->setEnabled(panel_.speakerDraftHasChanges(sessionID_, s));
            });
            connect(row.save, &QPushButton::clicked, this,
                    [this, speakerID] { panel_.saveSpeakerDraft(sessionID_, speakerID); });
            speakerRows_->addWidget(row.row);
            // A child created under a parent that is already visible starts out hidden, so it is
            // shown explicitly.
            row.row->show();
            // The map holds one row per ID, so speaker IDs have to be unique within a session.
            speakerRowsByID_.emplace(speaker.speakerID, row);
        }
        // Remembering the list marks the rows as matching it. The lookup with at() below depends
        // on this: an unchanged list means that every ID has its row.
        shownSpeakerIDs_ = ids;
    }
    // Runs for new and reused rows alike; new fields are still empty and get their first text
    // here. The button is set after the text, because a changed text triggers the handler that
    // also sets it.
    for (const SessionSpeaker& speaker : detail.speakers) {
        const SpeakerRow& row = speakerRowsByID_.at(speaker.speakerID);
        showText(row.field, panel_.speakerNameDraft(sessionID_, speaker));
        row.save->setEnabled(panel_.speakerDraftHasChanges(sessionID_, speaker));
    }
}

} // namespace rezuror
