/*
 * Checks that AuthKeyringStorage splits its keys: session data goes to the keyring, while keys
 * with the code verifier suffix go to the separate verifier store. The first test uses the real
 * Secret Service and looks at it from a second process as well. The second uses an in-memory
 * keyring that can be told to fail, and the third checks the rule that tells the two kinds of key
 * apart.
 */
#include "account/AuthKeyringStorage.h"

#include "platform/keyring/InMemoryKeyring.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace rezuror {
namespace {

// The process id keeps test processes running side by side apart, and repeated calls in one
// process give the same name.
QString uniqueService()
{
    return QStringLiteral("com.rezuror.auth.gotrue.test-%1")
        .arg(QCoreApplication::applicationPid());
}

// The keyring as another client sees it.
QByteArray secretToolLookup(const QString& service, const QString& account)
{
    // Waits at most ten seconds. A missing item gives empty output, which the test reads as "not
    // in the keyring".
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                               service, QStringLiteral("account"), account});
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

TEST(AuthKeyringStorageTest, SessionGoesToTheKeyringAndTheVerifierNever)
{
    REZUROR_REQUIRE_SECRET_SERVICE();
    const QString service = uniqueService();
    auto keychain = std::make_shared<platform::SecretServiceKeyring>();
    auto verifiers = std::make_shared<AuthPKCECodeVerifierStore>();
    AuthKeyringStorage storage(service, keychain, verifiers);
    const QString sessionKey = QStringLiteral("sb-project-auth-token");
    const QString verifierKey = QStringLiteral("sb-project-auth-token-code-verifier");

    // A verifier an older build left in the keyring goes when a new one is stored.
    ASSERT_TRUE(keychain->savePassword(service, verifierKey, "stale-verifier").has_value());
    ASSERT_TRUE(storage.store(sessionKey, R"({"access_token":"a"})").has_value());
    ASSERT_TRUE(storage.store(verifierKey, "verifier-bytes").has_value());

    EXPECT_EQ(secretToolLookup(service, sessionKey), QByteArray(R"({"access_token":"a"})"));
    EXPECT_TRUE(secretToolLookup(service, verifierKey).isEmpty());
    EXPECT_EQ(storage.retrieve(verifierKey), QByteArray("verifier-bytes"));
    // The test holds the same store as the storage, so the count shows where the verifier went.
    EXPECT_EQ(verifiers->count(), 1u);

    // Storing twice keeps one item with the second value.
    ASSERT_TRUE(storage.store(sessionKey, "second").has_value());
    EXPECT_EQ(storage.retrieve(sessionKey), QByteArray("second"));
    EXPECT_EQ(secretToolLookup(service, sessionKey), QByteArray("second"));

    // Removes what the test put into the real keyring, and shows that removing an unknown key does
    // no harm.
    storage.remove(verifierKey);
    storage.remove(sessionKey);
    storage.remove(QStringLiteral("never-stored"));
    EXPECT_FALSE(storage.retrieve(verifierKey).has_value());
    EXPECT_FALSE(storage.retrieve(sessionKey).has_value());
    EXPECT_TRUE(secretToolLookup(service, sessionKey).isEmpty());
    EXPECT_EQ(verifiers->count(), 0u);
}

TEST(AuthKeyringStorageTest, AKeyringThatRefusesFailsTheSaveAndReadsAsEmpty)
{
    auto keychain = std::make_shared<platform::InMemoryKeyring>();
    AuthKeyringStorage storage(QStringLiteral("svc"), keychain,
                                std::make_shared<AuthPKCECodeVerifierStore>());
    ASSERT_TRUE(storage.store(QStringLiteral("session"), "bytes").has_value());
    // The first save succeeded, so the failures below come from this injected error. The stored
    // "bytes" then reads as no value, not as an error.
    keychain->failWith(platform::KeyringError{platform::KeyringError::Kind::locked, {}});
    const auto saved = storage.store(QStringLiteral("session"), "newer");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind, AuthKeyringError::Kind::saveFailed);
    EXPECT_FALSE(storage.retrieve(QStringLiteral("session")).has_value());
    // Verifiers never depend on the keyring.
    EXPECT_TRUE(storage.store(QStringLiteral("x-code-verifier"), "v").has_value());
    EXPECT_EQ(storage.retrieve(QStringLiteral("x-code-verifier")), QByteArray("v"));
}

TEST(AuthKeyringStorageTest, OnlyTheSuffixMakesAVerifierKey)
{
    EXPECT_TRUE(
        AuthKeyringStorage::isCodeVerifierKey(QStringLiteral("sb-x-auth-token-code-verifier")));
    // The suffix must stand at the end and match in case, so text after it or capitals make it an
    // ordinary key.
    EXPECT_FALSE(
        AuthKeyringStorage::isCodeVerifierKey(QStringLiteral("sb-x-code-verifier-backup")));
    EXPECT_FALSE(AuthKeyringStorage::isCodeVerifierKey(QStringLiteral("sb-x-CODE-VERIFIER")));
}

} // namespace
} // namespace rezuror
