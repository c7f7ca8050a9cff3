#pragma once

#include "meetings/MeetingTranscriptSourceFilter.h"
#include "meetings/TranscriptSegment.h"
#include "sessions/SessionRecordingDetail.h"
#include "sessions/SessionRecordingSummaryRecord.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class ActiveSessionCard;
class DictationMenuController;
class SessionHistoryRow;
class SessionsSegmentedPicker;
class ZanIcon;
namespace platform {
class UserDefaults;
}

// The Sessions tab of the main window: the stored meetings and translations, newest first,
// narrowed by type and search text, each opening into its details; and the card of the
// session being recorded. The panel keeps only view state (filters, search, drafts,
// expansion) and the previews preference; everything else it reads from the controller and
// redraws when the controller announces a change. Its text rules are static and pure (the
// date label also depends on the given current time).
class SessionsPanel final : public QWidget {
    Q_OBJECT
public:
    enum class SessionTypeFilter { all, meetings, translations };
    static constexpr std::array<SessionTypeFilter, 3> allSessionTypeFilters = {
        SessionTypeFilter::all, SessionTypeFilter::meetings, SessionTypeFilter::translations};

    enum class SessionTranscriptViewMode { chronological, groupedBySpeaker };
    static constexpr std::array<SessionTranscriptViewMode, 2> allSessionTranscriptViewModes = {
        SessionTranscriptViewMode::chronological, SessionTranscriptViewMode::groupedBySpeaker};

    // Key of a speaker-name draft: the session and the speaker id exactly as stored.
    struct SessionSpeakerDraftKey {
        QUuid sessionID;
        QString speakerID;
        bool operator==(const SessionSpeakerDraftKey&) const = default;
        bool operator<(const SessionSpeakerDraftKey& other) const
        {
            return sessionID != other.sessionID ? sessionID < other.sessionID : speakerID < other.speakerID;
        }
    };

    // The previews preference, shared with the Home panel.
    static inline const QString showSessionPreviewsKey = QStringLiteral("ui.privacy.showSessionPreviews");

    // `standardDefaults` holds the previews preference; both must outlive the panel.
    SessionsPanel(DictationMenuController& menuController, platform::UserDefaults& standardDefaults,
                  QWidget* parent = nullptr);
    ~SessionsPanel() override;

    DictationMenuController& menuController() const { return menuController_; }

    // The frame.
    bool isSessionActive() const;
    QString sessionStatusLabel() const;
    bool showSessionPreviews() const { return showSessionPreviews_; }
    void setShowSessionPreviews(bool show);
    SessionTypeFilter sessionTypeFilter() const { return sessionTypeFilter_; }
    void setSessionTypeFilter(SessionTypeFilter filter);
    const QString& sessionSearchQuery() const { return sessionSearchQuery_; }
    void setSessionSearchQuery(const QString& query);

    // The history list: the rows shown, in order, and the rules that choose them.
    std::vector<SessionHistoryRow*> historyRows() const;
    std::vector<SessionRecordingSummaryRecord> orderedSessionSummaries() const;
    std::vector<SessionRecordingSummaryRecord>
    filteredSessionSummaries(const std::vector<SessionRecordingSummaryRecord>& records) const;
    std::vector<SessionRecordingSummaryRecord>
    sessionsMatchingSearch(const std::vector<SessionRecordingSummaryRecord>& records) const;
    QString sessionHeadline(const SessionRecordingSummaryRecord& record) const;
    static QString sessionParticipantPillText(const SessionRecordingSummaryRecord& record);
    static QString sessionKindLabel(const SessionRecordingSummaryRecord& record);
    bool isExpanded(const QUuid& sessionID) const { return expandedSessionIDs_.contains(sessionID); }
    void toggleSessionExpansion(const QUuid& sessionID);

    // Per-session view state of the details.
    SessionTranscriptViewMode transcriptViewMode(const QUuid& sessionID) const;
    void setTranscriptViewMode(const QUuid& sessionID, SessionTranscriptViewMode mode);
    MeetingTranscriptSourceFilter transcriptSourceFilter(const QUuid& sessionID) const;
    void setTranscriptSourceFilter(const QUuid& sessionID, MeetingTranscriptSourceFilter filter);

    // The editable names: the field values, change tests, seeds and saves.
    QString sessionTitleDraft(const SessionRecordingSummaryRecord& record) const;
    void setSessionTitleDraft(const QUuid& sessionID, const QString& text);
    bool sessionTitleDraftHasChanges(const SessionRecordingSummaryRecord& record) const;
    void syncSessionTitleDraft(const QUuid& sessionID);
    void saveSessionTitleDraft(const SessionRecordingSummaryRecord& record);
    QString speakerNameDraft(const QUuid& sessionID, const SessionSpeaker& speaker) const;
    void setSpeakerNameDraft(const QUuid& sessionID, const QString& speakerID, const QString& text);
    bool speakerDraftHasChanges(const QUuid& sessionID, const SessionSpeaker& speaker) const;
    void saveSpeakerDraft(const QUuid& sessionID, const QString& speakerID);
    void syncSpeakerDrafts(const QUuid& sessionID);

