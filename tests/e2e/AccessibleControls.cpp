#include "e2e/AccessibleControls.h"

#include <atspi/atspi.h>

#include <functional>
#include <initializer_list>
#include <memory>

namespace rezuror::test {

namespace {

// A GObject reference released at the end of its scope.
template <typename T> struct Held {
    T* object = nullptr;
    explicit Held(T* value) : object(value) {}
    ~Held()
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

QString takeString(gchar* value)
{
    const QString text = QString::fromUtf8(value != nullptr ? value : "");
    g_free(value);
    return text;
}

bool isShowing(AtspiAccessible* object)
{
    Held<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states.object != nullptr && atspi_state_set_contains(states.object, ATSPI_STATE_SHOWING);
}

// Calls `visit` with each application object of the process until it returns true.
void forEachApplication(AtspiAccessible* desktop, qint64 processIdentifier,
                        const std::function<bool(AtspiAccessible*)>& visit)
{
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint index = 0; index < applications; ++index) {
        Held<AtspiAccessible> application(
            atspi_accessible_get_child_at_index(desktop, index, nullptr));
        if (application.object == nullptr ||
            static_cast<qint64>(atspi_accessible_get_process_id(application.object, nullptr)) !=
                processIdentifier) {
            continue;
        }
        if (visit(application.object)) {
            return;
        }
    }
}

// Depth-first over the showing objects of the applications of the process; `visit` returns
// true to stop. A bound keeps a broken tree from running on.
void walkProcess(qint64 processIdentifier,
                 const std::function<bool(AtspiAccessible*, int depth)>& visit)
{
    atspi_init();
    Held<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (desktop.object == nullptr) {
        return;
    }
    int visited = 0;
    std::function<bool(AtspiAccessible*, int)> walk = [&](AtspiAccessible* object, int depth) {
        if (++visited > 20000 || depth > 40) {
            return true;
        }
        if (visit(object, depth)) {
            return true;
        }
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint index = 0; index < count; ++index) {
            Held<AtspiAccessible> child(
                atspi_accessible_get_child_at_index(object, index, nullptr));
            if (child.object != nullptr && isShowing(child.object) &&
                walk(child.object, depth + 1)) {
                return true;
            }
        }
        return false;
    };
    forEachApplication(desktop.object, processIdentifier,
                       [&](AtspiAccessible* application) { return walk(application, 0); });
}

QString nameOf(AtspiAccessible* object)
{
    return takeString(atspi_accessible_get_name(object, nullptr));
}

QString textOf(AtspiAccessible* object)
{
    Held<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (text.object == nullptr) {
        return {};
    }
    return takeString(atspi_text_get_text(text.object, 0, -1, nullptr));
}

std::expected<void, QString> pressObject(AtspiAccessible* object)
{
    Held<AtspiAction> action(atspi_accessible_get_action_iface(object));
    if (action.object == nullptr || atspi_action_get_n_actions(action.object, nullptr) < 1) {
        return std::unexpected(QStringLiteral("\"%1\" has no action").arg(nameOf(object)));
    }
    GError* error = nullptr;
    if (!atspi_action_do_action(action.object, 0, &error)) {
        const QString message = QString::fromUtf8(error != nullptr ? error->message : "");
        g_clear_error(&error);
        return std::unexpected(
            QStringLiteral("pressing \"%1\" failed: %2").arg(nameOf(object), message));
    }
    return {};
}

bool hasAction(AtspiAccessible* object)
{
    Held<AtspiAction> action(atspi_accessible_get_action_iface(object));
    return action.object != nullptr && atspi_action_get_n_actions(action.object, nullptr) > 0;
}

// Whether a label of the object (its labelled-by relation, as a screen reader reads it) is
// named like `name`.
bool isLabelledLike(AtspiAccessible* object, const QRegularExpression& name)
{
    GArray* relations = atspi_accessible_get_relation_set(object, nullptr);
    if (relations == nullptr) {
        return false;
    }
    bool labelled = false;
    for (guint index = 0; index < relations->len && !labelled; ++index) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, index);
        if (atspi_relation_get_relation_type(relation) != ATSPI_RELATION_LABELLED_BY) {
            continue;
        }
        for (gint target = 0; target < atspi_relation_get_n_targets(relation) && !labelled;
             ++target) {
            Held<AtspiAccessible> label(atspi_relation_get_target(relation, target));
            labelled = label.object != nullptr && name.match(nameOf(label.object)).hasMatch();
        }
    }
    for (guint index = 0; index < relations->len; ++index) {
        g_object_unref(g_array_index(relations, AtspiRelation*, index));
    }
    g_array_free(relations, TRUE);
    return labelled;
}

