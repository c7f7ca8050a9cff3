#pragma once

#include <functional>

class QObject;

namespace rezuror::platform {

// Which paste shortcut to type. Terminal emulators read Ctrl+V as a literal ^V for the
// program running in them and paste on Ctrl+Shift+V; a stock xterm has neither and pastes
// the PRIMARY selection on Shift+Insert.
enum class PasteShortcut { controlV, controlShiftV, shiftInsert };

// Told around every burst of keys the program types itself, so that whoever listens to the
// keyboard (the global shortcuts) can tell those keys from the user's own. Both run on the
// thread that posts the keys, `before` ahead of the first event and `after` once the display
// has taken the last one.
struct SyntheticKeyFence {
    std::function<void()> before;
    std::function<void()> after;
};

// Posts the paste shortcut into whatever window has keyboard focus, as if the user typed it.
class PasteKeystrokeSynthesizer {
public:
    virtual ~PasteKeystrokeSynthesizer();

    // Whether synthesised key events can be posted at all in this session (an X display
    // that offers the XTest extension). This is what "trusted for Accessibility" means for
    // the synthesised paste here.
    virtual bool isAvailable() = 0;
    // One press and release of the shortcut; true only when every event was posted.
    virtual bool postPasteKeystroke(PasteShortcut shortcut) = 0;
    // Whether the desktop refused the keys outright (its user said no to being asked for
    // them, or it failed the request), rather than offering none or not answering: the user
    // is told which. Only a desktop that asks its user can refuse.
    virtual bool wasRefused() const { return false; }

    // Whether the desktop must grant the keys before any goes out, and may ask its user for
    // them: postPasteKeystroke would then wait for the user's answer. Only a desktop that asks
    // its user needs a grant.
    virtual bool needsGrant() { return false; }
    // Asks the desktop for the keys without waiting for its answer. `answered` runs later on
    // the thread of `context`, once the desktop answered or its limit passed (never after
    // `context` is gone); then needsGrant() and wasRefused() say what came of it. A request
    // made while another is open waits for the same answer: the user is asked once.
    virtual void requestGrant(QObject* context, std::function<void()> answered);

    void setSyntheticKeyFence(SyntheticKeyFence fence) { fence_ = std::move(fence); }

protected:
    // Holds the fence for the life of one burst of synthesised keys.
    class FenceScope {
    public:
        explicit FenceScope(const SyntheticKeyFence& fence) : fence_(fence)
        {
            if (fence_.before)
                fence_.before();
        }
        ~FenceScope()
        {
            if (fence_.after)
                fence_.after();
        }
        FenceScope(const FenceScope&) = delete;
        FenceScope& operator=(const FenceScope&) = delete;

    private:
        const SyntheticKeyFence& fence_;
    };
    const SyntheticKeyFence& fence() const { return fence_; }

private:
    SyntheticKeyFence fence_;
};

} // namespace rezuror::platform
