/*
 * Simulates a tree of applications, windows and fields that callers query through the same
 * interface as a real accessibility bus. nodes_ holds the tree through parent links, applications_
 * holds focus and hang state by process, and mutex_ guards both. Most queries pass through answer,
 * which records the call, runs a pending one-shot action and waits while the process hangs; only
 * then is the node looked up and read. A text replacement that times out is queued and applied by
 * setHung when the process resumes.
 */
#include "platform/accessibility/InMemoryAccessibility.h"

#include <chrono>

namespace rezuror::platform {

namespace {

AccessibilityError failure(AccessibilityError::Kind kind)
{
    return AccessibilityError{kind, {}};
}

} // namespace

InMemoryAccessibility::InMemoryAccessibility() = default;
InMemoryAccessibility::~InMemoryAccessibility() = default;

// Called with mutex_ held, since it advances nextPath_. The counter is shared by all processes, so
// paths do not repeat: the first element made, for process 42, gets bus name ":memory.42" and path
// "/org/rezuror/memory/1".
AccessibilityElement InMemoryAccessibility::makeElement(qint64 processIdentifier)
{
    AccessibilityElement element;
    element.processIdentifier = processIdentifier;
    element.busName = QStringLiteral(":memory.%1").arg(processIdentifier);
    element.objectPath = QStringLiteral("/org/rezuror/memory/%1").arg(nextPath_++);
    return element;
}

AccessibilityElement InMemoryAccessibility::addApplication(qint64 processIdentifier)
{
    std::lock_guard lock(mutex_);
    AccessibilityElement element = AccessibilityElement::application(processIdentifier);
    element.busName = QStringLiteral(":memory.%1").arg(processIdentifier);
    Node root;
    root.element = element;
    root.role.value = AccessibilityRole::application;
    nodes_.insert(element, root);
    // Replaces any record the process already had, so adding the same process twice drops its
    // focus, hang state and queued writes.
    applications_.insert(processIdentifier, Application{});
    return element;
}

AccessibilityElement InMemoryAccessibility::addWindow(const AccessibilityElement& application,
                                                      const QString& title)
{
    std::lock_guard lock(mutex_);
    Node window;
    window.element = makeElement(application.processIdentifier);
    window.parent = nodes_.value(application).element;
    window.role.value = AccessibilityRole::frame;
    window.title = title;
    nodes_.insert(window.element, window);
    return window.element;
}

AccessibilityElement InMemoryAccessibility::addElement(const AccessibilityElement& parent,
                                                       AccessibilityRole role, const QString& text)
{
    std::lock_guard lock(mutex_);
    Node child;
    child.element = makeElement(parent.processIdentifier);
    child.parent = parent;
    child.role = role;
    child.text = text;
    // The caret starts behind the text with nothing selected: "hello" gives location 5, length 0.
    child.selection = {text.size(), 0};
    nodes_.insert(child.element, child);
    return child.element;
}

void InMemoryAccessibility::focus(const AccessibilityElement& element)
{
    std::lock_guard lock(mutex_);
    Application& application = applications_[element.processIdentifier];
    AccessibilityElement top = element;
    // Climbs until the parent is an application or there is none, so a field nested in a panel
    // still activates its window. An element without a node stays its own top.
    while (nodes_.contains(top) && nodes_.value(top).parent &&
           !nodes_.value(top).parent->isApplication()) {
        top = *nodes_.value(top).parent;
    }
    application.activeWindow = top;
    application.focused = element;
}

void InMemoryAccessibility::clearFocus(const AccessibilityElement& application)
{
    std::lock_guard lock(mutex_);
    // Only the focused element is dropped; the active window stays, so states still reports that
    // window as active.
    applications_[application.processIdentifier].focused.reset();
}

void InMemoryAccessibility::setText(const AccessibilityElement& element, const QString& text)
{
    std::lock_guard lock(mutex_);
    nodes_[element].text = text;
    // New text puts the caret at its end, because the old selection may lie outside it. Call
    // setSelection after setText, not before.
    nodes_[element].selection = {text.size(), 0};
}

void InMemoryAccessibility::setSelection(const AccessibilityElement& element,
                                         AccessibilityTextRange range)
{
    std::lock_guard lock(mutex_);
    nodes_[element].selection = range;
}

void InMemoryAccessibility::setDocument(const AccessibilityElement& element,
                                        const QString& document)
{
    std::lock_guard lock(mutex_);
    nodes_[element].document = document;
}

void InMemoryAccessibility::setEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

void InMemoryAccessibility::refuseWrites(const AccessibilityElement& element,
                                         AccessibilityError::Kind kind)
{
    std::lock_guard lock(mutex_);
    // replaceText checks this before it waits for a hung process, so a refused write fails at once
    // and is not queued.
    nodes_[element].writeRefusal = kind;
}

void InMemoryAccessibility::setHung(qint64 processIdentifier, bool hung)
{
    std::vector<std::function<void()>> queued;
    {
        std::lock_guard lock(mutex_);
        Application& application = applications_[processIdentifier];
        application.hung = hung;
        if (!hung) {
            // The swap leaves the process with an empty queue, so resuming it a second time does
            // not apply the same writes again.
            queued.swap(application.queuedWrites);
            for (const auto& write : queued) {
                // Runs in the order sent, with mutex_ still held, so the queued functions must not
                // lock it. A reader that was waiting can take the lock only afterwards and
                // therefore sees the text with these writes applied.
                write();
            }
        }
    }
    resumed_.notify_all();
}

void InMemoryAccessibility::onNextCall(qint64 processIdentifier, std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    // Holds one action per process; setting another before the next call replaces the first.
    applications_[processIdentifier].nextCall = std::move(action);
}

QString InMemoryAccessibility::textOf(const AccessibilityElement& element) const
{
    std::lock_guard lock(mutex_);
    // An unknown element reads as empty text. This neither records a call nor waits for a hung
    // process, so a test can inspect a field while its application hangs.
    return nodes_.value(element).text;
}

AccessibilityTextRange InMemoryAccessibility::selectionOf(const AccessibilityElement& element) const
{
    std::lock_guard lock(mutex_);
    return nodes_.value(element).selection;
}

QStringList InMemoryAccessibility::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

int InMemoryAccessibility::writeCount() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

// Works in a fixed order: record, run the action, wait. The lock is released during the action and
// the wait, so callers must look up nodes after it returns and not carry pointers across it.
bool InMemoryAccessibility::answer(std::unique_lock<std::mutex>& lock, const QString& operation,
                                   const AccessibilityElement& element, QDeadlineTimer deadline)
{
    // Recorded before the wait, so a call that times out is listed too.
    calls_.append(operation + QLatin1Char(' ') + element.identifier());
    Application& application = applications_[element.processIdentifier];
    if (application.nextCall) {
        // Taken out and cleared first so that it runs once, even if it makes another call to the
        // same process. It runs unlocked because it may call methods such as setText, which lock
        // the non-recursive mutex_.
        auto action = std::move(application.nextCall);
        application.nextCall = nullptr;
        lock.unlock();
        action();
        lock.lock();
    }
    // Computed after the action, so the time the action took counts against the caller's deadline.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(deadline.remainingTimeNSecs());
    // The process is looked up again at each check, because an insertion while the lock was free
    // can invalidate references into the hash. The condition is tested before waiting, so a
    // running process answers even when the deadline has already passed.
    return resumed_.wait_until(lock, until,
                               [&] { return !applications_[element.processIdentifier].hung; });
}

template <typename T, typename Read>
AccessibilityResult<T> InMemoryAccessibility::readNode(const QString& operation,
                                                       const AccessibilityElement& element,
                                                       QDeadlineTimer deadline, Read read)
{
    // The lock is held until read returns, so read must not call a public method of this class. A
    // hung process yields timedOut even for an unknown element; defunct is reported only once the
    // process answers.
    std::unique_lock lock(mutex_);
    if (!answer(lock, operation, element, deadline)) {
        return std::unexpected(failure(AccessibilityError::Kind::timedOut));
    }
    const auto found = node(element);
    if (!found) {
        return std::unexpected(found.error());
    }
    return read(*found);
}

// The pointer leads into nodes_ and holds only while mutex_ stays locked and nothing is inserted.
// An element without a node counts as defunct.
AccessibilityResult<InMemoryAccessibility::Node*>
InMemoryAccessibility::node(const AccessibilityElement& element)
{
    const auto found = nodes_.find(element);
    if (found == nodes_.end()) {
        return std::unexpected(failure(AccessibilityError::Kind::defunct));
    }
    return &found.value();
}

bool InMemoryAccessibility::isEnabled(std::chrono::milliseconds)
{
    std::lock_guard lock(mutex_);
    return enabled_;
}

bool InMemoryAccessibility::switchOn(std::chrono::milliseconds)
{
    std::lock_guard lock(mutex_);
    enabled_ = true;
    return true;
}

AccessibilityResult<AccessibilityElement>
InMemoryAccessibility::focusedElement(const AccessibilityElement& application,
                                      QDeadlineTimer deadline)
{
    std::unique_lock lock(mutex_);
    // Must come before answer, whose indexing would create a record for an unknown process. Such a
    // call is therefore not recorded either.
    if (!applications_.contains(application.processIdentifier)) {
        return std::unexpected(failure(AccessibilityError::Kind::noApplication));
    }
    if (!answer(lock, QStringLiteral("focusedElement"), application, deadline)) {
        return std::unexpected(failure(AccessibilityError::Kind::timedOut));
    }
    // Read after answer, so a focus change made by the one-shot action is already visible. The
    // reference keeps the returned copy alive.
    const auto& focused = applications_.value(application.processIdentifier).focused;
    if (!focused) {
        return std::unexpected(failure(AccessibilityError::Kind::noValue));
    }
    return *focused;
}

AccessibilityResult<AccessibilityRole>
InMemoryAccessibility::role(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    return readNode<AccessibilityRole>(
        QStringLiteral("role"), element, deadline,
        [&](Node* found) -> AccessibilityResult<AccessibilityRole> { return found->role; });
}

AccessibilityResult<AccessibilityStateSet>
InMemoryAccessibility::states(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    return readNode<AccessibilityStateSet>(
        QStringLiteral("states"), element, deadline,
        [&](Node* found) -> AccessibilityResult<AccessibilityStateSet> {
            // Starts from the states given with the role and adds the two that follow from focus:
            // a focused field gets focused, and the window above it gets active.
            AccessibilityStateSet states = found->role.states;
            const Application& application = applications_.value(element.processIdentifier);
            if (application.activeWindow == element) {
                states.insert(AccessibilityState::active);
            }
            if (application.focused == element) {
                states.insert(AccessibilityState::focused);
            }
            return states;
        });
}

AccessibilityResult<AccessibilityElement>
InMemoryAccessibility::window(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    std::unique_lock lock(mutex_);
    if (!answer(lock, QStringLiteral("window"), element, deadline)) {
        return std::unexpected(failure(AccessibilityError::Kind::timedOut));
    }
    // Applications have no window above them, so they give noValue, as unknown elements do here
    // instead of defunct.
    if (!nodes_.contains(element) || element.isApplication()) {
        return std::unexpected(failure(AccessibilityError::Kind::noValue));
    }
    AccessibilityElement top = element;
    while (nodes_.value(top).parent && !nodes_.value(top).parent->isApplication()) {
        top = *nodes_.value(top).parent;
    }
    return top;
}

AccessibilityResult<QString> InMemoryAccessibility::document(const AccessibilityElement& element,
                                                             QDeadlineTimer deadline)
{
    return readNode<QString>(QStringLiteral("document"), element, deadline,
                             [&](Node* found) -> AccessibilityResult<QString> {
                                 // A document set explicitly wins, even an empty one. Otherwise a
                                 // frame falls back to its title, and anything else has no value.
                                 if (found->document) {
                                     return *found->document;
                                 }
                                 if (found->role.value == AccessibilityRole::frame &&
                                     !found->title.isEmpty()) {
                                     return found->title;
                                 }
                                 return std::unexpected(failure(AccessibilityError::Kind::noValue));
                             });
}

AccessibilityResult<QString> InMemoryAccessibility::value(const AccessibilityElement& element,
                                                          QDeadlineTimer deadline)
{
    return readNode<QString>(
        QStringLiteral("value"), element, deadline,
        [&](Node* found) -> AccessibilityResult<QString> { return found->text; });
}

AccessibilityResult<AccessibilityTextRange>
InMemoryAccessibility::selectedRange(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    return readNode<AccessibilityTextRange>(
        QStringLiteral("selectedRange"), element, deadline,
        [&](Node* found) -> AccessibilityResult<AccessibilityTextRange> {
            return found->selection;
        });
}

AccessibilityResult<QString> InMemoryAccessibility::text(const AccessibilityElement& element,
                                                         AccessibilityTextRange range,
                                                         QDeadlineTimer deadline)
{
    return readNode<QString>(
        QStringLiteral("text"), element, deadline,
        [&](Node* found) -> AccessibilityResult<QString> {
            // A location equal to the size is allowed and gives an empty string, while a length
            // past the end is cut. For "hello", location 3 with length 10 gives "lo", and location
            // 6 gives noValue.
            if (range.location < 0 || range.length < 0 || range.location > found->text.size()) {
                return std::unexpected(failure(AccessibilityError::Kind::noValue));
            }
            return found->text.mid(range.location, range.length);
        });
}

AccessibilityResult<void>
InMemoryAccessibility::setSelectedRange(const AccessibilityElement& element,
                                        AccessibilityTextRange range, QDeadlineTimer deadline)
{
    return readNode<void>(QStringLiteral("setSelectedRange"), element, deadline,
                          [&](Node* found) -> AccessibilityResult<void> {
                              found->selection = range;
                              return {};
                          });
}

AccessibilityResult<void> InMemoryAccessibility::replaceText(const AccessibilityElement& element,
                                                             AccessibilityTextRange range,
                                                             const QString& text,
                                                             QDeadlineTimer deadline)
{
    std::unique_lock lock(mutex_);
    // Looked up before answer, so a write to an unknown element fails without being recorded. The
    // pointer is not used after answer, which may release the lock.
    const auto found = node(element);
    if (!found) {
        return std::unexpected(found.error());
    }
    if ((*found)->writeRefusal) {
        // Recorded here because a refusal does not reach answer; a pending one-shot action stays
        // pending.
        calls_.append(QStringLiteral("replaceText ") + element.identifier());
        return std::unexpected(failure(*(*found)->writeRefusal));
    }
    // Captures copies and finds the node again when run, because it may run from setHung long
    // after this call returned. It expects mutex_ to be held.
    const auto apply = [this, element, range, text] {
        Node& target = nodes_[element];
        // Counts writes when they are applied, so a queued one counts only after the process
        // resumes and a refused one does not count.
        ++writes_;
        target.text.replace(range.location, range.length, text);
        // The caret lands behind the inserted text: replacing location 6, length 5 of "hello
        // world" with "there" gives "hello there" and caret 11.
        target.selection = {range.location + text.size(), 0};
    };
    if (!answer(lock, QStringLiteral("replaceText"), element, deadline)) {
        // Sent to a process that does not run: it applies the change when it resumes.
        applications_[element.processIdentifier].queuedWrites.push_back(apply);
        // Not timedOut, because the write may still take effect: the caller cannot take the text
        // as unchanged.
        return std::unexpected(failure(AccessibilityError::Kind::indeterminate));
    }
    apply();
    return {};
}

} // namespace rezuror::platform
