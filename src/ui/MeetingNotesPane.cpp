/*
 * Binds a plain-text editor to the coordinator's session notes in both directions. An edit is
 * pushed to the coordinator from the editor's change signal, and render() pulls the notes back
 * when they differ. Each direction compares the texts before it writes, which keeps the two from
 * triggering each other endlessly. The coordinator is held by reference and has to outlive the
 * pane.
 */
#include "ui/MeetingNotesPane.h"

#include "meetings/MeetingSessionCoordinator.h"
#include "ui/MeetingWindowGlyph.h"
#include "ui/MeetingWindowPalette.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace rezuror {

namespace {
namespace Palette = MeetingWindowPalette;
using RecordingWindowWidgets::label;

// The notes editor, with its text inset from the pane's edges.
class NotesEditor final : public QPlainTextEdit {
public:
    explicit NotesEditor(QWidget* parent) : QPlainTextEdit(parent)
    {
        // setViewportMargins() is protected in Qt's scroll area, which is why the editor needs a
        // class of its own.
        setViewportMargins(21, 2, 21, 2);
    }
};
} // namespace

MeetingNotesPane::MeetingNotesPane(MeetingSessionCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator)
{
    // A plain child widget does not paint its palette's Window colour unless this is on.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::background());
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(26, 24, 26, 18);
    header->setSpacing(8);
    header->addWidget(label(QStringLiteral("Notes"), RecordingWindowFonts::system(17, QFont::Bold),
                            Palette::textPrimary(), this),
                      0, Qt::AlignVCenter);
    QColor badgeFill = Palette::accentBlue();
    badgeFill.setAlphaF(0.12f);
    auto* badge = new RoundedSurface(-1, badgeFill, Qt::transparent, 0, this);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 3, 8, 3);
    badgeLayout->addWidget(label(QStringLiteral("Recovered"),
                                 RecordingWindowFonts::system(11, QFont::DemiBold),
                                 Palette::accentBlue(), badge));
    // Keeps the badge at the size its text and margins ask for, so the header row cannot stretch
    // it.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    recoveredBadge_ = badge;
    header->addWidget(badge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(
        new MeetingWindowGlyph(MeetingWindowGlyph::Symbol::pin, 14, Palette::textTertiary(), this),
        0, Qt::AlignVCenter);
    column->addLayout(header);

    // The editor with the placeholder laid over its top left corner, in one cell.
    editorLayer_ = new QWidget(this);
    auto* layers = new QGridLayout(editorLayer_);
    layers->setContentsMargins(0, 0, 0, 0);
    editor_ = new NotesEditor(editorLayer_);
    editor_->setAccessibleName(QStringLiteral("Notes"));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(RecordingWindowFonts::system(17));
    // Removes the document's own margin, which would otherwise add to the viewport margins set by
    // NotesEditor.
    editor_->document()->setDocumentMargin(0);
    QPalette editorPalette = editor_->palette();
    // The base colour is made transparent and the viewport's fill is turned off below, so the
    // pane's background shows through the editor.
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::Text, Palette::textPrimary());
    editor_->setPalette(editorPalette);
    editor_->viewport()->setAutoFillBackground(false);
    placeholder_ = label(QStringLiteral("Type notes during the meeting..."),
                         RecordingWindowFonts::system(17, QFont::Medium), Palette::textTertiary(),
                         editorLayer_);
    // Clicks on the placeholder reach the editor below it.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->setContentsMargins(26, 8, 0, 0);
    layers->addWidget(editor_, 0, 0);
    layers->addWidget(placeholder_, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    // Both widgets share a grid cell, so stacking order decides which is on top; the label has to
    // be above the editor to be seen.
    placeholder_->raise();
    column->addWidget(editorLayer_, 1);

    // Every edit goes straight into the session's notes; saving them is the coordinator's.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // This also runs when render() replaces the text, since setPlainText() emits the same
        // signal. The text then already matches the notes, and nothing is written back.
        const QString text = editor_->toPlainText();
        if (text != coordinator_.activeSessionNotes())
            coordinator_.setActiveSessionNotes(text);
        // Judged by the editor's own text, so the placeholder goes with the first visible
        // character without waiting for render(). Spaces and line breaks alone count as blank.
        placeholder_->setVisible(text.trimmed().isEmpty());
    });
    render();
}

void MeetingNotesPane::render()
{
    // The editor is only written when the notes changed elsewhere, so typing keeps its cursor.
    if (editor_->toPlainText() != coordinator_.activeSessionNotes())
        editor_->setPlainText(coordinator_.activeSessionNotes());
    placeholder_->setVisible(coordinator_.activeSessionNotes().trimmed().isEmpty());
    recoveredBadge_->setVisible(coordinator_.recoveredDraftSessionID().has_value());
}

bool MeetingNotesPane::isPlaceholderShown() const
{
    // isHidden() reports the pane's own choice even while the window is not on screen, when
    // isVisible() would be false for every child.
    return !placeholder_->isHidden();
}

bool MeetingNotesPane::isRecoveredBadgeShown() const
{
    return !recoveredBadge_->isHidden();
}

} // namespace rezuror
