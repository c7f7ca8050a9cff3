// glib's headers use "signals" as a name, which Qt defines as a keyword: they come first.
#include <libsecret/secret.h>

#include "platform/keyring/SecretServiceKeyring.h"

#include "platform/keyring/KeyringCallActivity.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace rezuror::platform {

namespace {

// The static lifetime keeps the returned pointer valid for calls on different threads, and the
// entry with a null name ends the attribute list. With SECRET_SCHEMA_NONE the schema's name takes
// part in matching too, so an item of another schema with the same service and account is not
// found.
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

// unique_ptr skips its deleter for null, so an ErrorPointer can take over rawError whether or not
// the call failed.
struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, GErrorDeleter>;

template <typename T> struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};

// Copies the message, so the GError may be freed afterwards. A null error is accepted and leaves
// the detail empty, for which description() has a general sentence.
KeyringError errorFrom(GError* error, KeyringError::Kind kind = KeyringError::Kind::failed)
{
    KeyringError result;
    result.kind = kind;
    result.detail = error != nullptr ? QString::fromUtf8(error->message) : QString();
    return result;
}

using ServicePointer = std::unique_ptr<SecretService, GObjectDeleter<SecretService>>;

// The default collection must exist and be unlocked before we touch it: libsecret would
// otherwise ask the desktop to prompt the user, which a background program cannot wait on.
// Gives the service, its session open, once that holds.
std::expected<ServicePointer, KeyringError> unlockedDefaultCollectionService(GCancellable* cancellable)
{
    GError* rawError = nullptr;
    ServicePointer service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &rawError));
    ErrorPointer error(rawError);
    if (!service) {
        return std::unexpected(errorFrom(error.get(), KeyringError::Kind::unavailable));
    }
    // GLib expects the error slot to be null on entry; the earlier error, if there was one,
    // already belongs to `error`.
    rawError = nullptr;
    std::unique_ptr<SecretCollection, GObjectDeleter<SecretCollection>> collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_NONE, cancellable, &rawError));
    error.reset(rawError);
    // The error is tested before the pointer because a null collection has two meanings: with an
    // error the lookup failed, without one the alias points to no collection.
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
    return service;
}

// The check alone, for the secret_password_* calls, which take no service argument. Each of
// readNow, saveNow and deleteNow runs it first, on the same cancellable as its real call, so one
// cancel reaches whichever step is under way.
std::expected<void, KeyringError> requireUnlockedDefaultCollection(GCancellable* cancellable)
{
    if (auto service = unlockedDefaultCollectionService(cancellable); !service) {
        return std::unexpected(service.error());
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
    // The name and value pairs must follow the schema's attributes and end with a null pointer.
    SecretValue* value = secret_password_lookup_binary_sync(
        genericPasswordSchema(), cancellable, &rawError, "service", serviceName.constData(),
        "account", accountName.constData(), nullptr);
    ErrorPointer error(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get()));
    }
    // Null without an error means that no item matched. That is a success without a value, and
    // differs from an item whose secret is empty, which gives an empty QByteArray.
    if (value == nullptr) {
        return std::optional<QByteArray>();
    }
    gsize length = 0;
    // The bytes belong to `value`, so they are copied before it is released. The length is passed
    // along because a binary secret may contain zero bytes.
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray secret(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return std::optional<QByteArray>(std::move(secret));
}

