#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// The translation key to use, or nothing. Synchronous; never fails.
class TranscriptTranslationAPIKeyProviding {
public:
    virtual ~TranscriptTranslationAPIKeyProviding() = default;
    virtual std::optional<QString> loadAPIKey() const = 0;
};

class NoOpTranscriptTranslationAPIKeyProvider final : public TranscriptTranslationAPIKeyProviding {
public:
    std::optional<QString> loadAPIKey() const override { return std::nullopt; }
};

} // namespace rezuror
