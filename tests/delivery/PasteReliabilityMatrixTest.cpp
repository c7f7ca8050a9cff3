/*
 * Checks the list of applications in which pasting has been verified by hand: its stored form, its
 * application ids and the lines of text shown about it. A status holds a release label and a set
 * of verified applications; the store writes it as JSON under one key and reads it back, and the
 * presentation combines it with the intended and effective paste settings and the accessibility
 * permission. Tests on older stored names use a real file, the other store tests a settings object
 * in memory.
 */
#include "delivery/PasteReliabilityPresentation.h"
#include "delivery/UserDefaultsPasteTestMatrixStore.h"

#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rezuror;

namespace {

// Display names in the order of allPasteTestTargetApps. The tests below compare whole lists, so a
// reordered or added application has to be repeated here.
const QStringList allNames{"Slack",    "Visual Studio Code", "GNOME Terminal", "Konsole",
                           "Firefox",  "Google Chrome",      "Thunderbird",    "Telegram",
                           "Obsidian", "LibreOffice Writer"};

// Built from the list itself, so a new application counts as verified too; the expected "10 of 10"
// still has to be changed by hand.
std::set<PasteTestTargetApp> allApps()
{
    return {allPasteTestTargetApps.begin(), allPasteTestTargetApps.end()};
}

} // namespace

// The constructor applies the same rule as normalizedReleaseLabel, so a status built with a blank
// label still has a name to show.
TEST(PasteTestMatrixStatus, LabelsAreTrimmedAndBlankLabelsAreCurrent)
{
    EXPECT_EQ(PasteTestMatrixStatus::normalizedReleaseLabel(QStringLiteral("  v2.1 beta \n")),
              QStringLiteral("v2.1 beta"));
    EXPECT_EQ(PasteTestMatrixStatus::normalizedReleaseLabel(QStringLiteral("   ")),
              QStringLiteral("Current"));
    EXPECT_EQ(PasteTestMatrixStatus(QStringLiteral("\n"), {}).releaseLabel,
              QStringLiteral("Current"));
}

TEST(UserDefaultsPasteTestMatrixStore, RoundTripsAndIgnoresUnreadableStatuses)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsPasteTestMatrixStore store(defaults);
    EXPECT_EQ(store.loadPasteTestMatrixStatus(), PasteTestMatrixStatus{});

    // Given in reverse order on purpose: the set sorts its members, so the stored array below
    // begins with "slack" whatever the order of insertion.
    const PasteTestMatrixStatus status(
        QStringLiteral("1.4"), {PasteTestTargetApp::gnomeTerminal, PasteTestTargetApp::slack});
    store.savePasteTestMatrixStatus(status);
    const QJsonObject stored =
        QJsonDocument::fromJson(*defaults.dataValue(UserDefaultsPasteTestMatrixStore::statusKey))
            .object();
    EXPECT_EQ(stored.value("releaseLabel").toString(), QStringLiteral("1.4"));
    // Each application is stored by its desktop id.
    EXPECT_EQ(stored.value("verifiedApps").toArray(), (QJsonArray{"slack", "org.gnome.Terminal"}));
    EXPECT_EQ(store.loadPasteTestMatrixStatus(), status);

    // Reading is all or nothing. One unknown application, a missing key or broken JSON gives the
    // default status, and the label and the valid "slack" beside the fault are dropped with it.
    for (const QByteArray& unreadable :
         {QByteArray(R"({"releaseLabel":"1.4","verifiedApps":["slack","zoom"]})"),
          QByteArray(R"({"verifiedApps":["slack"]})"), QByteArray(R"({"releaseLabel":"1.4"})"),
          QByteArray("{not json")}) {
        defaults.setData(UserDefaultsPasteTestMatrixStore::statusKey, unreadable);
        EXPECT_EQ(store.loadPasteTestMatrixStatus(), PasteTestMatrixStatus{})
            << unreadable.constData();
    }
    // A stored label is used as stored.
    defaults.setData(UserDefaultsPasteTestMatrixStore::statusKey,
                     R"({"releaseLabel":" 2.0 ","verifiedApps":[]})");
    EXPECT_EQ(store.loadPasteTestMatrixStatus().releaseLabel, QStringLiteral(" 2.0 "));
}