// Frees the list's nodes and drops one reference per item, so each item put into an ItemList must
// bring a reference of its own.
struct ItemListDeleter {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

// One item asked for by readPasswords, with its names as libsecret takes them.
struct WantedItem {
    KeyringItemName name;
    QByteArray serviceName;
    QByteArray accountName;
};

// What several lookups would give, in a few round trips to the daemon instead of a handful
// per item: one search per service finds its items, and the secrets of those asked for come
// in one call. As a lookup does, an item counts only in an unlocked collection (the default
// one is checked first), and the first one found for a name is the one read.
std::expected<std::map<KeyringItemName, QByteArray>, KeyringError>
readManyNow(const std::vector<WantedItem>& wanted, GCancellable* cancellable)
{
    auto service = unlockedDefaultCollectionService(cancellable);
    if (!service) {
        return std::unexpected(service.error());
    }
    // Groups the names so that each service is searched once: for (mail, a), (mail, b) and (web,
    // a) there are two searches and one load of secrets. The pointers refer to elements of
    // `wanted`, which is const here and so cannot reallocate under them.
    std::map<QByteArray, std::vector<const WantedItem*>> byService;
    for (const WantedItem& item : wanted) {
        byService[item.serviceName].push_back(&item);
    }
    std::set<const WantedItem*> taken;
    std::vector<std::pair<const WantedItem*, SecretItem*>> matched;
    ItemList toLoad;
    for (const auto& [serviceName, items] : byService) {
        // Only the service is given, so the search finds the items of all its accounts; the loop
        // below picks out the wanted ones.
        GHashTable* attributes = secret_attributes_build(genericPasswordSchema(), "service",
                                                         serviceName.constData(), nullptr);
        GError* rawError = nullptr;
        // Without SECRET_SEARCH_ALL only one match would come back. The flags for unlocking and
        // for loading secrets are left out, so the search asks for no unlock and fetches no
        // secrets of accounts that nobody asked for.
        ItemList found(secret_service_search_sync(service->get(), genericPasswordSchema(),
                                                  attributes, SECRET_SEARCH_ALL, cancellable,
                                                  &rawError));
        g_hash_table_unref(attributes);
        ErrorPointer error(rawError);
        if (error) {
            return std::unexpected(errorFrom(error.get()));
        }
        for (GList* each = found.get(); each != nullptr; each = each->next) {
            auto* item = static_cast<SecretItem*>(each->data);
            if (secret_item_get_locked(item)) {
                continue;
            }
            GHashTable* itemAttributes = secret_item_get_attributes(item);
            const auto* account =
                static_cast<const char*>(g_hash_table_lookup(itemAttributes, "account"));
            // Skipping names already in `taken` makes the first unlocked item win; a later one
            // with the same service and account finds no match and is passed over.
            const auto match = std::find_if(items.begin(), items.end(), [&](const WantedItem* w) {
                return account != nullptr && w->accountName == account && !taken.contains(w);
            });
            // `account` points into this table, so the table is released only after the
            // comparison.
            g_hash_table_unref(itemAttributes);
            if (match == items.end()) {
                continue;
            }
            taken.insert(*match);
            matched.emplace_back(*match, item);
            // `found` drops its references at the end of this round, so the item gets another one
            // for `toLoad`. Prepending returns a new list head, which is why ownership is released
            // first and then taken back through reset.
            toLoad.reset(g_list_prepend(toLoad.release(), g_object_ref(item)));
        }
        // The matched items stay alive in `toLoad`.
    }
    std::map<KeyringItemName, QByteArray> secrets;
    // An empty GList is a null pointer: nothing matched, so the empty map is returned without
    // another call to the daemon.
    if (!toLoad) {
        return secrets;
    }
    GError* rawError = nullptr;
    secret_item_load_secrets_sync(toLoad.get(), cancellable, &rawError);
    ErrorPointer error(rawError);
    if (error) {
        return std::unexpected(errorFrom(error.get()));
    }
    for (const auto& [want, item] : matched) {
        SecretValue* value = secret_item_get_secret(item);
        // An item for which no secret is held after the load is left out of the result, as if it
        // did not exist, and does not fail the whole read.
        if (value == nullptr) {
            continue;
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        secrets.insert_or_assign(want->name, QByteArray(bytes, static_cast<qsizetype>(length)));
        secret_value_unref(value);
    }
    return secrets;
}

// Storing under attributes that an item in the default collection already has replaces that item's
// secret, so a repeated save does not add a second item there.
std::expected<void, KeyringError> saveNow(const QByteArray& serviceName,
                                           const QByteArray& accountName, const QByteArray& label,
                                           const QByteArray& secret, GCancellable* cancellable)
{
    if (auto ready = requireUnlockedDefaultCollection(cancellable); !ready) {
        return std::unexpected(ready.error());
    }
    SecretValue* value =
        secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError* rawError = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        genericPasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), value, cancellable,
        &rawError, "service", serviceName.constData(), "account", accountName.constData(), nullptr);
    secret_value_unref(value);
    ErrorPointer error(rawError);
    // Either sign of failure counts. If nothing was stored and no error was set, errorFrom
    // receives null and the failure has an empty detail.
    if (!stored || error) {
        return std::unexpected(errorFrom(error.get()));
    }
    return {};
}

