#pragma once

#include <QString>

namespace rezuror {

// The result of registering a shortcut. Callers treat the two failing kinds alike; the
// message is for the user.
struct HotkeyRegistrationOutcome {
    enum class Kind {
        success,
        alreadyInUse,
        failure,
    };

    Kind kind = Kind::success;
    QString message;

    static HotkeyRegistrationOutcome success() { return {Kind::success, {}}; }
    static HotkeyRegistrationOutcome alreadyInUse(QString message)
    {
        return {Kind::alreadyInUse, std::move(message)};
    }
    static HotkeyRegistrationOutcome failure(QString message)
    {
        return {Kind::failure, std::move(message)};
    }

    bool isSuccess() const { return kind == Kind::success; }
    friend bool operator==(const HotkeyRegistrationOutcome&,
                           const HotkeyRegistrationOutcome&) = default;
};

} // namespace rezuror
