#pragma once

#include "platform/input/PasteKeystrokeSynthesizer.h"

#include <functional>
#include <optional>

namespace rezuror::platform {

// Counts paste keystrokes instead of posting them; tests choose availability and failure
// and may hook a reaction (a test's "target application" reading the pasteboard).
class InMemoryPasteKeystrokeSynthesizer : public PasteKeystrokeSynthesizer {
public:
    ~InMemoryPasteKeystrokeSynthesizer() override;

    bool isAvailable() override { return available_; }
    bool postPasteKeystroke(PasteShortcut shortcut) override;

    void setAvailable(bool available) { available_ = available; }
    void setFailsToPost(bool fails) { failsToPost_ = fails; }
    void setOnPaste(std::function<void()> onPaste) { onPaste_ = std::move(onPaste); }
    int postedCount() const { return postedCount_; }
    // The shortcut of the last paste posted; none before the first.
    std::optional<PasteShortcut> lastShortcut() const { return lastShortcut_; }

private:
    bool available_ = true;
    bool failsToPost_ = false;
    int postedCount_ = 0;
    std::optional<PasteShortcut> lastShortcut_;
    std::function<void()> onPaste_;
};

} // namespace rezuror::platform
