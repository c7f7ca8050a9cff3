#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace rezuror::platform {

// The general pasteboard: one plain-text value and a change count that goes up every time
// the contents change hands (cleared or written by us, or taken over by another program),
// so that a reader can tell whether the user copied something since it last looked.
//
// Used on the GUI thread only.
class Pasteboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Pasteboard() override;

    // Empties the pasteboard and raises the change count; returns the new count.
    virtual qint64 clearContents() = 0;
    // Writes the text as the only content; true when the pasteboard now holds it.
    virtual bool setString(const QString& text) = 0;
    // The plain text on the pasteboard, or no value when it holds none.
    virtual std::optional<QString> string() const = 0;
    virtual qint64 changeCount() const = 0;

    // Also offers the text as the primary selection, which some terminals paste on
    // Shift+Insert; false where there is no such selection. The change count is untouched:
    // it follows the general pasteboard only.
    virtual bool setPrimarySelectionString(const QString& text);

    // Whether what we write is there for other programs to paste whether or not one of our
    // windows has the focus. A Wayland compositor refuses the ordinary clipboard to a client
    // without focus, while the toolkit still reports the write as done.
    virtual bool servesOtherProgramsWithoutFocus() const;
};

} // namespace rezuror::platform
