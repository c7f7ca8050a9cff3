#include "delivery/SystemEditFeedbackObserver.h"

#include "delivery/GraphemeClusters.h"
#include "delivery/SmartInsertionAtSpiDeadline.h"
#include "delivery/SystemSmartInsertionAtSpiClient.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace rezuror {

namespace {

using Reason = EditFeedbackObservationStopReason;
using Result = EditFeedbackObservationResult;
using Worker = SmartInsertionDeadlineWorker<EditFeedbackObservationResult>;

// The caret may have moved this far past the inserted text, and no further than this in all.
constexpr qint64 caretSlack = 32;
constexpr qint64 longestReadBack = 160;

// One read worker per accessibility client, shared by every observer over it, so that a
// watch started while an earlier read still waits on a hung application is refused as busy
// instead of piling up another blocked read behind it.
std::shared_ptr<Worker> readWorker(const SmartInsertionAtSpiClient* client)
{
    static std::mutex guard;
    static std::map<const SmartInsertionAtSpiClient*, std::weak_ptr<Worker>> workers;
    const std::lock_guard lock(guard);
    std::erase_if(workers, [](const auto& entry) { return entry.second.expired(); });
    if (auto existing = workers[client].lock())
        return existing;
    auto worker = std::make_shared<Worker>(SystemEditFeedbackObserver::workerLabel);
    workers[client] = worker;
    return worker;
}

// False when the wait was cut short by a stop.
bool sleepUnlessStopped(std::chrono::nanoseconds delay, const std::stop_token& stopToken)
{
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    return !woken.wait_for(guard, stopToken, delay, [] { return false; });
}

bool sameApplication(const std::optional<SmartInsertionAtSpiApplication>& application,
                     const EditFeedbackObservationRequest& request)
{
    return application &&
           application->processIdentifier == request.targetIdentity.processIdentifier &&
           application->applicationIdentifier &&
           *application->applicationIdentifier == request.appIdentifier;
}

} // namespace

QString toRawValue(EditFeedbackObservationStopReason reason)
{
    switch (reason) {
    case Reason::expired:
        return QStringLiteral("expired");
    case Reason::cancelled:
        return QStringLiteral("cancelled");
    case Reason::busy:
        return QStringLiteral("busy");
    case Reason::focusChanged:
        return QStringLiteral("focusChanged");
    case Reason::documentChanged:
        return QStringLiteral("documentChanged");
    case Reason::cursorChanged:
        return QStringLiteral("cursorChanged");
    case Reason::protectedContent:
        return QStringLiteral("protectedContent");
    case Reason::unavailable:
        return QStringLiteral("unavailable");
    }
    return QStringLiteral("expired");
}

EditFeedbackObserving::~EditFeedbackObserving() = default;

QString EditFeedbackObservationRequest::boundedText(const QString& text)
{
    QString bounded;
    for (const QString& character : graphemeClusters(text)) {
        if (bounded.size() + character.size() > maximumInsertedLength)
            break;
        bounded += character;
    }
    return bounded;
}

bool EditFeedbackObservationRequest::isValid() const
{
    return !insertedText.isEmpty() && insertedText.size() <= maximumInsertedLength &&
           expectedLength == insertedText.size() && insertedRangeStart >= 0 &&
           targetIdentity.isComplete() && targetIdentity.applicationIdentifier == appIdentifier &&
           fingerprint == SmartInsertionSelectedTextFingerprint::bounded(insertedText, 4096) &&
           documentFingerprint.utf8ByteCount > 0;
}

SystemEditFeedbackObserver::SystemEditFeedbackObserver(
    std::shared_ptr<const SmartInsertionAtSpiClient> client, std::chrono::nanoseconds observationDelay,
    std::chrono::nanoseconds readBudget)
    : client_(std::move(client)), observationDelay_(observationDelay), readBudget_(readBudget),
      worker_(readWorker(client_.get()))
{
}

