/*
 * Shows a session's transcript with a copy button and two pickers, one for the view mode and one
 * for the source. The picked values live in the panel, keyed by session: a choice is written
 * there, and refresh reads it back to set the pickers and build the text. The built widget is
 * replaced only when the detail or one of the two choices differs from what it was built from.
 * Segments that pass the source become either speaker groups or timed rows in a scroll box, and
 * with none left the stored transcript is shown instead.
 */
#include "ui/sessions/SessionTranscriptSection.h"

#include "dictation/DictationMenuController.h"
#include "ui/sessions/SessionsLook.h"
#include "ui/sessions/SessionsPanel.h"
#include "ui/sessions/SessionsSegmentedPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

using namespace SessionsLook;

namespace {

// Returns the array's size when the value is not in it, as std::find then gives the end. The
// array's order is also the order of the picker's segments, so the position serves as the picker's
// index.
template <typename Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& all, Enum value)
{
    return static_cast<int>(std::find(all.begin(), all.end(), value) - all.begin());
}

// A scroll box 90 to 220 high around a column of rows.
QScrollArea* transcriptBox(QWidget* content, QWidget* parent)
{
    auto* box = new QScrollArea(parent);
    box->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the box's width, so that long lines wrap. With the horizontal bar
    // off they could not be reached otherwise.
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area takes ownership of the content here, which is why the caller creates it
    // without a parent.
    box->setWidget(content);
    SessionsLook::showBackdropThrough(box);
    content->adjustSize();
    // Content 60 high gets a box of 90, content 150 high a box of 150, and content 400 high a box
    // of 220 that scrolls.
    box->setFixedHeight(std::clamp(content->sizeHint().height(), 90, 220));
    return box;
}

QLabel* monospacedDigits(QLabel* label)
{
    QFont digits = label->font();
    digits.setFamilies({QStringLiteral("monospace")});
    digits.setStyleHint(QFont::Monospace);
    label->setFont(digits);
    return label;
}

} // namespace

SessionTranscriptSection::SessionTranscriptSection(SessionsPanel& panel, const QUuid& sessionID, QWidget* parent)
    : QWidget(parent), panel_(panel), sessionID_(sessionID)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(SessionsLook::label(QStringLiteral("Transcript"), 11, QFont::DemiBold, textPrimary(), this));
    header->addStretch(1);
    auto* copy = smallButton(QStringLiteral("Copy Transcript"), this);
    // The mode and the source are read from the panel at the moment of the click, so the copied
    // text follows the current picks. Before the first refresh() there is no detail and the button
    // does nothing.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (!detail_)
            return;
        panel_.menuController().copySessionTextToClipboard(SessionsPanel::transcriptCopyText(
            *detail_, panel_.transcriptViewMode(sessionID_), panel_.transcriptSourceFilter(sessionID_)));
    });
    header->addWidget(copy);
    column->addLayout(header);

    QStringList modes;
    for (const auto mode : SessionsPanel::allSessionTranscriptViewModes)
        modes << toRawValue(mode);
    viewMode_ = new SessionsSegmentedPicker(QStringLiteral("Transcript view"), modes, true, this);
    // The picker reports a position, which is turned back into a mode through the array that
    // supplied its labels. The panel stores the mode and refreshes its list, so nothing is rebuilt
    // here.
    connect(viewMode_, &SessionsSegmentedPicker::chosen, this, [this](int index) {
        panel_.setTranscriptViewMode(sessionID_,
                                     SessionsPanel::allSessionTranscriptViewModes.at(static_cast<std::size_t>(index)));
    });
    column->addWidget(viewMode_, 0, Qt::AlignLeft);
    QStringList sources;
    for (const auto filter : allMeetingTranscriptSourceFilters)
        sources << toRawValue(filter);
    sourceFilter_ = new SessionsSegmentedPicker(QStringLiteral("Transcript source"), sources, true, this);
    connect(sourceFilter_, &SessionsSegmentedPicker::chosen, this, [this](int index) {
        panel_.setTranscriptSourceFilter(sessionID_, allMeetingTranscriptSourceFilters.at(static_cast<std::size_t>(index)));
    });
    column->addWidget(sourceFilter_, 0, Qt::AlignLeft);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body_);
}

