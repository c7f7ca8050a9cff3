#pragma once

class QWidget;

namespace rezuror {

// Empties every hidden-text field under `root` (a key typed and not saved), its undo history
// included. A view that goes calls it before it leaves: it lingers, hidden, until the event
// loop is back, and a secret the user did not save must not outlive the view it was typed in.
void forgetTypedSecrets(QWidget& root);

} // namespace rezuror
