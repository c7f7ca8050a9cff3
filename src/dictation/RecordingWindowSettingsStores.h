#pragma once

#include "dictation/RecordingWindowStyle.h"
#include "dictation/WindowAnchor.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

// The three settings of the floating recording window that survive a restart. Loads never
// fail: a missing or malformed value gives the default; saves report nothing.

class RecordingWindowAnchorStoring {
public:
    virtual ~RecordingWindowAnchorStoring() = default;
    virtual WindowAnchor loadWindowAnchor() const = 0;
    virtual void saveWindowAnchor(const WindowAnchor& anchor) = 0;
};

// "dictation.recording.window.anchor": data holding the anchor's JSON; top centre by default.
class UserDefaultsRecordingWindowAnchorStore final : public RecordingWindowAnchorStoring {
public:
    static constexpr const char* key = "dictation.recording.window.anchor";
    explicit UserDefaultsRecordingWindowAnchorStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }
    WindowAnchor loadWindowAnchor() const override;
    void saveWindowAnchor(const WindowAnchor& anchor) override;

private:
    platform::UserDefaults& userDefaults_;
};

class RecordingWindowStyleSettingsStoring {
public:
    virtual ~RecordingWindowStyleSettingsStoring() = default;
    virtual RecordingWindowStyle loadRecordingWindowStyle() const = 0;
    virtual void saveRecordingWindowStyle(RecordingWindowStyle style) = 0;
};

// "dictation.recording.window.style": the raw value; classic when absent or unrecognised.
class UserDefaultsRecordingWindowStyleSettingsStore final
    : public RecordingWindowStyleSettingsStoring {
public:
    static constexpr const char* key = "dictation.recording.window.style";
    explicit UserDefaultsRecordingWindowStyleSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }
    RecordingWindowStyle loadRecordingWindowStyle() const override;
    void saveRecordingWindowStyle(RecordingWindowStyle style) override;

private:
    platform::UserDefaults& userDefaults_;
};

// The live-translation window's text size in points; always within 12…24 once loaded.
struct LiveTranslationWindowSettings {
    static constexpr double defaultFontSize = 15;
    static constexpr double minimumFontSize = 12;
    static constexpr double maximumFontSize = 24;
    double fontSize = defaultFontSize;

    static double clampedFontSize(double size);
    bool operator==(const LiveTranslationWindowSettings&) const = default;
};

class LiveTranslationWindowSettingsStoring {
public:
    virtual ~LiveTranslationWindowSettingsStoring() = default;
    virtual LiveTranslationWindowSettings loadLiveTranslationWindowSettings() const = 0;
    virtual void
    saveLiveTranslationWindowSettings(const LiveTranslationWindowSettings& settings) = 0;
};

// "dictation.recording.window.translation.font.size": a number; 15 when absent or not a
// number, then clamped to 12…24.
class UserDefaultsLiveTranslationWindowSettingsStore final
    : public LiveTranslationWindowSettingsStoring {
public:
    static constexpr const char* key = "dictation.recording.window.translation.font.size";
    explicit UserDefaultsLiveTranslationWindowSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }
    LiveTranslationWindowSettings loadLiveTranslationWindowSettings() const override;
    void saveLiveTranslationWindowSettings(const LiveTranslationWindowSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
