#pragma once

#include "sessions/SessionRecordingSummaryRecord.h"

#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;

namespace rezuror {

class SessionDetailsView;
class SessionsPanel;
class ZanIcon;

// One saved session in the history list: the row button (kind tile, date and kind, headline
// and secondary line, duration, participant pill, chevron) that expands it, and below a
// divider its details while it is expanded. The row asks the controller for its session's
// detail once it is shown.
class SessionHistoryRow final : public QWidget {
    Q_OBJECT
public:
    SessionHistoryRow(SessionsPanel& panel, const QUuid& sessionID, QWidget* parent = nullptr);

    void refresh(const SessionRecordingSummaryRecord& record);
    QPushButton* rowButton() const { return rowButton_; }
    SessionDetailsView* details() const { return details_; }
    QString headlineText() const;

private:
    SessionsPanel& panel_;
    QUuid sessionID_;
    QPushButton* rowButton_ = nullptr;
    ZanIcon* globeTile_ = nullptr;
    ZanIcon* meetingTile_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* kind_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* secondary_ = nullptr;
    QLabel* duration_ = nullptr;
    QLabel* pill_ = nullptr;
    ZanIcon* chevronUp_ = nullptr;
    ZanIcon* chevronDown_ = nullptr;
    QWidget* divider_ = nullptr;
    SessionDetailsView* details_ = nullptr;
};

} // namespace rezuror
