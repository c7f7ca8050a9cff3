// A small Qt window with a line edit, a text edit and a password field, driven by the
// tests through line commands on stdin and answering on stdout. The tests reach its
// fields through the accessibility bus and check what happened through this channel,
// which does not go through the accessibility layer under test.
//
// Commands (text arguments are percent-encoded, offsets and lengths in UTF-16 units):
//   set <field> <text>              replace the field's whole text
//   clear <field>                   empty the field
//   select <field> <start> <length> focus the field and select that range
//   focus <field>                   give the field keyboard focus
//   get <field>                     answers "value <field> <text>"
//   selection <field>               answers "selection <field> <start> <length>"
//   maxlength <field> <count>       limits a line field to that many characters
//   activate                        raise and activate the window
//   active                          answers "active 1" once the window holds the keyboard
//                                   focus as the toolkit sees it (its focus-in arrived),
//                                   "active 0" before
//   times <field>                   answers "times <field> <paste> <change>": when the last
//                                   Ctrl+V reached the window and when the field's text last
//                                   changed, in ms of the monotonic clock (-1 before any), so
//                                   that a benchmark can tell the paste keys' trip from the
//                                   clipboard's
// Fields: line, area, password, plain. `plain` shows the accessibility bus no text and no
// editable state, as a terminal or a toolkit's own drawing does: it takes text only by a
// paste, from the clipboard. Every command is answered with one line; errors start with
// "error".
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <functional>
#include <cstdio>
#include <unistd.h>

namespace {

// steady_clock is CLOCK_MONOTONIC on Linux: one time line for every process of the machine.
qint64 monotonicMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Text that only a paste puts in, kept out of the accessibility layer.
class PlainPasteField : public QWidget {
public:
    explicit PlainPasteField(QWidget* parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(24);
    }
    const QString& text() const { return text_; }
    void setText(const QString& text)
    {
        text_ = text;
        if (onChange)
            onChange();
    }
    std::function<void()> onChange;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Paste))
            setText(text_ + QGuiApplication::clipboard()->text());
        else
            QWidget::keyPressEvent(event);
    }

private:
    QString text_;
};

class TargetWindow : public QWidget {
public:
    TargetWindow()
    {
        setWindowTitle(QStringLiteral("Rezuror text target"));
        auto* layout = new QVBoxLayout(this);
        line_ = new QLineEdit(this);
        line_->setObjectName(QStringLiteral("line"));
        area_ = new QTextEdit(this);
        area_->setObjectName(QStringLiteral("area"));
        area_->setAcceptRichText(false);
        password_ = new QLineEdit(this);
        password_->setObjectName(QStringLiteral("password"));
        password_->setEchoMode(QLineEdit::Password);
        plain_ = new PlainPasteField(this);
        plain_->setObjectName(QStringLiteral("plain"));
        plain_->onChange = [this] { noteChange(plain_); };
        layout->addWidget(line_);
        layout->addWidget(area_);
        layout->addWidget(password_);
        layout->addWidget(plain_);
        resize(480, 320);
        for (QLineEdit* edit : {line_, password_})
            connect(edit, &QLineEdit::textChanged, this, [this, edit] { noteChange(edit); });
        connect(area_, &QTextEdit::textChanged, this, [this] { noteChange(area_); });
        qApp->installEventFilter(this);
    }

