#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <optional>

namespace rezuror {

// RMS and peak levels of one PCM buffer in dBFS, for every linear PCM layout: samples are
// normalised to -1...1 first. Levels never fall below -120 dB (amplitude 0.000001). No
// value for an empty buffer, a format without channels, or data that cannot be read
// (unsigned or odd-width integers).
namespace PCMLevelNormalization {

std::optional<double> rmsDecibelLevel(const platform::AudioPCMBuffer& buffer);
std::optional<double> peakDecibelLevel(const platform::AudioPCMBuffer& buffer);

// The level every meter shows: -60 dBFS and below is 0, 0 dBFS is 1, linear between;
// an unmeasurable buffer shows 0.
double meterLevel(std::optional<double> decibels);

} // namespace PCMLevelNormalization

} // namespace rezuror