// Calls `visit` with the first showing combo box of the process named or labelled like
// `name`. The toolkit names a combo box by its current entry and says what it is for through
// its label.
void withComboBox(qint64 processIdentifier, const QRegularExpression& name,
                  const std::function<void(AtspiAccessible*)>& visit)
{
    walkProcess(processIdentifier, [&](AtspiAccessible* object, int) {
        if (atspi_accessible_get_role(object, nullptr) != ATSPI_ROLE_COMBO_BOX ||
            (!name.match(nameOf(object)).hasMatch() && !isLabelledLike(object, name))) {
            return false;
        }
        visit(object);
        return true;
    });
}

// The list a combo box holds its entries in: its first child with the list role.
std::shared_ptr<AtspiAccessible> entryListOf(AtspiAccessible* comboBox)
{
    const gint count = atspi_accessible_get_child_count(comboBox, nullptr);
    for (gint index = 0; index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(comboBox, index, nullptr);
        if (child == nullptr) {
            continue;
        }
        if (atspi_accessible_get_role(child, nullptr) == ATSPI_ROLE_LIST) {
            return std::shared_ptr<AtspiAccessible>(child, g_object_unref);
        }
        g_object_unref(child);
    }
    return nullptr;
}

} // namespace

AccessibleControls::AccessibleControls(qint64 processIdentifier)
    : processIdentifier_(processIdentifier)
{
}

std::expected<void, QString> AccessibleControls::press(const QRegularExpression& name)
{
    std::expected<void, QString> outcome =
        std::unexpected(QStringLiteral("no control named like \"%1\"").arg(name.pattern()));
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        if (!name.match(nameOf(object)).hasMatch() || !hasAction(object)) {
            return false;
        }
        outcome = pressObject(object);
        return true;
    });
    return outcome;
}

namespace {

// Calls `take` with each sibling of each object named like `label` (the objects of its row),
// until `take` returns true; returns whether it did.
bool takeBeside(qint64 processIdentifier, const QRegularExpression& label,
                const std::function<bool(AtspiAccessible* object, AtspiAccessible* sibling)>& take)
{
    bool taken = false;
    walkProcess(processIdentifier, [&](AtspiAccessible* object, int) {
        if (!label.match(nameOf(object)).hasMatch() && !label.match(textOf(object)).hasMatch()) {
            return false;
        }
        Held<AtspiAccessible> row(atspi_accessible_get_parent(object, nullptr));
        if (row.object == nullptr) {
            return false;
        }
        const gint count = atspi_accessible_get_child_count(row.object, nullptr);
        for (gint index = 0; index < count; ++index) {
            Held<AtspiAccessible> sibling(
                atspi_accessible_get_child_at_index(row.object, index, nullptr));
            if (sibling.object != nullptr && take(object, sibling.object)) {
                taken = true;
                return true;
            }
        }
        return false;
    });
    return taken;
}

} // namespace

std::expected<void, QString> AccessibleControls::pressBeside(const QRegularExpression& label,
                                                             const QRegularExpression& control)
{
    std::expected<void, QString> outcome = std::unexpected(
        QStringLiteral("no \"%1\" beside \"%2\"").arg(control.pattern(), label.pattern()));
    takeBeside(processIdentifier_, label, [&](AtspiAccessible*, AtspiAccessible* sibling) {
        if (!control.match(nameOf(sibling)).hasMatch() || !hasAction(sibling)) {
            return false;
        }
        outcome = pressObject(sibling);
        return true;
    });
    return outcome;
}

bool AccessibleControls::showsBeside(const QRegularExpression& label,
                                     const QRegularExpression& other)
{
    return takeBeside(processIdentifier_, label,
                      [&](AtspiAccessible* object, AtspiAccessible* sibling) {
                          return sibling != object && other.match(nameOf(sibling)).hasMatch();
                      });
}

