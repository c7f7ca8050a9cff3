#pragma once

class QWidget;

namespace rezuror {

// A widget that joins a window joins the end of its focus chain, after every widget that was
// there before, whatever its place on screen. A view built the first time it is shown (a tab,
// an overlay) would so be reached with Tab only after the widgets that follow it on screen.
// This moves the tab-focusable widgets of `subtree`, in their present order, to just before
// `successor`'s first tab-focusable widget, which stays where it was.
void placeInFocusChainBefore(QWidget* subtree, QWidget* successor);

} // namespace rezuror
