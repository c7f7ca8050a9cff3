#pragma once

#include "audio/MicrophoneInputDevice.h"
#include "platform/audio/AudioHardware.h"

#include <QDateTime>
#include <QString>

#include <optional>

// How the diagnostics reports write their values; shared by the microphone report and the
// support report so that both read the same.
namespace rezuror::diagnostics_text {

// A value that is not there reads "none", as the reports' other empty values do.
inline QString orNone(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("none"));
}

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString boolText(std::optional<bool> value)
{
    if (!value)
        return QStringLiteral("none");
    return boolText(*value);
}

inline bool isBluetooth(const MicrophoneInputDevice& device)
{
    return device.transportType == platform::AudioTransportType::bluetooth;
}

// Internet date-time in UTC with milliseconds: 2026-12-15T22:30:05.120Z.
inline QString timestampText(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace rezuror::diagnostics_text
