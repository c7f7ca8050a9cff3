#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace rezuror {

// Why no paste was attempted.
enum class PasteSkipReason {
    focusChanged, // the frontmost application at delivery is not the target (or cannot be told)
    emptyTranscription, // nothing worth delivering; nothing was copied
};

// Why a copy or paste that was attempted did not happen.
enum class PasteFailureReason {
    accessibilityNotTrusted, // the paste was refused and synthesised input is not available
    autoPasteUnavailable,    // input could be synthesised, but posting the keystroke failed
    clipboardCopyFailed,     // the pasteboard did not take the text
};

struct PasteResultStatus {
    struct Skipped {
        PasteSkipReason reason;
        bool operator==(const Skipped&) const = default;
    };
    struct Failed {
        PasteFailureReason reason;
        bool operator==(const Failed&) const = default;
    };
    struct CopiedOnly {
        bool operator==(const CopiedOnly&) const = default;
    };
    struct AutoPasted {
        bool operator==(const AutoPasted&) const = default;
    };

    std::variant<Skipped, Failed, CopiedOnly, AutoPasted> value = CopiedOnly{};

    static PasteResultStatus skipped(PasteSkipReason reason) { return {Skipped{reason}}; }
    static PasteResultStatus failed(PasteFailureReason reason) { return {Failed{reason}}; }
    static PasteResultStatus copiedOnly() { return {CopiedOnly{}}; }
    static PasteResultStatus autoPasted() { return {AutoPasted{}}; }

    bool operator==(const PasteResultStatus&) const = default;
    // "skipped(focusChanged)", "autoPasted", …: for logs and test messages.
    QString debugDescription() const;
};

// The outcome of one delivery through the pasteboard.
struct PasteResult {
    PasteResultStatus status;
    std::optional<QString> targetApplicationIdentifier;  // frontmost at the trigger
    std::optional<QString> currentApplicationIdentifier; // frontmost at delivery
    bool operator==(const PasteResult&) const = default;
};

} // namespace rezuror