    // The live transcript preview's view state.
    MeetingTranscriptSourceFilter liveTranscriptSourceFilter() const { return liveTranscriptSourceFilter_; }
    void setLiveTranscriptSourceFilter(MeetingTranscriptSourceFilter filter);
    bool followsLivePreview() const { return followsLivePreview_; }
    void setFollowsLivePreview(bool follows);
    int livePreviewJumpToken() const { return livePreviewJumpToken_; }
    void jumpToLatestLiveSegment();

    // The text trimmed of white space and line breaks, or none when nothing is left.
    static std::optional<QString> normalizedValue(const QString& text);
    static QString trimmedOrPlaceholder(const QString& text, const QString& placeholder);
    // Whole seconds, "%02d:%02d" below an hour, "%d:%02d:%02d" from there; negative and
    // not finite values count as 0.
    static QString durationString(double seconds);
    // The label of a raw speaker id without a stored name; a blank id comes back unchanged.
    static QString defaultSpeakerLabel(const QString& speakerID);
    // "Today, <time>", "Yesterday", the month and day within the current year, else the
    // medium date; all in the local time zone of `now`.
    static QString sessionDateLabel(const SessionRecordingSummaryRecord& record,
                                    const QDateTime& now = QDateTime::currentDateTime());
    static QString wordCountDescription(const SessionRecordingSummaryRecord& record);
    static QString sessionSecondaryMetadata(const SessionRecordingSummaryRecord& record, bool isTranslation);
    static QString summaryText(const SessionRecordingDetail& detail);
    // One group per speaker key in order of first appearance, of the given (already
    // filtered) segments; "unknown_system" keeps a group of its own.
    static std::vector<SessionSpeakerTranscriptGroup> transcriptGroupsBySpeaker(
        const SessionRecordingDetail& detail, const std::vector<TranscriptSegment>& segments);
    // What "Copy Transcript" puts on the clipboard for the view and source shown.
    static QString transcriptCopyText(const SessionRecordingDetail& detail, SessionTranscriptViewMode mode,
                                      MeetingTranscriptSourceFilter sourceFilter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader(QVBoxLayout* root);
    QWidget* buildToolbar();
    void refreshFrame();
    void refreshHistory();
    void refreshPreviewsControls();

    DictationMenuController& menuController_;
    platform::UserDefaults& standardDefaults_;
    bool showSessionPreviews_ = false;
    QSet<QUuid> expandedSessionIDs_;
    std::map<QUuid, SessionTranscriptViewMode> transcriptViewModes_;
    std::map<QUuid, MeetingTranscriptSourceFilter> transcriptSourceFilters_;
    MeetingTranscriptSourceFilter liveTranscriptSourceFilter_ = MeetingTranscriptSourceFilter::all;
    bool followsLivePreview_ = true;
    int livePreviewJumpToken_ = 0;
    std::map<QUuid, QString> sessionTitleDrafts_;
    std::map<SessionSpeakerDraftKey, QString> speakerNameDrafts_;
    SessionTypeFilter sessionTypeFilter_ = SessionTypeFilter::all;
    QString sessionSearchQuery_;

    QLabel* subtitle_ = nullptr;
    QPushButton* headerPreviewsButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    ActiveSessionCard* activeSessionCard_ = nullptr;
    QWidget* toolbar_ = nullptr;
    SessionsSegmentedPicker* typeFilter_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QPushButton* clearSearch_ = nullptr;
    QPushButton* previewsToggle_ = nullptr;
    ZanIcon* previewsLockFill_ = nullptr;
    ZanIcon* previewsLock_ = nullptr;
    QLabel* previewsToggleText_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    QWidget* emptyState_ = nullptr;
    std::map<QUuid, SessionHistoryRow*> rows_;
    // What the list shows now: the rows' sessions in order, or the empty state of a filter.
    std::vector<QUuid> shownIDs_;
    std::optional<SessionTypeFilter> shownEmptyState_;
    std::vector<QWidget*> separators_;
    QWidget* warningCard_ = nullptr;
    QLabel* warningText_ = nullptr;
};

// The raw values are also the labels the panel shows.
QString toRawValue(SessionsPanel::SessionTypeFilter filter);
std::optional<SessionsPanel::SessionTypeFilter> sessionTypeFilterFromRawValue(const QString& raw);
QString toRawValue(SessionsPanel::SessionTranscriptViewMode mode);
std::optional<SessionsPanel::SessionTranscriptViewMode> sessionTranscriptViewModeFromRawValue(const QString& raw);

} // namespace rezuror
