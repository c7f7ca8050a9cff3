#pragma once

namespace rezuror {

// The colour tones of the main window's icon tiles, in the design kit's order. Each tone
// gives a tile its fill and its glyph colour.
enum class ZanIconTone {
    home,
    dictionary,
    clipboard,
    sessions,
    support,
    settings,
    mic,
    model,
    translation,
    microphone,
    meeting,
    terminal,
    privacy,
    account,
    observability,
    hotkey,
    success,
    warning,
    neutral,
};

} // namespace rezuror