// Sets the pickers from the panel's state on each call, but rebuilds the text only when needed. An
// unchanged transcript keeps its widget, and with it the scroll position and any selected text.
void SessionTranscriptSection::refresh(const SessionRecordingDetail& detail)
{
    detail_ = detail;
    const int mode = indexOf(SessionsPanel::allSessionTranscriptViewModes, panel_.transcriptViewMode(sessionID_));
    const int source = indexOf(allMeetingTranscriptSourceFilters, panel_.transcriptSourceFilter(sessionID_));
    viewMode_->setCurrentIndex(mode);
    sourceFilter_->setCurrentIndex(source);
    // The detail is part of the key as a whole, so any difference its comparison sees leads to a
    // rebuild, as does a change of either pick.
    auto from = std::make_tuple(detail, mode, source);
    if (shownFrom_ == from)
        return;
    shownFrom_ = std::move(from);
    rebuildTranscript(detail);
}

void SessionTranscriptSection::rebuildTranscript(const SessionRecordingDetail& detail)
{
    // The old text is hidden at once so that it does not stand beside the new one. Its deletion
    // waits for the event loop, since this can run inside an event that is still being handled.
    if (shown_) {
        shown_->hide();
        shown_->deleteLater();
        shown_ = nullptr;
    }
    const auto segments = filteredSegments(panel_.transcriptSourceFilter(sessionID_), detail.segments);
    if (segments.empty()) {
        // Nothing passes the source: the stored transcript, whole, with no height limit.
        shown_ = SessionsLook::label(detail.record.fullTranscript, 10, QFont::Normal, textSecondary(), this, true);
        shown_->setAccessibleName(detail.record.fullTranscript);
        body_->addWidget(shown_);
        // A child created under a parent that is already on screen starts hidden, so it has to be
        // shown explicitly.
        shown_->show();
        return;
    }
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    // In this mode each speaker gets one heading with lines below it and no times. The grouping
    // works on the filtered segments, so speech from a source that is filtered out does not appear
    // in a group.
    if (panel_.transcriptViewMode(sessionID_) == SessionsPanel::SessionTranscriptViewMode::groupedBySpeaker) {
        rows->setSpacing(12);
        for (const SessionSpeakerTranscriptGroup& group : SessionsPanel::transcriptGroupsBySpeaker(detail, segments)) {
            auto* block = new QWidget(content);
            auto* lines = new QVBoxLayout(block);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(6);
            lines->addWidget(SessionsLook::label(group.label, 10, QFont::DemiBold, textPrimary(), block));
            for (const TranscriptSegment& segment : group.segments) {
                auto* line = SessionsLook::label(QStringLiteral("- ") + segment.text, 10, QFont::Normal, textSecondary(), block, true);
                // The spoken name leaves out the dash and adds the speaker, because a single line
                // read aloud has lost its heading.
                line->setAccessibleName(group.label + QStringLiteral(": ") + segment.text);
                lines->addWidget(line);
            }
            rows->addWidget(block);
        }
    } else {
        // Rows follow the order in which the filter returned the segments; nothing is sorted here.
        rows->setSpacing(8);
        for (const TranscriptSegment& segment : segments) {
            auto* row = new QWidget(content);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            const QString time = SessionsPanel::durationString(segment.offsetSeconds);
            auto* timeLabel = monospacedDigits(SessionsLook::label(time, 10, QFont::Medium, textSecondary(), row));
            timeLabel->setFixedWidth(50);
            timeLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
            layout->addWidget(timeLabel, 0, Qt::AlignTop);
            // The bar is added without an alignment, so it stretches to the full height of the
            // row, however many lines the text wraps to.
            auto* bar = new QWidget(row);
            bar->setFixedWidth(2);
            bar->setAutoFillBackground(true);
            QPalette barPalette = bar->palette();
            barPalette.setColor(QPalette::Window, SessionsLook::withOpacity(accentBlue(), 0.3));
            bar->setPalette(barPalette);
            layout->addWidget(bar);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            // The name is looked up in the detail by the speaker's id. As the detail is part of
            // the rebuild key, a changed name in it also reaches rows already shown.
            const QString speaker = detail.speakerLabel(segment.speakerID);
            texts->addWidget(SessionsLook::label(speaker, 10, QFont::DemiBold, textSecondary(), row));
            auto* text = SessionsLook::label(segment.text, 10, QFont::Normal, textPrimary(), row, true);
            text->setAccessibleName(time + QStringLiteral(" ") + speaker + QStringLiteral(": ") + segment.text);
            texts->addWidget(text);
            layout->addLayout(texts, 1);
            rows->addWidget(row);
        }
    }
    // Takes up the spare height when the rows are lower than the box's minimum of 90, so they stay
    // at the top instead of being spread out.
    rows->addStretch(1);
    shown_ = transcriptBox(content, this);
    body_->addWidget(shown_);
    shown_->show();
}

} // namespace rezuror
