/*
 * Anchors the recorder interface's virtual destructor in one translation unit.
 */
#include "audio/RecordingFeedbackMonitoring.h"

namespace rezuror {

RecordingFeedbackMonitoring::~RecordingFeedbackMonitoring() = default;

} // namespace rezuror
