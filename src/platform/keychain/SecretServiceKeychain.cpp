// glib's headers use "signals" as a name, which Qt defines as a keyword: they come first.
#include <libsecret/secret.h>

#include "platform/keychain/SecretServiceKeychain.h"

#include <memory>

namespace rezuror::platform {

namespace {

// Saving, reading and deleting share this schema and find an item by the same two attributes. With
// SECRET_SCHEMA_NONE libsecret matches the schema's name too, so renaming it would hide the items
// already saved.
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
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// unique_ptr does not call its deleter on null, so g_error_free runs only when an error was set.
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, GErrorDeleter>;

// Drops one reference instead of freeing, since libsecret may hold others to the same object.
template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};

// Copies the message and leaves the error to its owner. A null error gives an empty detail.
KeychainError errorFrom(GError* error, KeychainError::Kind kind = KeychainError::Kind::failed)
{
    KeychainError result;
    result.kind = kind;
    result.detail = error != nullptr ? QString::fromUtf8(error->message) : QString();
    return result;
}

// The default collection must exist and be unlocked before we touch it: libsecret would
// otherwise ask the desktop to prompt the user, which a background program cannot wait on.
std::expected<void, KeychainError> requireUnlockedDefaultCollection()
{
    GError* rawError = nullptr;
    std::unique_ptr<SecretService, GObjectDeleter<SecretService>> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
    ErrorPointer error(rawError);
    if (!service) {
        return std::unexpected(errorFrom(error.get(), KeychainError::Kind::unavailable));
    }
    // GLib expects the error slot to be null before a call; the earlier error, if there was one,
    // already belongs to `error`.
    rawError = nullptr;
    std::unique_ptr<SecretCollection, GObjectDeleter<SecretCollection>> collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                         nullptr, &rawError));
    error.reset(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get(), KeychainError::Kind::unavailable));
    }
    // A default alias that points nowhere comes back as null with no error set, so it needs a
    // check apart from the one above.
    if (!collection) {
        KeychainError missing;
        missing.kind = KeychainError::Kind::unavailable;
        missing.detail = QStringLiteral("the keyring has no default collection");
        return std::unexpected(missing);
    }
    if (secret_collection_get_locked(collection.get())) {
        KeychainError locked;
        locked.kind = KeychainError::Kind::locked;
        return std::unexpected(locked);
    }
    return {};
}

} // namespace

// Three outcomes: an error when the keyring is not ready or the lookup fails, an empty optional
// when no item matches, and otherwise the secret.
std::expected<std::optional<QByteArray>, KeychainError> SecretServiceKeychain::readPassword(const QString& service,
                                                                                            const QString& account)
{
    if (auto ready = requireUnlockedDefaultCollection(); !ready) {
        return std::unexpected(ready.error());
    }
    // The UTF-8 copies are named so that they outlive the call, which gets only raw pointers into
    // them.
    const QByteArray serviceName = service.toUtf8();
    const QByteArray accountName = account.toUtf8();
    GError* rawError = nullptr;
    // The attributes are a variadic list of name and value pairs, which the final nullptr must
    // end.
    SecretValue* value = secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &rawError, "service",
                                                            serviceName.constData(), "account",
                                                            accountName.constData(), nullptr);
    ErrorPointer error(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get()));
    }
    if (value == nullptr) {
        return std::optional<QByteArray>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to `value`, so they are copied before it is released; copying by length
    // keeps a secret that contains NUL bytes whole.
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return std::optional<QByteArray>(std::move(secret));
}

// An item with the same service and account is updated in place, so saving twice leaves one item.
std::expected<void, KeychainError> SecretServiceKeychain::savePassword(const QString& service, const QString& account,
                                                                       const QByteArray& secret)
{
    if (auto ready = requireUnlockedDefaultCollection(); !ready) {
        return ready;
    }
    const QByteArray serviceName = service.toUtf8();
    const QByteArray accountName = account.toUtf8();
    // The label is for people looking through the keyring and takes no part in lookups: service
    // "mail" and account "ann" give "mail (ann)". Passing both to one arg call keeps a "%2" within
    // the service name from being replaced.
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError* rawError = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, nullptr, &rawError, "service",
        serviceName.constData(), "account", accountName.constData(), nullptr);
    // The store call has finished by now, so our reference can go whether it succeeded or not.
    secret_value_unref(value);
    ErrorPointer error(rawError);
    // When storing fails without an error set, errorFrom gets null and the detail stays empty.
    if (!stored || error) {
        return std::unexpected(errorFrom(error.get()));
    }
    return {};
}

std::expected<void, KeychainError> SecretServiceKeychain::deletePassword(const QString& service,
                                                                         const QString& account)
{
    if (auto ready = requireUnlockedDefaultCollection(); !ready) {
        return ready;
    }
    const QByteArray serviceName = service.toUtf8();
    const QByteArray accountName = account.toUtf8();
    GError* rawError = nullptr;
    // The return value tells only whether something was removed, so it is left aside: deleting an
    // absent item succeeds, as in InMemoryKeychain.
    secret_password_clear_sync(genericPasswordSchema(), nullptr, &rawError, "service", serviceName.constData(),
                               "account", accountName.constData(), nullptr);
    ErrorPointer error(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get()));
    }
    return {};
}

} // namespace rezuror::platform