EditFeedbackObservationResult
SystemEditFeedbackObserver::observe(const EditFeedbackObservationRequest& request,
                                    std::stop_token stopToken)
{
    if (!request.isValid() || SmartInsertionClock::now() >= request.expiry)
        return Result::stopped(Reason::expired);
    if (!sleepUnlessStopped(observationDelay_, stopToken) || stopToken.stop_requested())
        return Result::stopped(Reason::cancelled);
    const SmartInsertionDeadlinePoint now = SmartInsertionClock::now();
    if (now >= request.expiry)
        return Result::stopped(Reason::expired);
    const SmartInsertionDeadlinePoint deadline =
        std::min(now + std::chrono::duration_cast<SmartInsertionClock::duration>(readBudget_),
                 request.expiry);
    const std::optional<Result> result =
        worker_->perform(deadline, [client = client_, request, deadline] {
            return read(*client, request, deadline);
        });
    if (!result)
        return Result::stopped(SmartInsertionClock::now() >= request.expiry ? Reason::expired
                                                                            : Reason::busy);
    return *result;
}

std::optional<SmartInsertionTargetIdentity> SystemEditFeedbackObserver::identity(
    const SmartInsertionAtSpiClient& client, const SmartInsertionAtSpiElement& element,
    const SmartInsertionAtSpiApplication& application, SmartInsertionDeadlinePoint deadline)
{
    using Kind = SmartInsertionAtSpiStringResult::Kind;
    const auto prepared = [&](const SmartInsertionAtSpiElement& target) {
        return SmartInsertionAtSpiDeadline::prepare(target, client, deadline);
    };
    if (!prepared(element))
        return std::nullopt;
    const SmartInsertionAtSpiStringResult role =
        client.stringAttribute(QStringLiteral("AXRole"), element);
    if (role.kind != Kind::value ||
        (role.text != QLatin1String("AXTextField") && role.text != QLatin1String("AXTextArea") &&
         role.text != QLatin1String("AXComboBox")))
        return std::nullopt;
    if (!prepared(element))
        return std::nullopt;
    const SmartInsertionAtSpiStringResult subroleRead =
        client.stringAttribute(QStringLiteral("AXSubrole"), element);
    if (subroleRead.kind == Kind::failure ||
        (subroleRead.kind == Kind::value && subroleRead.text == QLatin1String("AXSecureTextField")))
        return std::nullopt;
    const std::optional<QString> subrole =
        subroleRead.kind == Kind::value ? std::optional(subroleRead.text) : std::nullopt;
    if (!prepared(element))
        return std::nullopt;
    const SmartInsertionAtSpiStringResult identifier =
        client.stringAttribute(QStringLiteral("AXIdentifier"), element);
    if (identifier.kind != Kind::value || !prepared(element))
        return std::nullopt;
    const std::optional<SmartInsertionAtSpiElement> window = client.window(element);
    if (!window || !prepared(*window))
        return std::nullopt;
    const std::optional<qint64> windowNumber = client.windowNumber(*window);
    if (!windowNumber || !application.applicationIdentifier)
        return std::nullopt;
    return SmartInsertionTargetIdentity{application.processIdentifier,
                                        *application.applicationIdentifier,
                                        role.text,
                                        subrole,
                                        identifier.text,
                                        *windowNumber};
}

