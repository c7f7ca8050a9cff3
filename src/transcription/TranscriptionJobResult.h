#pragma once

#include "transcription/TranscriptionResultMetadata.h"

#include <QString>

#include <variant>

namespace rezuror {

// The scheduler's one answer per job: text to deliver, text plus a user-facing warning, or
// nothing to deliver with the user-facing sentence. It has no equality on purpose.
struct TranscriptionJobResult {
    struct Success {
        QString text;
        TranscriptionResultMetadata metadata;
    };
    struct SuccessWithWarning {
        QString text;
        QString warningMessage;
        TranscriptionResultMetadata metadata;
    };
    struct Failure {
        QString message;
        TranscriptionResultMetadata metadata;
    };

    std::variant<Success, SuccessWithWarning, Failure> value;

    static TranscriptionJobResult success(QString text, TranscriptionResultMetadata metadata)
    {
        return {Success{std::move(text), std::move(metadata)}};
    }
    static TranscriptionJobResult successWithWarning(QString text, QString warningMessage,
                                                     TranscriptionResultMetadata metadata)
    {
        return {
            SuccessWithWarning{std::move(text), std::move(warningMessage), std::move(metadata)}};
    }
    static TranscriptionJobResult failure(QString message, TranscriptionResultMetadata metadata)
    {
        return {Failure{std::move(message), std::move(metadata)}};
    }

    const TranscriptionResultMetadata& metadata() const
    {
        return std::visit(
            [](const auto& result) -> const TranscriptionResultMetadata& {
                return result.metadata;
            },
            value);
    }
};

} // namespace rezuror
