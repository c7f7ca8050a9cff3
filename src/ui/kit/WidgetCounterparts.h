#pragma once

#include <QWidget>

namespace rezuror {

// A view made anew from the same state (after the desktop's look changed) is built as the
// one it replaces was: the same children in the same order. The widget at the same place
// in the new tree is the counterpart of one in the old, and it takes over what the user left
// there and the new view cannot know: how far a list was scrolled, where the keyboard was.
class WidgetCounterparts {
public:
    // The widget of `toRoot` at the place `widget` has under `fromRoot` (the same child index
    // and the same class at every level); none when `widget` is not under `fromRoot` or the
    // trees differ there.
    static QWidget* counterpart(const QWidget* fromRoot, const QWidget* widget, QWidget* toRoot);

    // Every scroll area under `fromRoot` passes its scroll positions to its counterpart under
    // `toRoot`. A counterpart not laid out to its full size yet takes a position once its
    // range reaches it, unless the user moved it first.
    static void carryScrollPositions(const QWidget* fromRoot, QWidget* toRoot);
};

} // namespace rezuror
