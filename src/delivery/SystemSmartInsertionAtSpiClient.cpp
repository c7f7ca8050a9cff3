#include "delivery/SystemSmartInsertionAtSpiClient.h"

namespace rezuror {

namespace {

// The time-out of a call on an element nobody prepared; every caller of this program
// prepares, so this only bounds mistakes.
constexpr std::chrono::milliseconds unpreparedTimeout{2000};

template <typename T> std::optional<T> valueOf(const platform::AccessibilityResult<T>& result)
{
    return result ? std::optional<T>(*result) : std::nullopt;
}

} // namespace

SystemSmartInsertionAtSpiClient::SystemSmartInsertionAtSpiClient(
    std::shared_ptr<platform::Accessibility> accessibility,
    std::shared_ptr<platform::Workspace> workspace)
    : accessibility_(std::move(accessibility)), workspace_(std::move(workspace))
{
}

QDeadlineTimer SystemSmartInsertionAtSpiClient::deadlineFor(const SmartInsertionAtSpiElement& element)
{
    const auto timeout = element.messagingTimeout();
    return QDeadlineTimer(timeout ? std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout)
                                  : std::chrono::nanoseconds(unpreparedTimeout));
}

std::optional<SmartInsertionAtSpiApplication>
SystemSmartInsertionAtSpiClient::frontmostApplication() const
{
    const auto application = workspace_->frontmostApplication();
    if (!application || application->processIdentifier <= 0) {
        return std::nullopt;
    }
    return SmartInsertionAtSpiApplication{static_cast<qint32>(application->processIdentifier),
                                       application->applicationIdentifier()};
}

SmartInsertionAtSpiElement
SystemSmartInsertionAtSpiClient::applicationElement(qint32 processIdentifier) const
{
    return SmartInsertionAtSpiElement(platform::AccessibilityElement::application(processIdentifier));
}

std::optional<SmartInsertionAtSpiElement>
SystemSmartInsertionAtSpiClient::focusedElement(const SmartInsertionAtSpiElement& application) const
{
    if (!application.rawElement()) {
        return std::nullopt;
    }
    const auto focused =
        accessibility_->focusedElement(*application.rawElement(), deadlineFor(application));
    if (!focused) {
        return std::nullopt;
    }
    return SmartInsertionAtSpiElement(*focused);
}

SmartInsertionAtSpiStringResult
SystemSmartInsertionAtSpiClient::stringAttribute(const QString& name,
                                              const SmartInsertionAtSpiElement& element) const
{
    if (!element.rawElement()) {
        return SmartInsertionAtSpiStringResult::failure();
    }
    const platform::AccessibilityElement& raw = *element.rawElement();
    const auto fromText = [](const platform::AccessibilityResult<QString>& text) {
        return text ? SmartInsertionAtSpiStringResult::value(*text)
                    : SmartInsertionAtSpiStringResult::failure();
    };
    if (name == QLatin1String("AXRole")) {
        const auto role = accessibility_->role(raw, deadlineFor(element));
        return role ? SmartInsertionAtSpiStringResult::value(role->name())
                    : SmartInsertionAtSpiStringResult::failure();
    }
    if (name == QLatin1String("AXSubrole")) {
        // The bus knows no subroles; a password field has a role of its own.
        return SmartInsertionAtSpiStringResult::missing();
    }
    if (name == QLatin1String("AXIdentifier")) {
        return SmartInsertionAtSpiStringResult::value(raw.identifier());
    }
    if (name == QLatin1String("AXDocument")) {
        return fromText(accessibility_->document(raw, deadlineFor(element)));
    }
    if (name == QLatin1String("AXValue")) {
        return fromText(accessibility_->value(raw, deadlineFor(element)));
    }
    if (name == QLatin1String("AXSelectedText")) {
        return fromText(accessibility_->selectedText(raw, deadlineFor(element)));
    }
    return SmartInsertionAtSpiStringResult::failure();
}

