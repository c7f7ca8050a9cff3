#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QBoxLayout;
class QCheckBox;

namespace rezuror {

class LiveSessionTranscriptPreview;
class MeetingCaptureStatusView;
class SessionLevelMeter;
class SessionsPanel;
class SessionsSegmentedPicker;
class ZanIcon;

// The first card of the Sessions tab: while a session records, what is recorded and for how
// long, the input level, three summary tiles, the capture status of both sources and the
// live transcript with "Stop Recording"; while the stopped session is saved or summarised, a
// short "Summarizing session…" card; otherwise nothing (the card hides).
class ActiveSessionCard final : public QWidget {
    Q_OBJECT
public:
    enum class Phase { none, active, summarizing };

    struct SummaryTile {
        QString label;
        QString value;
        QString detail;
        QString systemImage;
        QColor accent;
        bool operator==(const SummaryTile&) const = default;
    };

    explicit ActiveSessionCard(SessionsPanel& panel, QWidget* parent = nullptr);

    Phase phase() const;
    // Reads the controller and the panel's live-preview state again.
    void refresh();
    // Only what the 0.2 s live feedback changes: elapsed time, level, tiles.
    void refreshLiveFeedback();

    // The tiles for the variant; `languagePair` is "Off" outside translation.
    static std::array<SummaryTile, 3> activeSessionSummaryTiles(bool isTranslation, const QString& elapsedText,
                                                               bool includesMicrophone, int liveSegmentCount,
                                                               const QString& languagePair);
    // "Source → Target" while live translation is on, else "Off".
    QString languagePairText() const;
    bool tilesStandSideBySide() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class SummaryTileView;

    void stopRecording();

    SessionsPanel& panel_;
    QWidget* liveCard_ = nullptr;
    QWidget* summarizingCard_ = nullptr;
    ZanIcon* globeIcon_ = nullptr;
    ZanIcon* meetingIcon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QPushButton* stop_ = nullptr;
    SessionLevelMeter* meter_ = nullptr;
    QBoxLayout* tilesArrangement_ = nullptr;
    std::array<SummaryTileView*, 3> tiles_{};
    MeetingCaptureStatusView* captureStatus_ = nullptr;
    QCheckBox* followLive_ = nullptr;
    QPushButton* jumpToLatest_ = nullptr;
    SessionsSegmentedPicker* sourceFilter_ = nullptr;
    LiveSessionTranscriptPreview* preview_ = nullptr;
    QLabel* waiting_ = nullptr;
};

} // namespace rezuror