std::expected<void, QString> AccessibleControls::setText(const QRegularExpression& name,
                                                         const QString& text)
{
    std::expected<void, QString> outcome =
        std::unexpected(QStringLiteral("no text field named like \"%1\"").arg(name.pattern()));
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        if (!name.match(nameOf(object)).hasMatch()) {
            return false;
        }
        Held<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
        if (editable.object == nullptr) {
            return false;
        }
        GError* error = nullptr;
        if (!atspi_editable_text_set_text_contents(editable.object, text.toUtf8().constData(),
                                                   &error)) {
            outcome =
                std::unexpected(QStringLiteral("the field refused the text: %1")
                                    .arg(error ? QString::fromUtf8(error->message) : QString()));
            if (error) {
                g_error_free(error);
            }
        } else {
            outcome = {};
        }
        return true;
    });
    return outcome;
}

bool AccessibleControls::shows(const QRegularExpression& text)
{
    bool found = false;
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        found = text.match(nameOf(object)).hasMatch() || text.match(textOf(object)).hasMatch();
        return found;
    });
    return found;
}

std::optional<double> AccessibleControls::currentValue(const QRegularExpression& name)
{
    std::optional<double> value;
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        if (!name.match(nameOf(object)).hasMatch()) {
            return false;
        }
        Held<AtspiValue> held(atspi_accessible_get_value_iface(object));
        if (held.object == nullptr) {
            return false;
        }
        value = atspi_value_get_current_value(held.object, nullptr);
        return true;
    });
    return value;
}

std::optional<bool> AccessibleControls::isChecked(const QRegularExpression& name)
{
    std::optional<bool> checked;
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        if (!name.match(nameOf(object)).hasMatch()) {
            return false;
        }
        // The toolkit's bridge reports no "checkable" state; the role tells a switch.
        const AtspiRole role = atspi_accessible_get_role(object, nullptr);
        if (role != ATSPI_ROLE_CHECK_BOX && role != ATSPI_ROLE_TOGGLE_BUTTON &&
            role != ATSPI_ROLE_RADIO_BUTTON && role != ATSPI_ROLE_CHECK_MENU_ITEM) {
            return false;
        }
        Held<AtspiStateSet> states(atspi_accessible_get_state_set(object));
        if (states.object == nullptr) {
            return false;
        }
        checked = atspi_state_set_contains(states.object, ATSPI_STATE_CHECKED);
        return true;
    });
    return checked;
}

std::optional<QString> AccessibleControls::fieldText(const QRegularExpression& name)
{
    std::optional<QString> found;
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        if (!name.match(nameOf(object)).hasMatch()) {
            return false;
        }
        Held<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
        if (editable.object == nullptr) {
            return false;
        }
        if (atspi_accessible_get_role(object, nullptr) != ATSPI_ROLE_PASSWORD_TEXT) {
            found = textOf(object);
        }
        return true;
    });
    return found;
}

std::optional<QString> AccessibleControls::nameMatching(const QRegularExpression& name)
{
    std::optional<QString> found;
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        const QString candidate = nameOf(object);
        if (name.match(candidate).hasMatch()) {
            found = candidate;
        }
        return found.has_value();
    });
    return found;
}

std::optional<AccessibleControls::Choices>
AccessibleControls::choicesOf(const QRegularExpression& name)
{
    std::optional<Choices> choices;
    withComboBox(processIdentifier_, name, [&](AtspiAccessible* comboBox) {
        choices = Choices{{}, nameOf(comboBox)};
        const auto list = entryListOf(comboBox);
        if (!list) {
            return;
        }
        const gint count = atspi_accessible_get_child_count(list.get(), nullptr);
        for (gint index = 0; index < count && index < 500; ++index) {
            Held<AtspiAccessible> entry(
                atspi_accessible_get_child_at_index(list.get(), index, nullptr));
            if (entry.object == nullptr) {
                continue;
            }
            choices->entries.append(nameOf(entry.object));
        }
    });
    return choices;
}

bool AccessibleControls::isListOpen(const QRegularExpression& name)
{
    bool open = false;
    withComboBox(processIdentifier_, name, [&](AtspiAccessible* comboBox) {
        const auto list = entryListOf(comboBox);
        open = list && isShowing(list.get());
    });
    return open;
}

std::expected<void, QString> AccessibleControls::toggleList(const QRegularExpression& name)
{
    std::expected<void, QString> outcome =
        std::unexpected(QStringLiteral("no combo box like \"%1\"").arg(name.pattern()));
    withComboBox(processIdentifier_, name,
                 [&](AtspiAccessible* comboBox) { outcome = pressObject(comboBox); });
    return outcome;
}