// Earlier versions stored the checklist's rows by names of their own; each reads as the Linux
// application that took its row's place, from a real settings file.
TEST(UserDefaultsPasteTestMatrixStore, ReadsTheRowsEarlierVersionsStored)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    {
        // The writing object goes out of scope before the file is opened again, so the status can
        // only come from disk. The flush is asserted because without a written file the test would
        // fail later with a misleading message.
        platform::JsonFileUserDefaults written(path);
        // The two raw strings are joined into one JSON text, with the first ending in the comma
        // that separates the array items.
        written.setData(
            UserDefaultsPasteTestMatrixStore::statusKey,
            R"({"releaseLabel":"1.3","verifiedApps":["slack","vscodeCursor","terminal",)"
            R"("notion","safariChrome","appleMail","messages","googleDocs"]})");
        ASSERT_TRUE(written.flush());
    }
    platform::JsonFileUserDefaults reopened(path);
    UserDefaultsPasteTestMatrixStore store(reopened);
    const PasteTestMatrixStatus status = store.loadPasteTestMatrixStatus();
    EXPECT_EQ(status.releaseLabel, QStringLiteral("1.3"));
    EXPECT_EQ(status.verifiedApps,
              (std::set<PasteTestTargetApp>{
                  PasteTestTargetApp::slack, PasteTestTargetApp::visualStudioCode,
                  PasteTestTargetApp::gnomeTerminal, PasteTestTargetApp::obsidian,
                  PasteTestTargetApp::googleChrome, PasteTestTargetApp::thunderbird,
                  PasteTestTargetApp::telegram, PasteTestTargetApp::libreOfficeWriter}));
    // Eight old names give eight of the ten rows. The remaining two have no old name and are
    // therefore still to be verified.
    EXPECT_EQ(status.missingApps(), (QList<PasteTestTargetApp>{PasteTestTargetApp::konsole,
                                                               PasteTestTargetApp::firefox}));

    // Saved again, the status holds desktop ids only.
    store.savePasteTestMatrixStatus(status);
    // Loading has already turned the old names into enumerators, so saving needs no migration of
    // its own and writes the array in the order of the set.
    const QJsonArray saved =
        QJsonDocument::fromJson(*reopened.dataValue(UserDefaultsPasteTestMatrixStore::statusKey))
            .object()
            .value("verifiedApps")
            .toArray();
    EXPECT_EQ(saved,
              (QJsonArray{"slack", "code", "org.gnome.Terminal", "google-chrome", "thunderbird",
                          "org.telegram.desktop", "obsidian", "libreoffice-writer"}));
}

// These ids are the storage format. Changing one would make statuses already saved unreadable as a
// whole, since an unknown id voids the entire status. The order is checked too, and the last two
// lines show that neither a display name nor an id of another form is accepted.
TEST(PasteTestTargetApp, EveryRowIsALinuxApplicationByItsDesktopId)
{
    const QStringList expected{"slack",
                               "code",
                               "org.gnome.Terminal",
                               "org.kde.konsole",
                               "firefox",
                               "google-chrome",
                               "thunderbird",
                               "org.telegram.desktop",
                               "obsidian",
                               "libreoffice-writer"};
    QStringList ids;
    for (PasteTestTargetApp app : allPasteTestTargetApps) {
        ids << toRawValue(app);
        EXPECT_EQ(pasteTestTargetAppFromRawValue(toRawValue(app)), app);
    }
    EXPECT_EQ(ids, expected);
    EXPECT_FALSE(pasteTestTargetAppFromRawValue(QStringLiteral("Slack")).has_value());
    EXPECT_FALSE(pasteTestTargetAppFromRawValue(QStringLiteral("com.slack.Slack")).has_value());
}

namespace {

struct PresentationCase {
    const char* name;
    bool intendedPaste;
    bool effectivePaste;
    AccessibilityPermissionStatus status;
    // Empty when the effective setting agrees with the intended one, because a second line would
    // then say nothing new. It has a value in the two rows where they differ: intended but
    // blocked, and not intended but on.
    std::optional<QString> effectiveTitle;
    QString accessibilityTitle;
};

class Presentation : public ::testing::TestWithParam<PresentationCase> {};

} // namespace

