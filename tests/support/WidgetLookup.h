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

} // namespace rezuror::test