namespace {

// The first object inside the first showing object named like `container` whose states all
// are in `states` (and, given a role, of that role).
std::optional<QString> firstWithin(qint64 processIdentifier, const QRegularExpression& container,
                                   std::initializer_list<AtspiStateType> states,
                                   std::optional<AtspiRole> role)
{
    std::optional<QString> found;
    int containerDepth = -1;
    walkProcess(processIdentifier, [&](AtspiAccessible* object, int depth) {
        // Back at the container's depth: its subtree is over.
        if (containerDepth >= 0 && depth <= containerDepth)
            return true;
        if (containerDepth < 0) {
            if (container.match(nameOf(object)).hasMatch())
                containerDepth = depth;
            return false;
        }
        if (role && atspi_accessible_get_role(object, nullptr) != *role)
            return false;
        Held<AtspiStateSet> set(atspi_accessible_get_state_set(object));
        if (set.object == nullptr)
            return false;
        for (const AtspiStateType state : states)
            if (!atspi_state_set_contains(set.object, state))
                return false;
        found = nameOf(object);
        return true;
    });
    return found;
}

} // namespace

std::optional<QString> AccessibleControls::focusedNameWithin(const QRegularExpression& container)
{
    return firstWithin(processIdentifier_, container, {ATSPI_STATE_FOCUSED}, std::nullopt);
}

std::optional<QString> AccessibleControls::firstButtonWithin(const QRegularExpression& container)
{
    return firstWithin(processIdentifier_, container,
                       {ATSPI_STATE_SENSITIVE, ATSPI_STATE_FOCUSABLE}, ATSPI_ROLE_PUSH_BUTTON);
}

bool AccessibleControls::hasActiveWindow()
{
    // Only the windows, the applications' children: the whole tree is far larger.
    atspi_init();
    Held<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (desktop.object == nullptr) {
        return false;
    }
    bool active = false;
    forEachApplication(desktop.object, processIdentifier_, [&](AtspiAccessible* application) {
        const gint windows = atspi_accessible_get_child_count(application, nullptr);
        for (gint child = 0; child < windows && !active; ++child) {
            Held<AtspiAccessible> window(
                atspi_accessible_get_child_at_index(application, child, nullptr));
            Held<AtspiStateSet> states(
                window.object != nullptr ? atspi_accessible_get_state_set(window.object) : nullptr);
            active = states.object != nullptr &&
                     atspi_state_set_contains(states.object, ATSPI_STATE_ACTIVE);
        }
        return active;
    });
    return active;
}

QStringList AccessibleControls::describe()
{
    QStringList lines;
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int depth) {
        lines.append(QString(depth * 2, QLatin1Char(' ')) +
                     takeString(atspi_accessible_get_role_name(object, nullptr)) +
                     QStringLiteral(" \"") + nameOf(object) + QLatin1Char('"'));
        return false;
    });
    return lines;
}

QList<int> AccessibleControls::holdScrollAreasShowingABar()
{
    heldScrollAreas_.clear();
    const auto holdsABar = [](AtspiAccessible* container) {
        const gint count = atspi_accessible_get_child_count(container, nullptr);
        for (gint index = 0; index < count; ++index) {
            Held<AtspiAccessible> child(
                atspi_accessible_get_child_at_index(container, index, nullptr));
            if (child.object != nullptr &&
                atspi_accessible_get_role(child.object, nullptr) == ATSPI_ROLE_SCROLL_BAR)
                return true;
        }
        return false;
    };
    walkProcess(processIdentifier_, [&](AtspiAccessible* object, int) {
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint index = 1; index < count; ++index) {
            Held<AtspiAccessible> child(
                atspi_accessible_get_child_at_index(object, index, nullptr));
            if (child.object != nullptr && holdsABar(child.object)) {
                heldScrollAreas_.emplace_back(
                    std::shared_ptr<void>(g_object_ref(object), g_object_unref), count);
                break;
            }
        }
        return false;
    });
    QList<int> counts;
    for (const auto& [area, count] : heldScrollAreas_)
        counts << count;
    return counts;
}

int AccessibleControls::askHeldScrollAreasForTheirLastChild()
{
    int answered = 0;
    for (const auto& [area, count] : heldScrollAreas_) {
        auto* object = static_cast<AtspiAccessible*>(area.get());
        // Past the client library's own memory of the children: the request goes to the
        // program.
        atspi_accessible_clear_cache(object);
        GError* error = nullptr;
        Held<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, count - 1, &error));
        if (error == nullptr)
            ++answered;
        g_clear_error(&error);
    }
    return answered;
}

} // namespace rezuror::test
