#pragma once

#include <QString>

namespace rezuror {

// What a meeting's system audio is captured from.
struct MeetingCaptureTarget {
    enum class Kind { detectedApp, selectedApp, allSystemAudio, unavailable };

    Kind kind = Kind::unavailable;
    QString name; // the application's display name, for detectedApp and selectedApp

    static MeetingCaptureTarget detectedApp(QString name) { return {Kind::detectedApp, std::move(name)}; }
    static MeetingCaptureTarget selectedApp(QString name) { return {Kind::selectedApp, std::move(name)}; }
    static MeetingCaptureTarget allSystemAudio() { return {Kind::allSystemAudio, {}}; }
    static MeetingCaptureTarget unavailable() { return {Kind::unavailable, {}}; }

    bool operator==(const MeetingCaptureTarget&) const = default;
};

} // namespace rezuror
