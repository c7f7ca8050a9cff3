#include "ui/kit/TypedSecrets.h"

#include <QLineEdit>

namespace rezuror {

void forgetTypedSecrets(QWidget& root)
{
    for (QLineEdit* field : root.findChildren<QLineEdit*>()) {
        if (field->echoMode() == QLineEdit::Normal || field->text().isEmpty())
            continue;
        // setText, not clear(): clear() can be undone, so the text would stay in its history.
        field->setText(QString());
    }
}

} // namespace rezuror
