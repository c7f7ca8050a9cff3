#pragma once

#include "transcription/LiveTranslationMode.h"

#include <QByteArray>

#include <optional>

namespace rezuror {

// The persisted live-translation document: {"mode":{"isEnabled":…,"sourceLanguage":…,
// "targetLanguage":…}}, languages as raw values.
struct LiveTranslationSettings {
    LiveTranslationMode mode;

    // English is the only target an enabled mode supports in this version; a disabled mode
    // keeps whatever target it has.
    static bool isSupportedTarget(LiveTranslationLanguage language);
    LiveTranslationSettings normalizedForCurrentCapabilities() const;

    QByteArray encoded() const;
    // Every key is required; a language that is no raw value, or a value of the wrong type,
    // fails the whole document.
    static std::optional<LiveTranslationSettings> decoded(const QByteArray& data);

    friend bool operator==(const LiveTranslationSettings&,
                           const LiveTranslationSettings&) = default;
};

} // namespace rezuror
