#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace rezuror {

class MeetingSessionCoordinator;

// The meeting window's right pane: the session's notes in a plain-text editor bound both
// ways to the coordinator, the "Recovered" badge while the notes came from an earlier
// draft, and a placeholder while the notes are blank.
class MeetingNotesPane final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingNotesPane(MeetingSessionCoordinator& coordinator, QWidget* parent = nullptr);

    // Shows the coordinator's notes and draft state as they are now.
    void render();

    QPlainTextEdit* editor() const { return editor_; }
    bool isPlaceholderShown() const;
    bool isRecoveredBadgeShown() const;

private:
    MeetingSessionCoordinator& coordinator_;
    QWidget* recoveredBadge_ = nullptr;
    QWidget* editorLayer_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* placeholder_ = nullptr;
};

} // namespace rezuror