TEST_P(Presentation, AutoPasteAndAccessibilityLines)
{
    const PresentationCase row = GetParam();
    // The first flag of both settings is held at false, so the rows vary only the paste flags and
    // the permission.
    const PasteReliabilityPresentation presentation({false, row.intendedPaste},
                                                    {false, row.effectivePaste}, row.status,
                                                    PasteTestMatrixStatus{});
    EXPECT_EQ(presentation.intendedAutoPasteTitle, row.intendedPaste
                                                       ? QStringLiteral("Auto-paste intended on")
                                                       : QStringLiteral("Auto-paste intended off"));
    EXPECT_EQ(presentation.effectiveAutoPasteTitle, row.effectiveTitle);
    // The detail must come and go together with the title, so neither is shown without the other.
    EXPECT_EQ(presentation.effectiveAutoPasteDetail.has_value(), row.effectiveTitle.has_value());
    EXPECT_EQ(presentation.accessibilityTitle, row.accessibilityTitle);
}

// The name of each row becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Presentation,
    ::testing::Values(
        PresentationCase{"onBlocked", true, false, AccessibilityPermissionStatus::notTrusted,
                         QStringLiteral("Effective auto-paste blocked"),
                         "Accessibility not trusted"},
        PresentationCase{"onTrusted", true, true, AccessibilityPermissionStatus::trusted,
                         std::nullopt, "Accessibility trusted"},
        PresentationCase{"offTrusted", false, false, AccessibilityPermissionStatus::trusted,
                         std::nullopt, "Accessibility trusted"},
        PresentationCase{"offButEffectiveOn", false, true, AccessibilityPermissionStatus::trusted,
                         QStringLiteral("Effective auto-paste on"), "Accessibility trusted"}),
    [](const auto& info) { return std::string(info.param.name); });

// Paste is intended but not in effect and permission is missing, which brings up the explanation
// of the fallback. The default status supplies the label "Current" at the start of the matrix
// detail.
TEST(PasteReliabilityPresentation, NothingVerifiedListsAllTenInOrder)
{
    const PasteReliabilityPresentation presentation({true, true}, {false, false},
                                                    AccessibilityPermissionStatus::notTrusted,
                                                    PasteTestMatrixStatus{});
    EXPECT_EQ(presentation.matrixTitle, QStringLiteral("0 of 10 apps verified"));
    EXPECT_EQ(presentation.matrixDetail,
              QStringLiteral("Current still needs manual user-confirmed checks."));
    EXPECT_EQ(presentation.missingAppNames, allNames);
    EXPECT_EQ(presentation.effectiveAutoPasteDetail,
              QStringLiteral("Accessibility is not trusted, so copied-first fallback is active "
                             "until permission is granted."));
    EXPECT_EQ(presentation.fallbackTitle, QStringLiteral("Clipboard fallback is always first"));
}

TEST(PasteReliabilityPresentation, AllVerifiedCompletesTheMatrix)
{
    const PasteReliabilityPresentation presentation(
        {true, true}, {true, true}, AccessibilityPermissionStatus::trusted,
        PasteTestMatrixStatus(QStringLiteral("Current"), allApps()));
    EXPECT_EQ(presentation.matrixTitle, QStringLiteral("10 of 10 apps verified"));
    EXPECT_EQ(presentation.matrixDetail, QStringLiteral("Current paste matrix complete."));
    EXPECT_TRUE(presentation.missingAppNames.isEmpty());
}

// The two verified applications are the last and the first of the ten, so the missing names are
// the eight in between, which mid(1, 8) picks out. That expression holds only while these two
// stand at the ends of the list.
TEST(PasteReliabilityPresentation, PartlyVerifiedCountsAndListsTheRest)
{
    const PasteReliabilityPresentation presentation(
        {false, false}, {false, false}, AccessibilityPermissionStatus::trusted,
        PasteTestMatrixStatus(QStringLiteral("1.2"),
                              {PasteTestTargetApp::libreOfficeWriter, PasteTestTargetApp::slack}));
    EXPECT_EQ(presentation.matrixTitle, QStringLiteral("2 of 10 apps verified"));
    EXPECT_EQ(presentation.matrixDetail,
              QStringLiteral("1.2 still needs manual user-confirmed checks."));
    EXPECT_EQ(presentation.missingAppNames, allNames.mid(1, 8));
}
