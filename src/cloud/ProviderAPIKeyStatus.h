#pragma once

#include <QString>

namespace rezuror {

// The line under a provider key field in the settings: nothing, a running connection test, a
// save the keyring has not answered yet, or the sentence of the last save or test.
struct ProviderAPIKeyStatus {
    enum class Kind { idle, testing, saving, success, failure };

    Kind kind = Kind::idle;
    QString message; // empty for `idle` and `testing`

    static inline const QString savingText = QStringLiteral("Saving the key to the keyring\u2026");

    static ProviderAPIKeyStatus idle() { return {}; }
    static ProviderAPIKeyStatus testing() { return {Kind::testing, {}}; }
    static ProviderAPIKeyStatus saving() { return {Kind::saving, savingText}; }
    static ProviderAPIKeyStatus success(QString message) { return {Kind::success, std::move(message)}; }
    static ProviderAPIKeyStatus failure(QString message) { return {Kind::failure, std::move(message)}; }

    friend bool operator==(const ProviderAPIKeyStatus&, const ProviderAPIKeyStatus&) = default;
};

} // namespace rezuror
