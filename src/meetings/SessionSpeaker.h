#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// One speaker of a finished session, derived from the speaker keys of its segments.
struct SessionSpeaker {
    QUuid id; // new whenever a session's speakers are built
    QUuid sessionID;
    QString speakerID;                  // the key shared with the segments; unique within a session
    std::optional<QString> displayName; // the name the user gave, the only field that changes
    bool isCurrentUser = false;         // the key is "you", ignoring case
    double firstSeenOffsetSeconds = 0;
    double lastSeenOffsetSeconds = 0;
    int segmentCount = 0;

    bool operator==(const SessionSpeaker&) const = default;

    // Keys "id", "sessionID", "speakerID", "displayName" (only when present),
    // "isCurrentUser", "firstSeenOffsetSeconds", "lastSeenOffsetSeconds", "segmentCount".
    QJsonObject toJson() const;
    static std::optional<SessionSpeaker> fromJson(const QJsonValue& value);
};

// Speaker order: first appearance, then the key in code-point order.
bool precedesInSpeakerOrder(const SessionSpeaker& a, const SessionSpeaker& b);
void sortInSpeakerOrder(std::vector<SessionSpeaker>& speakers);

// Whether a speaker key names the local user.
bool isCurrentUserSpeakerKey(const QString& speakerID);

} // namespace rezuror
