// glib's headers use "signals" as a name, which Qt defines as a keyword: they come first.
#include <libsecret/secret.h>

#include "platform/keyring/SecretServiceKeyring.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace rezuror::platform {

namespace {

const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = {
        "com.rezuror.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, GErrorDeleter>;

template <typename T> struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};

KeyringError errorFrom(GError* error, KeyringError::Kind kind = KeyringError::Kind::failed)
{
    KeyringError result;
    result.kind = kind;
    result.detail = error != nullptr ? QString::fromUtf8(error->message) : QString();
    return result;
}

// The default collection must exist and be unlocked before we touch it: libsecret would
// otherwise ask the desktop to prompt the user, which a background program cannot wait on.
std::expected<void, KeyringError> requireUnlockedDefaultCollection(GCancellable* cancellable)
{
    GError* rawError = nullptr;
    std::unique_ptr<SecretService, GObjectDeleter<SecretService>> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &rawError));
    ErrorPointer error(rawError);
    if (!service) {
        return std::unexpected(errorFrom(error.get(), KeyringError::Kind::unavailable));
    }
    rawError = nullptr;
    std::unique_ptr<SecretCollection, GObjectDeleter<SecretCollection>> collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_NONE, cancellable, &rawError));
    error.reset(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get(), KeyringError::Kind::unavailable));
    }
    if (!collection) {
        KeyringError missing;
        missing.kind = KeyringError::Kind::unavailable;
        missing.detail = QStringLiteral("the keyring has no default collection");
        return std::unexpected(missing);
    }
    if (secret_collection_get_locked(collection.get())) {
        KeyringError locked;
        locked.kind = KeyringError::Kind::locked;
        return std::unexpected(locked);
    }
    return {};
}

std::expected<std::optional<QByteArray>, KeyringError>
readNow(const QByteArray& serviceName, const QByteArray& accountName, GCancellable* cancellable)
{
    if (auto ready = requireUnlockedDefaultCollection(cancellable); !ready) {
        return std::unexpected(ready.error());
    }
    GError* rawError = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        genericPasswordSchema(), cancellable, &rawError, "service", serviceName.constData(),
        "account", accountName.constData(), nullptr);
    ErrorPointer error(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get()));
    }
    if (value == nullptr) {
        return std::optional<QByteArray>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return std::optional<QByteArray>(std::move(secret));
}

std::expected<void, KeyringError> saveNow(const QByteArray& serviceName,
                                           const QByteArray& accountName, const QByteArray& label,
                                           const QByteArray& secret, GCancellable* cancellable)
{
    if (auto ready = requireUnlockedDefaultCollection(cancellable); !ready) {
        return ready;
    }
    SecretValue* value =
        secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError* rawError = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, cancellable,
        &rawError, "service", serviceName.constData(), "account", accountName.constData(), nullptr);
    secret_value_unref(value);
    ErrorPointer error(rawError);
    if (!stored || error) {
        return std::unexpected(errorFrom(error.get()));
    }
    return {};
}

std::expected<void, KeyringError>
deleteNow(const QByteArray& serviceName, const QByteArray& accountName, GCancellable* cancellable)
{
    if (auto ready = requireUnlockedDefaultCollection(cancellable); !ready) {
        return ready;
    }
    GError* rawError = nullptr;
    secret_password_clear_sync(genericPasswordSchema(), cancellable, &rawError, "service",
                               serviceName.constData(), "account", accountName.constData(),
                               nullptr);
    ErrorPointer error(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get()));
    }
    return {};
}

// The state one call shares with the thread that makes it; whichever of the two finishes
// last frees it, so a call that never returns costs the caller nothing more.
template <typename Result> struct PendingCall {
    PendingCall() : cancellable(g_cancellable_new()) {}
    ~PendingCall() { g_object_unref(cancellable); }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    std::mutex mutex;
    std::condition_variable finished;
    std::optional<std::expected<Result, KeyringError>> result;
    GCancellable* cancellable;
};

KeyringError notResponding()
{
    KeyringError error;
    error.kind = KeyringError::Kind::notResponding;
    return error;
}

std::int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SecretServiceKeyring::SecretServiceKeyring(std::chrono::milliseconds timeout,
                                             std::chrono::milliseconds quietPeriod)
    : timeout_(timeout), quietPeriod_(quietPeriod)
{
}

template <typename Result, typename Call>
std::expected<Result, KeyringError> SecretServiceKeyring::answered(Call call)
{
    if (steadyNow() < notAnsweringUntil_.load()) {
        return std::unexpected(notResponding());
    }
    auto pending = std::make_shared<PendingCall<Result>>();
    std::thread([pending, call = std::move(call)] {
        auto result = call(pending->cancellable);
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->finished.notify_all();
    }).detach();

    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_for(lock, timeout_, [&] { return pending->result.has_value(); })) {
        // The thread ends once the cancelled D-Bus call returns; its result is dropped.
        g_cancellable_cancel(pending->cancellable);
        notAnsweringUntil_.store(
            steadyNow() +
            std::chrono::duration_cast<std::chrono::nanoseconds>(quietPeriod_).count());
        return std::unexpected(notResponding());
    }
    return std::move(*pending->result);
}

std::expected<std::optional<QByteArray>, KeyringError>
SecretServiceKeyring::readPassword(const QString& service, const QString& account)
{
    return answered<std::optional<QByteArray>>(
        [serviceName = service.toUtf8(), accountName = account.toUtf8()](
            GCancellable* cancellable) { return readNow(serviceName, accountName, cancellable); });
}

std::expected<void, KeyringError> SecretServiceKeyring::savePassword(const QString& service,
                                                                       const QString& account,
                                                                       const QByteArray& secret)
{
    return answered<void>([serviceName = service.toUtf8(), accountName = account.toUtf8(),
                           label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8(),
                           secret](GCancellable* cancellable) {
        return saveNow(serviceName, accountName, label, secret, cancellable);
    });
}

std::expected<void, KeyringError> SecretServiceKeyring::deletePassword(const QString& service,
                                                                         const QString& account)
{
    return answered<void>([serviceName = service.toUtf8(),
                           accountName = account.toUtf8()](GCancellable* cancellable) {
        return deleteNow(serviceName, accountName, cancellable);
    });
}

} // namespace rezuror::platform