EditFeedbackObservationResult
SystemEditFeedbackObserver::read(const SmartInsertionAtSpiClient& client,
                                 const EditFeedbackObservationRequest& request,
                                 SmartInsertionDeadlinePoint deadline)
{
    const auto prepared = [&](const SmartInsertionAtSpiElement& target) {
        return SmartInsertionAtSpiDeadline::prepare(target, client, deadline);
    };
    const auto documentOf = [&](const SmartInsertionAtSpiElement& element) {
        return SystemSmartInsertionTargetCaptor::documentFingerprint(client, element, deadline);
    };

    // 1-2. The target application in front, and its focused element.
    const std::optional<SmartInsertionAtSpiApplication> application = client.frontmostApplication();
    if (!sameApplication(application, request))
        return Result::stopped(Reason::focusChanged);
    const SmartInsertionAtSpiElement applicationElement =
        client.applicationElement(application->processIdentifier);
    if (!prepared(applicationElement))
        return Result::stopped(Reason::focusChanged);
    const std::optional<SmartInsertionAtSpiElement> focused =
        client.focusedElement(applicationElement);
    if (!focused)
        return Result::stopped(Reason::focusChanged);

    // 3-4. The same element, over the same document.
    const std::optional<SmartInsertionTargetIdentity> focusedIdentity =
        identity(client, *focused, *application, deadline);
    if (!focusedIdentity || *focusedIdentity != request.targetIdentity)
        return Result::stopped(Reason::documentChanged);
    const std::optional<SmartInsertionSelectedTextFingerprint> document = documentOf(*focused);
    if (!document || *document != request.documentFingerprint)
        return Result::stopped(Reason::documentChanged);

    // 5-6.
    if (!prepared(*focused))
        return Result::stopped(Reason::expired);
    switch (client.protectedContent(*focused)) {
    case SmartInsertionAtSpiProtectedContentResult::protectedContent:
        return Result::stopped(Reason::protectedContent);
    case SmartInsertionAtSpiProtectedContentResult::unavailable:
        return Result::stopped(Reason::unavailable);
    case SmartInsertionAtSpiProtectedContentResult::unprotected:
        break;
    }

    // 7-8. A caret no further than a little past the inserted text.
    if (!prepared(*focused))
        return Result::stopped(Reason::cursorChanged);
    const std::optional<SmartInsertionSelectionRange> caret = client.selectedRange(*focused);
    if (!caret || caret->length != 0)
        return Result::stopped(Reason::cursorChanged);
    const qint64 offset = caret->location - request.insertedRangeStart;
    const qint64 window = std::min(request.expectedLength + caretSlack, longestReadBack);
    if (offset < 0 || offset > window)
        return Result::stopped(Reason::cursorChanged);

    // 9. The text from the insertion start to the caret.
    if (!prepared(*focused))
        return Result::stopped(Reason::unavailable);
    const std::optional<QString> text =
        client.string(SmartInsertionSelectionRange{request.insertedRangeStart, offset}, *focused);
    if (!text || text->size() != offset || text->size() > longestReadBack)
        return Result::stopped(Reason::unavailable);

    // 10-12. Nothing moved while reading.
    const std::optional<SmartInsertionAtSpiApplication> again = client.frontmostApplication();
    if (!sameApplication(again, request))
        return Result::stopped(Reason::focusChanged);
    const SmartInsertionAtSpiElement applicationAgain =
        client.applicationElement(again->processIdentifier);
    if (!prepared(applicationAgain))
        return Result::stopped(Reason::focusChanged);
    const std::optional<SmartInsertionAtSpiElement> focusedAgain =
        client.focusedElement(applicationAgain);
    if (!focusedAgain || !(*focusedAgain == *focused))
        return Result::stopped(Reason::focusChanged);
    const std::optional<SmartInsertionTargetIdentity> identityAgain =
        identity(client, *focused, *again, deadline);
    if (!identityAgain || *identityAgain != request.targetIdentity)
        return Result::stopped(Reason::focusChanged);
    const std::optional<SmartInsertionSelectedTextFingerprint> documentAgain = documentOf(*focused);
    if (!documentAgain || *documentAgain != *document)
        return Result::stopped(Reason::documentChanged);

    // 13-14. The caret where it was, at the end of what was read, in time.
    if (!prepared(*focused))
        return Result::stopped(Reason::cursorChanged);
    const std::optional<SmartInsertionSelectionRange> caretAgain = client.selectedRange(*focused);
    if (!caretAgain || caretAgain->length != 0 || caretAgain->location != caret->location ||
        request.insertedRangeStart + text->size() != caretAgain->location)
        return Result::stopped(Reason::cursorChanged);
    if (SmartInsertionClock::now() >= deadline)
        return Result::stopped(Reason::cursorChanged);
    return Result::corrected(*text);
}

} // namespace rezuror
