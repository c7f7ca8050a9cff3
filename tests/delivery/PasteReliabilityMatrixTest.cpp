#include "delivery/PasteReliabilityPresentation.h"
#include "delivery/UserDefaultsPasteTestMatrixStore.h"

#include "platform/defaults/InMemoryUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace rezuror;

namespace {

const QStringList allNames{"Slack",           "VS Code / Cursor", "Terminal", "Notion",
                           "Safari / Chrome", "Apple Mail",       "Messages", "Google Docs"};

std::set<PasteTestTargetApp> allApps()
{
    return {allPasteTestTargetApps.begin(), allPasteTestTargetApps.end()};
}

} // namespace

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

    const PasteTestMatrixStatus status(QStringLiteral("1.4"),
                                       {PasteTestTargetApp::terminal, PasteTestTargetApp::slack});
    store.savePasteTestMatrixStatus(status);
    const QJsonObject stored =
        QJsonDocument::fromJson(*defaults.dataValue(UserDefaultsPasteTestMatrixStore::statusKey))
            .object();
    EXPECT_EQ(stored.value("releaseLabel").toString(), QStringLiteral("1.4"));
    EXPECT_EQ(stored.value("verifiedApps").toArray().size(), 2);
    EXPECT_EQ(store.loadPasteTestMatrixStatus(), status);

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

namespace {

struct PresentationCase {
    const char* name;
    bool intendedPaste;
    bool effectivePaste;
    AccessibilityPermissionStatus status;
    std::optional<QString> effectiveTitle;
    QString accessibilityTitle;
};

class Presentation : public ::testing::TestWithParam<PresentationCase> {};

} // namespace

TEST_P(Presentation, AutoPasteAndAccessibilityLines)
{
    const PresentationCase row = GetParam();
    const PasteReliabilityPresentation presentation({false, row.intendedPaste},
                                                    {false, row.effectivePaste}, row.status,
                                                    PasteTestMatrixStatus{});
    EXPECT_EQ(presentation.intendedAutoPasteTitle, row.intendedPaste
                                                       ? QStringLiteral("Auto-paste intended on")
                                                       : QStringLiteral("Auto-paste intended off"));
    EXPECT_EQ(presentation.effectiveAutoPasteTitle, row.effectiveTitle);
    EXPECT_EQ(presentation.effectiveAutoPasteDetail.has_value(), row.effectiveTitle.has_value());
    EXPECT_EQ(presentation.accessibilityTitle, row.accessibilityTitle);
}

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

TEST(PasteReliabilityPresentation, NothingVerifiedListsAllEightInOrder)
{
    const PasteReliabilityPresentation presentation({true, true}, {false, false},
                                                    AccessibilityPermissionStatus::notTrusted,
                                                    PasteTestMatrixStatus{});
    EXPECT_EQ(presentation.matrixTitle, QStringLiteral("0 of 8 apps verified"));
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
    EXPECT_EQ(presentation.matrixTitle, QStringLiteral("8 of 8 apps verified"));
    EXPECT_EQ(presentation.matrixDetail, QStringLiteral("Current paste matrix complete."));
    EXPECT_TRUE(presentation.missingAppNames.isEmpty());
}

TEST(PasteReliabilityPresentation, PartlyVerifiedCountsAndListsTheRest)
{
    const PasteReliabilityPresentation presentation(
        {false, false}, {false, false}, AccessibilityPermissionStatus::trusted,
        PasteTestMatrixStatus(QStringLiteral("1.2"),
                              {PasteTestTargetApp::googleDocs, PasteTestTargetApp::slack}));
    EXPECT_EQ(presentation.matrixTitle, QStringLiteral("2 of 8 apps verified"));
    EXPECT_EQ(presentation.matrixDetail,
              QStringLiteral("1.2 still needs manual user-confirmed checks."));
    EXPECT_EQ(presentation.missingAppNames, allNames.mid(1, 6));
}
