#pragma once

#include "app/DictationHotkey.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace rezuror {

// The lines to paste where the desktop binds no shortcut for the program: sway's bindsym
// lines for the chosen shortcut and the command of GNOME's custom shortcuts. The Dictation
// settings and the setup wizard show the same lines, each in its own look. Refilled in place.
class DesktopBindingLines : public QWidget {
public:
    // Makes a label in the owner's look: `primary` for the lines to copy, else explanations.
    using LabelMaker = std::function<QLabel*(const QString& text, bool primary)>;

    explicit DesktopBindingLines(const LabelMaker& makeLabel, QWidget* parent = nullptr);

    void showLinesFor(const DictationHotkey& hotkey);

private:
    QLabel* swayBindings_ = nullptr;
    QLabel* toggleCommand_ = nullptr;
};

} // namespace rezuror
