#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

namespace rezuror::test {

// The first button under `root` that a screen reader knows by `name`, or none.
template <typename Button = QAbstractButton>
Button* buttonNamed(const QWidget& root, const QString& name)
{
    for (Button* button : root.findChildren<Button*>())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

// The button that takes the first-run wizard under `wizard` to its next step ("Next", or
// "Skip for Now" where a step can be left for later), or none on its last step.
inline QAbstractButton* wizardStepForward(const QWidget& wizard)
{
    QAbstractButton* forward = nullptr;
    for (QAbstractButton* button : wizard.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&wizard) && button->isEnabled() &&
            (button->text() == QStringLiteral("Next") ||
             button->text() == QStringLiteral("Skip for Now")))
            forward = button;
    return forward;
}

} // namespace rezuror::test
