#pragma once

#include "cloud/ResponseDecodingError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

namespace rezuror {

// The reply document of Deepgram's listen request. Only the transcript of the first
// alternative of the first channel is used; every member may be absent or null, but one of
// the wrong type makes the whole document unreadable.
namespace DeepgramListenResponse {

// That transcript, untrimmed; no value when any step of the path is absent or empty.
std::expected<std::optional<QString>, ResponseDecodingError> bestTranscript(const QByteArray& body);

} // namespace DeepgramListenResponse

} // namespace rezuror