std::optional<SmartInsertionAtSpiElement>
SystemSmartInsertionAtSpiClient::window(const SmartInsertionAtSpiElement& element) const
{
    if (!element.rawElement()) {
        return std::nullopt;
    }
    const auto top = accessibility_->window(*element.rawElement(), deadlineFor(element));
    if (!top) {
        return std::nullopt;
    }
    return SmartInsertionAtSpiElement(*top);
}

std::optional<qint64>
SystemSmartInsertionAtSpiClient::windowNumber(const SmartInsertionAtSpiElement& window) const
{
    if (!window.rawElement()) {
        return std::nullopt;
    }
    // The bus does not say which X11 window a top-level object is; a number derived from the
    // object itself stays the same for the window's life, whichever window is active.
    const platform::AccessibilityElement& raw = *window.rawElement();
    if (!accessibility_->states(raw, deadlineFor(window))) {
        return std::nullopt;
    }
    return raw.derivedWindowNumber();
}

SmartInsertionAtSpiProtectedContentResult
SystemSmartInsertionAtSpiClient::protectedContent(const SmartInsertionAtSpiElement& element) const
{
    // The bus has no notion of protected content: an element that answers is unprotected
    // (password fields are told apart by their role).
    if (!element.rawElement() ||
        !accessibility_->states(*element.rawElement(), deadlineFor(element))) {
        return SmartInsertionAtSpiProtectedContentResult::unavailable;
    }
    return SmartInsertionAtSpiProtectedContentResult::unprotected;
}

std::optional<SmartInsertionSelectionRange>
SystemSmartInsertionAtSpiClient::selectedRange(const SmartInsertionAtSpiElement& element) const
{
    if (!element.rawElement()) {
        return std::nullopt;
    }
    const auto range =
        valueOf(accessibility_->selectedRange(*element.rawElement(), deadlineFor(element)));
    if (!range || range->location < 0 || range->length < 0) {
        return std::nullopt;
    }
    return SmartInsertionSelectionRange{range->location, range->length};
}

std::optional<QString>
SystemSmartInsertionAtSpiClient::string(const SmartInsertionSelectionRange& range,
                                     const SmartInsertionAtSpiElement& element) const
{
    if (!element.rawElement() || range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    return valueOf(accessibility_->text(*element.rawElement(), {range.location, range.length},
                                        deadlineFor(element)));
}

SmartInsertionAtSpiReplacementResult
SystemSmartInsertionAtSpiClient::setSelectedText(const QString& text,
                                              const SmartInsertionAtSpiElement& element) const
{
    if (!element.rawElement()) {
        return SmartInsertionAtSpiReplacementResult::indeterminate;
    }
    const QDeadlineTimer deadline = deadlineFor(element);
    const auto range = accessibility_->selectedRange(*element.rawElement(), deadline);
    if (!range) {
        // Only a read was made: nothing can have been written.
        return SmartInsertionAtSpiReplacementResult::writeFailure;
    }
    const auto written = accessibility_->replaceText(*element.rawElement(), *range, text, deadline);
    if (written) {
        return SmartInsertionAtSpiReplacementResult::completed;
    }
    using Kind = platform::AccessibilityError::Kind;
    switch (written.error().kind) {
    case Kind::indeterminate:
    case Kind::failed:
        return SmartInsertionAtSpiReplacementResult::indeterminate;
    case Kind::disabled:
    case Kind::noApplication:
    case Kind::defunct:
    case Kind::notSupported:
    case Kind::noValue:
    case Kind::timedOut:
    case Kind::refused:
        // The layer reports these only when no change was sent.
        return SmartInsertionAtSpiReplacementResult::writeFailure;
    }
    return SmartInsertionAtSpiReplacementResult::indeterminate;
}

bool SystemSmartInsertionAtSpiClient::setMessagingTimeout(const SmartInsertionAtSpiElement& element,
                                                       float seconds) const
{
    if (!element.rawElement() || !(seconds > 0.0F)) {
        return false;
    }
    element.setMessagingTimeout(
        std::chrono::microseconds(static_cast<qint64>(static_cast<double>(seconds) * 1e6)));
    return true;
}

} // namespace rezuror
