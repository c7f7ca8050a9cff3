#pragma once

#include "sessions/SessionRecordingDetail.h"

#include <QUuid>
#include <QWidget>

#include <map>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class SessionTranscriptSection;
class SessionsPanel;
class TranslationSideBySideSection;

// The details of an expanded saved session: a loading row until its detail is loaded; then
// the metadata (editable title, facts) and, for a meeting, the summary, the notes typed
// beside it, the editable speaker names and the transcript, or for a translation the original and translation side by side.
// The fields show the panel's drafts and keep their cursor while the user types.
class SessionDetailsView final : public QWidget {
    Q_OBJECT
public:
    SessionDetailsView(SessionsPanel& panel, const QUuid& sessionID, QWidget* parent = nullptr);

    void refresh(const SessionRecordingSummaryRecord& record);

private:
    struct SpeakerRow {
        QWidget* row = nullptr;
        QLineEdit* field = nullptr;
        QPushButton* save = nullptr;
    };

    void refreshSpeakers(const SessionRecordingDetail& detail);

    SessionsPanel& panel_;
    QUuid sessionID_;
    std::optional<SessionRecordingSummaryRecord> record_;
    QWidget* loading_ = nullptr;
    QWidget* sections_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    QPushButton* saveTitle_ = nullptr;
    QLabel* facts_ = nullptr;
    QWidget* summarySection_ = nullptr;
    QPushButton* askAgent_ = nullptr;
    QLabel* summaryText_ = nullptr;
    QWidget* notesSection_ = nullptr;
    QLabel* notesText_ = nullptr;
    QWidget* speakersSection_ = nullptr;
    QVBoxLayout* speakerRows_ = nullptr;
    std::vector<QString> shownSpeakerIDs_;
    std::map<QString, SpeakerRow> speakerRowsByID_;
    SessionTranscriptSection* transcript_ = nullptr;
    TranslationSideBySideSection* translation_ = nullptr;
};

} // namespace rezuror
