#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The 61 icons of the design kit. The raw value is the file stem of the icon's SVG:
// "zan-" and the icon word in hyphenated lower case.
enum class ZanIconName {
    home, homeFill, dictionary, clipboard, sessions, support, mic, micFill, brain, globe,
    waveform, video, terminal, handRaised, handRaisedFill, personCircle, creditCard, chartLine,
    waveformCircle, waveformCircleFill, bell, bellFill, chartBar, chartBarFill, check,
    checkCircle, checkCircleFill, checkSeal, checkSealFill, x, xCircle, xCircleFill, circle,
    warning, warningFill, search, gear, star, starFill, copy, pencil, trash, lock, lockFill,
    arrowDownCircle, plus, chevronUp, chevronDown, chevronRight, chevronUpDown, desktop,
    keyboard, macWindow, handTap, waveformMic, bubble, bubbleFill, waveformECG, personWarning,
    sparkle, sparkleFill,
};

QString toRawValue(ZanIconName name);
// Exactly one of the 61 raw values (case-sensitive); anything else gives none.
std::optional<ZanIconName> zanIconNameFromRawValue(const QString& rawValue);
// In declaration order.
const std::array<ZanIconName, 61>& allZanIconNames();

} // namespace rezuror
