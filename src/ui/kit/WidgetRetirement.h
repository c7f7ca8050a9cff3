#pragma once

class QLayout;
class QWidget;

namespace rezuror {

// The one rule of every view of the program for widgets that go: a widget that a screen
// reader may hold is never deleted during the event that retires it. Qt 6.4's AT-SPI bridge
// ends the program when a request of the accessibility bus reaches an object deleted under
// it, and such a request may already be on its way while the click, key or controller signal
// that retires the widget is handled. So a widget that goes is hidden at once (a screen
// reader hears it leave and the layout closes the gap), taken out of the layout that holds
// it, and deleted once the event loop is back (holding a button pressed a moment ago, once
// that button's click has come). Views refill the widgets that stay rather than make them
// anew; only those that leave go this way.
void retireWidget(QWidget* widget);

// Takes every item out of `layout`, nested layouts included: widgets are retired as above,
// spacers and the layout items themselves are deleted at once (no screen reader sees them).
void retireLayoutItems(QLayout* layout);

} // namespace rezuror
