/*
 * Checks the value types that describe an insertion target and the outcome of a delivery. Text is
 * reduced to a bounded fingerprint, which joins an identity, a range and the neighbouring
 * characters in a snapshot, and two snapshots are then compared for revalidation. Two builders
 * supply valid records, and the tests change one part at a time to see which differences matter.
 * Records that are written as JSON must come back equal, while incomplete or unknown input must
 * give an empty result and no default.
 */
#include "delivery/SmartInsertionReason.h"
#include "delivery/SmartInsertionRecommendation.h"
#include "delivery/SmartInsertionTargetSnapshot.h"
#include "delivery/TranscriptionDeliveryReceipt.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Fingerprint = SmartInsertionSelectedTextFingerprint;
// The starting value of 64-bit FNV-1a, and so the digest when no byte has been hashed.
constexpr quint64 offsetBasis = 0xcbf29ce484222325ULL;

TEST(SmartInsertionSelectedTextFingerprint, EmptyTextOrZeroLimitDigestsNothing)
{
    EXPECT_EQ(Fingerprint::bounded(QString(), 4096), (Fingerprint{0, offsetBasis}));
    EXPECT_EQ(Fingerprint::bounded(QStringLiteral("hello"), 0), (Fingerprint{0, offsetBasis}));
    // A negative limit acts like zero. It must not turn into a huge unsigned limit or mean that
    // there is no limit.
    EXPECT_EQ(Fingerprint::bounded(QStringLiteral("hello"), -5), (Fingerprint{0, offsetBasis}));
}

TEST(SmartInsertionSelectedTextFingerprint, MatchesTheFnv1aReferenceValues)
{
    // Published FNV-1a 64 test vectors.
    EXPECT_EQ(Fingerprint::bounded(QStringLiteral("a"), 4096),
              (Fingerprint{1, 0xaf63dc4c8601ec8cULL}));
    // Six ASCII letters are six UTF-8 bytes. Hashing the UTF-16 units of the string would give
    // twice as many bytes and another digest.
    EXPECT_EQ(Fingerprint::bounded(QStringLiteral("foobar"), 4096),
              (Fingerprint{6, 0x85944171f73967e8ULL}));
}

TEST(SmartInsertionSelectedTextFingerprint, NeverSplitsACharacter)
{
    const QString emoji = QStringLiteral("\U0001F600"); // four UTF-8 bytes
    EXPECT_EQ(Fingerprint::bounded(emoji, 3).utf8ByteCount, 0);
    // The "a" takes one byte and the emoji four, five in all, so a limit of 4 keeps only the "a".
    EXPECT_EQ(Fingerprint::bounded(QStringLiteral("a") + emoji, 4),
              Fingerprint::bounded(QStringLiteral("a"), 4096));
    // "e" with a combining accent is one character of three bytes: it goes whole or not at all.
    const QString accented = QStringLiteral("xe\u0301");
    // After the "x", two bytes are left under a limit of 3. The bare "e" would fit, but with its
    // accent it needs three, so the count stays at 1. A limit of 4 takes everything.
    EXPECT_EQ(Fingerprint::bounded(accented, 3).utf8ByteCount, 1);
    EXPECT_EQ(Fingerprint::bounded(accented, 4).utf8ByteCount, 4);
}

TEST(SmartInsertionSelectedTextFingerprint, TextBeyondTheLimitDoesNotChangeIt)
{
    const QString longText(5000, QLatin1Char('x'));
    const Fingerprint fingerprint = Fingerprint::bounded(longText, 4096);
    EXPECT_EQ(fingerprint.utf8ByteCount, 4096);
    // Both texts share their first 4096 bytes, and the added words come after those.
    EXPECT_EQ(Fingerprint::bounded(longText + QStringLiteral("more words"), 4096), fingerprint);
    // The byte count is 4096 here too, so the difference has to come from the digest.
    EXPECT_NE(Fingerprint::bounded(QStringLiteral("y") + longText, 4096), fingerprint);
}

TEST(SmartInsertionSelectedTextFingerprint, JsonKeepsAll64Bits)
{
    // This digest is above the signed 64-bit range and has more significant bits than a double can
    // hold. Passing it through either type would change the number in the JSON.
    const Fingerprint fingerprint{12, 0xfedcba9876543211ULL};
    const QByteArray json = fingerprint.toJson();
    EXPECT_EQ(json, QByteArray("{\"utf8ByteCount\":12,\"digest\":18364758544493064721}"));
    EXPECT_EQ(Fingerprint::fromJson(json), fingerprint);
    EXPECT_FALSE(Fingerprint::fromJson("{\"utf8ByteCount\":12}"));
    // A number written as a string is refused and not converted.
    EXPECT_FALSE(Fingerprint::fromJson("{\"utf8ByteCount\":\"12\",\"digest\":1}"));
}

