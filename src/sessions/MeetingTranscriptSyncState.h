#pragma once

#include <QString>

namespace rezuror {

// How the latest transcript of a running meeting reaches the agent workspaces linked to it.
struct MeetingTranscriptSyncState {
    enum class Kind { idle, scheduled, syncing, unavailable, failed };

    Kind kind = Kind::idle;
    QString message; // failed only

    static MeetingTranscriptSyncState idle() { return {Kind::idle, {}}; }
    static MeetingTranscriptSyncState scheduled() { return {Kind::scheduled, {}}; }
    static MeetingTranscriptSyncState syncing() { return {Kind::syncing, {}}; }
    static MeetingTranscriptSyncState unavailable() { return {Kind::unavailable, {}}; }
    static MeetingTranscriptSyncState failed(QString message)
    {
        return {Kind::failed, std::move(message)};
    }

    bool operator==(const MeetingTranscriptSyncState&) const = default;
};

} // namespace rezuror