    QString handle(const QByteArray& command)
    {
        const QList<QByteArray> words = command.trimmed().split(' ');
        if (words.isEmpty() || words.first().isEmpty()) {
            return QStringLiteral("error empty command");
        }
        const QByteArray verb = words.first();
        if (verb == "activate") {
            raise();
            activateWindow();
            return QStringLiteral("ok");
        }
        if (verb == "active") {
            return QStringLiteral("active %1").arg(isActiveWindow() ? 1 : 0);
        }
        if (words.size() < 2) {
            return QStringLiteral("error missing field");
        }
        QWidget* field = fieldNamed(words.at(1));
        if (field == nullptr) {
            return QStringLiteral("error unknown field");
        }
        if (verb == "set" && words.size() == 3) {
            setText(field, QString::fromUtf8(QByteArray::fromPercentEncoding(words.at(2))));
            return QStringLiteral("ok");
        }
        if (verb == "select" && words.size() == 4) {
            field->setFocus(Qt::OtherFocusReason);
            select(field, words.at(2).toInt(), words.at(3).toInt());
            return QStringLiteral("ok");
        }
        if (verb == "clear") {
            setText(field, QString());
            return QStringLiteral("ok");
        }
        if (verb == "focus") {
            field->setFocus(Qt::OtherFocusReason);
            return QStringLiteral("ok");
        }
        if (verb == "maxlength" && words.size() == 3) {
            auto* edit = qobject_cast<QLineEdit*>(field);
            if (edit == nullptr) {
                return QStringLiteral("error not a line field");
            }
            edit->setMaxLength(words.at(2).toInt());
            return QStringLiteral("ok");
        }
        if (verb == "get") {
            return QStringLiteral("value %1 %2")
                .arg(QString::fromUtf8(words.at(1)),
                     QString::fromUtf8(text(field).toUtf8().toPercentEncoding()));
        }
        if (verb == "times") {
            return QStringLiteral("times %1 %2 %3")
                .arg(QString::fromUtf8(words.at(1)))
                .arg(pasteKeyAt_)
                .arg(changedAt_.value(field, -1));
        }
        if (verb == "selection") {
            const auto [start, length] = selection(field);
            return QStringLiteral("selection %1 %2 %3")
                .arg(QString::fromUtf8(words.at(1)))
                .arg(start)
                .arg(length);
        }
        return QStringLiteral("error unknown command");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            pasteKeyAt_ = monotonicMilliseconds();
        return QWidget::eventFilter(watched, event);
    }

private:
    void noteChange(QWidget* field) { changedAt_.insert(field, monotonicMilliseconds()); }

    QWidget* fieldNamed(const QByteArray& name) const
    {
        if (name == "line") {
            return line_;
        }
        if (name == "area") {
            return area_;
        }
        if (name == "password") {
            return password_;
        }
        if (name == "plain") {
            return plain_;
        }
        return nullptr;
    }

    static void setText(QWidget* field, const QString& text)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->setText(text);
        } else if (auto* area = qobject_cast<QTextEdit*>(field)) {
            area->setPlainText(text);
        } else if (auto* plain = dynamic_cast<PlainPasteField*>(field)) {
            plain->setText(text);
        }
    }

    static QString text(QWidget* field)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            return edit->text();
        }
        if (auto* plain = dynamic_cast<PlainPasteField*>(field)) {
            return plain->text();
        }
        return static_cast<QTextEdit*>(field)->toPlainText();
    }

    static void select(QWidget* field, int start, int length)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->setSelection(start, length);
            return;
        }
        auto* area = qobject_cast<QTextEdit*>(field);
        if (area == nullptr) {
            return; // the plain field has no caret
        }
        QTextCursor cursor = area->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
    }

    static std::pair<int, int> selection(QWidget* field)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            if (!edit->hasSelectedText()) {
                return {edit->cursorPosition(), 0};
            }
            return {edit->selectionStart(), edit->selectionLength()};
        }
        auto* area = qobject_cast<QTextEdit*>(field);
        if (area == nullptr) {
            return {0, 0};
        }
        const QTextCursor cursor = area->textCursor();
        return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }

    QLineEdit* line_ = nullptr;
    QTextEdit* area_ = nullptr;
    QLineEdit* password_ = nullptr;
    PlainPasteField* plain_ = nullptr;
    qint64 pasteKeyAt_ = -1;
    QHash<QWidget*, qint64> changedAt_;
};

void answer(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // The accessibility bridge must be on whatever the desktop says, because the tests
    // reach this window only through it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QAccessible::setActive(true);
    TargetWindow window;
    window.show();
    window.raise();
    window.activateWindow();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<qsizetype>(count));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end);
            pending.remove(0, end + 1);
            answer(window.handle(command));
        }
    });
    answer(QStringLiteral("ready %1").arg(QCoreApplication::applicationPid()));
    return app.exec();
}