// The values follow the member order, and the empty fourth one is the subrole, which a complete
// identity may lack.
SmartInsertionTargetIdentity completeIdentity()
{
    return {4242,
            QStringLiteral("org.example.Editor"),
            QStringLiteral("AXTextField"),
            std::nullopt,
            QStringLiteral(":1.5/org/a11y/atspi/accessible/7"),
            77};
}

TEST(SmartInsertionTargetIdentity, CompleteOnlyWithAllRequiredParts)
{
    EXPECT_TRUE(completeIdentity().isComplete());
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(SmartInsertionTargetIdentity&);
    };
    const Case cases[] = {
        {"no process",
         [](SmartInsertionTargetIdentity& i) {
             i.processIdentifier = 0;
         }},
        {"empty application",
         [](SmartInsertionTargetIdentity& i) {
             i.applicationIdentifier.clear();
         }},
        {"empty role",
         [](SmartInsertionTargetIdentity& i) {
             i.role.clear();
         }},
        {"no element id",
         [](SmartInsertionTargetIdentity& i) {
             i.elementIdentifier.reset();
         }},
        {"empty element id",
         [](SmartInsertionTargetIdentity& i) {
             // An identifier that is present but empty counts as missing, just like one that was
             // reset.
             i.elementIdentifier = QString();
         }},
        {"no window",
         [](SmartInsertionTargetIdentity& i) {
             i.windowIdentifier.reset();
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the damage done by one case cannot hide the
        // effect of the next.
        SmartInsertionTargetIdentity identity = completeIdentity();
        c.spoil(identity);
        EXPECT_FALSE(identity.isComplete()) << c.name;
    }
}

TEST(SmartInsertionTargetIdentity, JsonWritesKeysInOrderAndOptionalsOnlyWhenPresent)
{
    SmartInsertionTargetIdentity identity = completeIdentity();
    // The application identifier is stored under the key "bundleIdentifier", so the member name
    // and the JSON key differ. The absent subrole is left out and not written as null.
    EXPECT_EQ(
        identity.toJson(),
        QByteArray(
            "{\"processIdentifier\":4242,\"bundleIdentifier\":\"org.example.Editor\",\"role\":"
            "\"AXTextField\",\"elementIdentifier\":\":1.5/org/a11y/atspi/accessible/7\","
            "\"windowIdentifier\":77}"));
    EXPECT_EQ(SmartInsertionTargetIdentity::fromJson(identity.toJson()), identity);
    // Now the subrole is present and the window absent, so reading must accept either one missing.
    // The identity is no longer complete, but it still round-trips.
    identity.subrole = QStringLiteral("AXSearchField");
    identity.windowIdentifier.reset();
    EXPECT_EQ(SmartInsertionTargetIdentity::fromJson(identity.toJson()), identity);
    // Here bundleIdentifier is missing, and it may not be left out.
    EXPECT_FALSE(SmartInsertionTargetIdentity::fromJson(
        "{\"processIdentifier\":1,\"role\":\"AXTextField\"}"));
}

// The range length of 4 agrees with the selected text "word". Tests copy this snapshot and then
// change single fields.
SmartInsertionTargetSnapshot eligibleSnapshot()
{
    SmartInsertionTargetSnapshot snapshot;
    snapshot.identity = completeIdentity();
    snapshot.classification = SmartInsertionTargetClassification::text;
    snapshot.selectionRange = SmartInsertionSelectionRange{3, 4};
    snapshot.selectedTextFingerprint = Fingerprint::bounded(QStringLiteral("word"), 4096);
    snapshot.documentFingerprint = Fingerprint::bounded(QStringLiteral("notes.txt"), 1024);
    snapshot.prefix = QStringLiteral(" ");
    snapshot.suffix = QStringLiteral(".");
    return snapshot;
}

TEST(SmartInsertionTargetSnapshot, RevalidationIgnoresOnlyTheDocument)
{
    const SmartInsertionTargetSnapshot captured = eligibleSnapshot();
    SmartInsertionTargetSnapshot other = captured;
    other.documentFingerprint = Fingerprint::bounded(QStringLiteral("other.txt"), 1024);
    EXPECT_TRUE(captured.revalidationMatches(other));
    // Matching is checked in both directions, since the result must not depend on which snapshot
    // was captured first.
    EXPECT_TRUE(other.revalidationMatches(captured));

    other = captured;
    other.prefix.reset();
    EXPECT_FALSE(captured.revalidationMatches(other));
    EXPECT_FALSE(other.revalidationMatches(captured));
    // An absent prefix matches another absent prefix but not a present one.
    SmartInsertionTargetSnapshot bothAbsent = other;
    EXPECT_TRUE(other.revalidationMatches(bothAbsent));

    other = captured;
    other.suffix = QStringLiteral(",");
    EXPECT_FALSE(captured.revalidationMatches(other));
}

TEST(SmartInsertionTargetSnapshot, SecureSnapshotsNeverMatchEvenWhenIdentical)
{
    SmartInsertionTargetSnapshot secure = eligibleSnapshot();
    secure.classification = SmartInsertionTargetClassification::secure;
    EXPECT_FALSE(secure.isEligibleTextTarget());
    // Even comparing a snapshot with itself fails, so equal fields are not enough: the target must
    // also be eligible.
    EXPECT_FALSE(secure.revalidationMatches(secure));
}

TEST(SmartInsertionTargetSnapshot, BoundaryCharactersCompareCanonically)
{
    SmartInsertionTargetSnapshot precomposed = eligibleSnapshot();
    precomposed.prefix = QStringLiteral("\u00e9");
    SmartInsertionTargetSnapshot decomposed = precomposed;
    // The accented letter is one code unit in the first snapshot and two in this one, so a plain
    // string comparison would call them different. The bare "e" below must still fail, which rules
    // out ignoring accents.
    decomposed.prefix = QStringLiteral("e\u0301");
    EXPECT_TRUE(precomposed.revalidationMatches(decomposed));
    decomposed.prefix = QStringLiteral("e");
    EXPECT_FALSE(precomposed.revalidationMatches(decomposed));
}

TEST(SmartInsertionRawValues, EveryCaseRoundTripsAndStrangersGiveNothing)
{
    // Only reasons in this list are checked, so a new one has to be added there to be covered.
    for (const SmartInsertionReason reason : allSmartInsertionReasons) {
        EXPECT_EQ(smartInsertionReasonFromRawValue(toRawValue(reason)), reason);
    }
    EXPECT_EQ(toRawValue(SmartInsertionReason::selectionReplacementIndeterminate),
              QStringLiteral("selectionReplacementIndeterminate"));
    // The raw value differs from the enumerator, which could not be called protected because that
    // is a C++ keyword.
    EXPECT_EQ(toRawValue(SmartInsertionTargetClassification::protectedContent),
              QStringLiteral("protected"));
    EXPECT_EQ(smartInsertionRecommendationFromRawValue(QStringLiteral("replaceSelection")),
              SmartInsertionRecommendation::replaceSelection);
    // Raw values are case-sensitive: "insert" with a capital letter is unknown.
    EXPECT_FALSE(smartInsertionRecommendationFromRawValue(QStringLiteral("Insert")));
    EXPECT_FALSE(smartInsertionReasonFromRawValue(QStringLiteral("")));
}

TEST(TranscriptionDeliveryReceipt, JsonRoundTripsAndRefusesUnknownReasons)
{
    // The time includes 250 ms, so the JSON has to keep milliseconds for the receipt to come back
    // equal.
    const TranscriptionDeliveryReceipt receipt{
        TranscriptionDeliveryStrategy::selectionReplacement, TranscriptionDeliveryStatus::failed,
        SmartInsertionReason::actionTimedOut, true,
        QDateTime(QDate(2026, 12, 15), QTime(3, 21, 10, 250), QTimeZone::utc())};
    const QByteArray json = receipt.toJson();
    // The comparison stops at the completedAt key, so the date format is tested only through the
    // round trip.
    EXPECT_TRUE(
        json.startsWith("{\"strategy\":\"selectionReplacement\",\"status\":\"failed\",\"reason\":"
                        "\"actionTimedOut\",\"targetMatched\":true,\"completedAt\":"));
    EXPECT_EQ(TranscriptionDeliveryReceipt::fromJson(json), receipt);

    QByteArray unknown = json;
    // The JSON stays well formed and only the reason is unknown, so that alone must make the
    // reading fail.
    unknown.replace("actionTimedOut", "tookTooLong");
    EXPECT_FALSE(TranscriptionDeliveryReceipt::fromJson(unknown));
    QByteArray missing = json;
    // The comma is removed together with the field to keep the JSON valid. The failure then comes
    // from the missing field and not from a syntax error.
    missing.replace("\"targetMatched\":true,", "");
    EXPECT_FALSE(TranscriptionDeliveryReceipt::fromJson(missing));
}

} // namespace
} // namespace rezuror
