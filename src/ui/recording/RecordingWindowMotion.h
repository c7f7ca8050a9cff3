#pragma once

namespace rezuror {

// Whether the desktop asks for reduced motion: REZUROR_REDUCE_MOTION set to 1 or 0 decides;
// otherwise GNOME's "enable-animations" switched off means reduce. Read once per process.
class RecordingWindowMotion {
public:
    RecordingWindowMotion() = delete;
    static bool reduceMotion();
};

} // namespace rezuror
