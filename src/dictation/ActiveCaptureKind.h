#pragma once

namespace rezuror {

// What the running capture is.
enum class ActiveCaptureKind { dictation, translation, meeting };

} // namespace rezuror
