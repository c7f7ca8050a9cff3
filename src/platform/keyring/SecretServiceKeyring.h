#pragma once

#include "platform/keyring/KeyringStore.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace rezuror::platform {

// Generic passwords in the desktop's Secret Service (gnome-keyring, KWallet's bridge, …)
// through libsecret, in the default collection. Items carry the attributes "service" and
// "account" under the schema "com.rezuror.GenericPassword".
//
// A missing Secret Service or a locked keyring makes every call fail with that reason;
// nothing is ever kept outside the keyring instead.
//
// A keyring daemon can stop answering (stopped, hung, waiting on a prompt), and a D-Bus call
// to it then waits for the bus's own time-out of many seconds, several times per call. So
// each call runs on a thread of its own and the caller waits `timeout`. A call still open
// then is waited for only while the daemon is seen at work (see KeyringCallActivity), a
// second at a time and up to `longestWaitForAWorkingKeyring` in all: a loaded machine makes
// a working keyring slow, and failing its save would report a key as unsaved that the
// keyring then stores. Otherwise the call is cancelled and fails as `notResponding`. After
// such a failure the keyring counts as not answering for `quietPeriod`: calls in that time
// fail at once instead of each waiting again, so a start-up that reads several keys is held
// up once, not once per key.
class SecretServiceKeyring : public KeyringStore {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{3000};
    static constexpr std::chrono::milliseconds defaultQuietPeriod{10000};
    // The bus's own limit for a call that is answered at all.
    static constexpr std::chrono::milliseconds longestWaitForAWorkingKeyring{25000};
    static constexpr std::chrono::milliseconds activityWindow{1000};
    static constexpr std::chrono::milliseconds activityLookInterval{20};

    explicit SecretServiceKeyring(std::chrono::milliseconds timeout = defaultTimeout,
                                   std::chrono::milliseconds quietPeriod = defaultQuietPeriod);

    std::expected<std::optional<QByteArray>, KeyringError>
    readPassword(const QString& service, const QString& account) override;
    // In one pass over the keyring: one check of the collection, one search per service and
    // one call for the secrets, however many items are asked for.
    std::expected<std::map<KeyringItemName, QByteArray>, KeyringError>
    readPasswords(const std::vector<KeyringItemName>& items) override;
    std::expected<void, KeyringError> savePassword(const QString& service, const QString& account,
                                                    const QByteArray& secret) override;
    std::expected<void, KeyringError> deletePassword(const QString& service,
                                                      const QString& account) override;

private:
    template <typename Result, typename Call>
    std::expected<Result, KeyringError> answered(Call call);

    const std::chrono::milliseconds timeout_;
    const std::chrono::milliseconds quietPeriod_;
    // Until when calls fail at once (steady clock, nanoseconds since its epoch).
    std::atomic<std::int64_t> notAnsweringUntil_{0};
};

} // namespace rezuror::platform
