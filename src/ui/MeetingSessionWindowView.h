#pragma once

#include "meetings/MeetingLiveSessionMetadata.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSplitter;
class QTimer;

namespace rezuror {

class MeetingCaptureStatusView;
class MeetingNotesPane;
class MeetingSessionCoordinator;
class MeetingTranscriptPane;

// The meeting window's content while a meeting session runs: the toolbar (title, elapsed
// time, capture status, Stop and Hide) over five status pills, then the transcript and the
// notes side by side. Every change the coordinator publishes re-renders it, and every render
// asks `liveMetadata` for the capture's facts afresh; only the clock ticks by itself.
class MeetingSessionWindowView final : public QWidget {
    Q_OBJECT
public:
    using LiveMetadata = std::function<MeetingLiveSessionMetadata()>;

    MeetingSessionWindowView(MeetingSessionCoordinator& coordinator,
                             std::function<void()> onStopRecordingRequested,
                             std::function<void()> onHideWindowRequested, LiveMetadata liveMetadata,
                             QWidget* parent = nullptr);

    // "00:00" without a start or for a start in the future; "%02d:%02d" below an hour, then
    // "%d:%02d:%02d".
    static QString elapsedDisplayString(const std::optional<QDateTime>& sessionStartedAt,
                                        const QDateTime& now);
    QString elapsedDisplayString(const QDateTime& now) const;

    void render();

    MeetingTranscriptPane* transcriptPane() const { return transcriptPane_; }
    MeetingNotesPane* notesPane() const { return notesPane_; }
    QSplitter* splitArea() const { return split_; }
    // What the toolbar shows, for tests.
    QString elapsedText() const;
    QString pillValue(const QString& title) const;
    QString pillDetail(const QString& title) const;
    QWidget* pill(const QString& title) const;
    QLabel* pillValueLabel(const QString& title) const;
    bool showsStatusPillsInOneRow() const;

private:
    class StatusPill;
    class LiveStatusStrip;

    void tick();

    MeetingSessionCoordinator& coordinator_;
    std::function<void()> onStopRecordingRequested_;
    std::function<void()> onHideWindowRequested_;
    LiveMetadata liveMetadata_;

    QLabel* clock_ = nullptr;
    MeetingCaptureStatusView* captureStatus_ = nullptr;
    LiveStatusStrip* strip_ = nullptr;
    QSplitter* split_ = nullptr;
    MeetingTranscriptPane* transcriptPane_ = nullptr;
    MeetingNotesPane* notesPane_ = nullptr;
    QTimer* clockTimer_ = nullptr;
};

} // namespace rezuror