std::expected<void, KeyringError>
deleteNow(const QByteArray& serviceName, const QByteArray& accountName, GCancellable* cancellable)
{
    if (auto ready = requireUnlockedDefaultCollection(cancellable); !ready) {
        return std::unexpected(ready.error());
    }
    GError* rawError = nullptr;
    // The returned flag is not used: it is false without an error when no item matched, and
    // KeyringStore counts that delete as a success. Only an error makes the call fail.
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
    // A copy would release the same cancellable twice; the two threads share one object through a
    // shared_ptr instead.
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;

    // Guards `result`. The worker fills it once under this lock, and the caller tests and takes it
    // under the same lock.
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<std::expected<Result, KeyringError>> result;
    GCancellable* cancellable;
    // The thread that makes the call, for the look at whether it still works on it.
    std::atomic<pid_t> callingThread{0};
};

// The process that owns the Secret Service's name on the session bus, as the bus says; the
// bus answers this itself, so a keyring that does not answer cannot hold it up.
std::optional<pid_t> secretServiceDaemon()
{
    GError* rawError = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError);
    ErrorPointer error(rawError);
    if (bus == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<GDBusConnection, GObjectDeleter<GDBusConnection>> owned(bus);
    rawError = nullptr;
    // Waits at most 1000 ms. On failure the function gives no process, and answered() then gives
    // up without the longer wait, since it has nothing to observe.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &rawError);
    error.reset(rawError);
    if (reply == nullptr) {
        return std::nullopt;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    if (pid == 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

KeyringError notResponding()
{
    KeyringError error;
    error.kind = KeyringError::Kind::notResponding;
    return error;
}

// The steady clock does not follow changes of the wall clock, so setting the system time neither
// stretches nor cuts short the quiet period.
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

// Runs `call` on a detached thread and waits for its result, first for timeout_, then in windows
// for as long as the daemon is seen at work. An error that the call itself returns, such as a
// locked keyring, counts as an answer and passes through unchanged; only a call without a result
// is cancelled and starts the quiet period. `call` must own all its data, because its thread can
// outlive this function.
template <typename Result, typename Call>
std::expected<Result, KeyringError> SecretServiceKeyring::answered(Call call)
{
    // The initial value 0 lies in the past, so the first call goes through.
    if (steadyNow() < notAnsweringUntil_.load()) {
        return std::unexpected(notResponding());
    }
    const auto started = std::chrono::steady_clock::now();
    auto pending = std::make_shared<PendingCall<Result>>();
    // The thread holds its own reference to `pending`, which keeps the mutex, the result and the
    // cancellable alive after the caller has given up.
    std::thread([pending, call = std::move(call)] {
        pending->callingThread = static_cast<pid_t>(::syscall(SYS_gettid));
        // The call runs without the mutex, which is taken only to hand over the result; otherwise
        // the caller could not wake from its wait while the call was still open.
        auto result = call(pending->cancellable);
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->finished.notify_all();
    }).detach();

    const auto answered = [&] { return pending->result.has_value(); };
    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_for(lock, timeout_, answered)) {
        // Past the time-out, a keyring still at work on the call (a loaded machine: the
        // daemon waits for the processor or the disk) is waited for, up to the bus's own
        // limit; one asleep on it, stopped or gone is not.
        lock.unlock();
        // The bus query can itself take up to a second, so it runs unlocked to let the worker hand
        // over its result meanwhile. That is also why answered() is tested again once the lock is
        // back.
        const std::optional<pid_t> daemon = secretServiceDaemon();
        lock.lock();
        if (daemon && !answered()) {
            KeyringCallActivity activity(*daemon, pending->callingThread.load());
            // Counted from the start of the call, not from the time-out, so the first 3 seconds of
            // a default call are part of the 25.
            const auto giveUpAt = started + longestWaitForAWorkingKeyring;
            auto windowEnds = std::chrono::steady_clock::now() + activityWindow;
            bool workedInWindow = false;
            // Wakes at once when the result arrives, otherwise every 20 ms for a look, which makes
            // up to about 50 looks in a window of one second. The mutex is free during the wait
            // but held during the look.
            while (!pending->finished.wait_for(lock, activityLookInterval, answered)) {
                const KeyringCallActivity::Seen seen = activity.look();
                if (seen == KeyringCallActivity::Seen::stopped) {
                    break;
                }
                // One look at work is enough for the whole window, because a busy daemon also
                // sleeps between steps. The first look has no earlier processor time to compare
                // with and judges by thread states alone.
                workedInWindow = workedInWindow || seen == KeyringCallActivity::Seen::working;
                const auto now = std::chrono::steady_clock::now();
                if (now >= windowEnds) {
                    // Both limits are tested only when a window ends. With the default time-out
                    // and a prompt bus reply, a daemon asleep throughout is given up after about 4
                    // seconds, while a working one gets window after window until the first that
                    // ends at or past 25 seconds.
                    if (!workedInWindow || now >= giveUpAt) {
                        break;
                    }
                    workedInWindow = false;
                    windowEnds = now + activityWindow;
                }
            }
        }
    }
    if (!answered()) {
        // The thread ends once the cancelled D-Bus call returns; its result is dropped.
        g_cancellable_cancel(pending->cancellable);
        // Stored for the whole object, so calls from other threads fail at once too until this
        // time has passed. With the default quiet period that is 10 seconds from now, not from the
        // start of the call.
        notAnsweringUntil_.store(
            steadyNow() +
            std::chrono::duration_cast<std::chrono::nanoseconds>(quietPeriod_).count());
        return std::unexpected(notResponding());
    }
    // The lock is still held here, and the worker writes the result only once, so it can be moved
    // out.
    return std::move(*pending->result);
}

std::expected<std::optional<QByteArray>, KeyringError>
SecretServiceKeyring::readPassword(const QString& service, const QString& account)
{
    // The names are converted into byte arrays that the lambda owns, because the references may be
    // gone before a slow call ends.
    return answered<std::optional<QByteArray>>(
        [serviceName = service.toUtf8(), accountName = account.toUtf8()](
            GCancellable* cancellable) { return readNow(serviceName, accountName, cancellable); });
}

std::expected<std::map<KeyringItemName, QByteArray>, KeyringError>
SecretServiceKeyring::readPasswords(const std::vector<KeyringItemName>& items)
{
    std::vector<WantedItem> wanted;
    wanted.reserve(items.size());
    for (const KeyringItemName& item : items) {
        // A name asked for twice is read once.
        if (std::none_of(wanted.begin(), wanted.end(),
                         [&](const WantedItem& w) { return w.name == item; })) {
            // A second entry with the same name could otherwise match a second stored item in
            // readManyNow and overwrite the secret of the first.
            wanted.push_back({item, item.service.toUtf8(), item.account.toUtf8()});
        }
    }
    return answered<std::map<KeyringItemName, QByteArray>>(
        [wanted = std::move(wanted)](GCancellable* cancellable) {
            return readManyNow(wanted, cancellable);
        });
}

std::expected<void, KeyringError> SecretServiceKeyring::savePassword(const QString& service,
                                                                       const QString& account,
                                                                       const QByteArray& secret)
{
    // The label is the item's display name, such as "mail (anna)" for service "mail" and account
    // "anna"; lookups go by the attributes and ignore it.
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
