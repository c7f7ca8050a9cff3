#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rezuror::test {

// A name or text that is `text` exactly, for the lookups below.
inline QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

// The program's own windows as a screen reader or the user's pointer meets them: found on
// the accessibility bus by what they say, and pressed through their default action. The
// program is driven through its visible controls, not through any test entry point.
class AccessibleControls {
public:
    explicit AccessibleControls(qint64 processIdentifier);

    // Presses the first control (push button, menu item, check box, list item, …) whose
    // accessible name matches, showing in any window of the process.
    std::expected<void, QString> press(const QRegularExpression& name);
    // Presses the control whose name matches `control` and that stands in the same row
    // (the same parent) as an object named like `label`: "Download" beside a model's name.
    std::expected<void, QString> pressBeside(const QRegularExpression& label,
                                             const QRegularExpression& control);
    // Whether an object named like `label` stands in the same row (the same parent) as an
    // object named like `other`: a row's line beside the row's own button.
    bool showsBeside(const QRegularExpression& label, const QRegularExpression& other);
    // Puts `text` into the first editable text field whose accessible name matches, as a
    // screen reader's user does (the field announces the change as typed text would).
    std::expected<void, QString> setText(const QRegularExpression& name, const QString& text);
    // The text of the first editable text field whose accessible name matches, or none when
    // no such field shows or it is a password field, whose text is never shown.
    std::optional<QString> fieldText(const QRegularExpression& name);
    // Whether some object of the process has a matching name or text.
    bool shows(const QRegularExpression& text);
    // The current value of the first object named like `name` that has one (a level, a
    // progress), or none.
    std::optional<double> currentValue(const QRegularExpression& name);
    // Whether the first showing check box, toggle button or radio button named like `name` is
    // checked; none when no such control shows.
    std::optional<bool> isChecked(const QRegularExpression& name);
    // The full name of the first showing object whose name matches.
    std::optional<QString> nameMatching(const QRegularExpression& name);
    // The entries of the first showing combo box named or labelled like `name`, in their
    // order, and the entry it shows (the toolkit names a combo box by that entry); none when no
    // such box shows. The entries are read whether or not the list is open.
    struct Choices {
        QStringList entries;
        QString shown;
    };
    std::optional<Choices> choicesOf(const QRegularExpression& name);
    // Whether the list of that combo box is open.
    bool isListOpen(const QRegularExpression& name);
    // Opens or closes that combo box's list, as its default action does.
    std::expected<void, QString> toggleList(const QRegularExpression& name);
    // Inside the first showing object named like `container`: the name of the object that holds
    // the keyboard focus (the state a screen reader follows), and the name of the first push
    // button that can be pressed; each none when there is no such object there.
    std::optional<QString> focusedNameWithin(const QRegularExpression& container);
    std::optional<QString> firstButtonWithin(const QRegularExpression& container);
    // Whether a window of the process says it is the active one: the program has handled
    // its window gaining the focus, and with it everything that came before.
    bool hasActiveWindow();
    // Role and name of every showing object, one per line, for failure messages.
    QStringList describe();

    // Holds every showing scroll area of the process that shows a scroll bar now (a scroll
    // area lists its viewport first and then its bars' containers), as a screen reader holds
    // what it has read, and returns the child counts they report.
    QList<int> holdScrollAreasShowingABar();
    // Asks each held scroll area afresh for the last child it reported when it was held, as a
    // screen reader asks for what it remembers; returns how many requests were answered.
    int askHeldScrollAreasForTheirLastChild();

private:
    qint64 processIdentifier_;
    // The held objects (GObject references) with the child count each reported.
    std::vector<std::pair<std::shared_ptr<void>, int>> heldScrollAreas_;
};

} // namespace rezuror::test
