/*
 * Turns a paste status into short text by finding which alternative the variant holds; a skip or a
 * failure adds its reason in brackets, named by an overload of one helper.
 */
#include "delivery/PasteResult.h"

namespace rezuror {

namespace {

QString name(PasteSkipReason reason)
{
    switch (reason) {
    case PasteSkipReason::focusChanged:
        return QStringLiteral("focusChanged");
    case PasteSkipReason::emptyTranscription:
        return QStringLiteral("emptyTranscription");
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new reason lacks a name.
    return {};
}

QString name(PasteFailureReason reason)
{
    switch (reason) {
    case PasteFailureReason::accessibilityNotTrusted:
        return QStringLiteral("accessibilityNotTrusted");
    case PasteFailureReason::autoPasteUnavailable:
        return QStringLiteral("autoPasteUnavailable");
    case PasteFailureReason::clipboardCopyFailed:
        return QStringLiteral("clipboardCopyFailed");
    }
    return {};
}

} // namespace

QString PasteResultStatus::debugDescription() const
{
    if (const auto* skipped = std::get_if<Skipped>(&value)) {
        return QStringLiteral("skipped(%1)").arg(name(skipped->reason));
    }
    if (const auto* failed = std::get_if<Failed>(&value)) {
        return QStringLiteral("failed(%1)").arg(name(failed->reason));
    }
    if (std::holds_alternative<CopiedOnly>(value)) {
        return QStringLiteral("copiedOnly");
    }
    // Only AutoPasted is left here; a new alternative needs its own test above, or it would be
    // reported as autoPasted.
    return QStringLiteral("autoPasted");
}

} // namespace rezuror
