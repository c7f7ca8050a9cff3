/*
 * Checks that two progress stores write their state as JSON into a JsonFileUserDefaults document
 * and read it back. Each test uses its own temporary folder, so no state passes between them.
 * Besides normal saving and loading, the tests put damaged or incomplete bytes under a store's key
 * and expect default values instead of an error.
 */
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"
#include "platform/defaults/JsonFileUserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using platform::JsonFileUserDefaults;

TEST(ProgressStoresTest, WizardProgressSurvivesAReopenedDocumentAsData)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    {
        // The inner block destroys the first document and store before the file is opened again,
        // so the value read later must come from disk and not from memory.
        JsonFileUserDefaults defaults(path);
        UserDefaultsPermissionSetupWizardProgressStore store(defaults);
        // Nothing has been saved yet, so a missing key has to read as the default.
        EXPECT_EQ(store.loadPermissionSetupWizardProgress(), PermissionSetupWizardProgress{});
        store.savePermissionSetupWizardProgress({true});
        // Kept as a data value holding the compact document.
        EXPECT_EQ(
            defaults.dataValue(QLatin1String(UserDefaultsPermissionSetupWizardProgressStore::key)),
            QByteArray(R"({"isCompleted":true})"));
    }
    JsonFileUserDefaults reopened(path);
    UserDefaultsPermissionSetupWizardProgressStore store(reopened);
    EXPECT_TRUE(store.loadPermissionSetupWizardProgress().isCompleted);
}

TEST(ProgressStoresTest, UnreadableOrPartialDocumentsReadAsDefaults)
{
    struct Case {
        const char* name;
        QByteArray document;
        bool completed;
    };
    const Case cases[] = {
        {"not json", "not json", false},
        {"missing key", R"({"other":true})", false},
        {"not a boolean", R"({"isCompleted":"yes"})", false},
        {"extra keys ignored", R"({"isCompleted":true,"extra":1})", true},
    };
    QTemporaryDir dir;
    JsonFileUserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    UserDefaultsPermissionSetupWizardProgressStore store(defaults);
    for (const Case& c : cases) {
        // Writes the raw bytes past the store, since saving through it could not produce a
        // malformed document.
        defaults.setData(QLatin1String(UserDefaultsPermissionSetupWizardProgressStore::key),
                         c.document);
        EXPECT_EQ(store.loadPermissionSetupWizardProgress().isCompleted, c.completed) << c.name;
        // A bad value stays as it was until the next save.
        EXPECT_EQ(
            defaults.dataValue(QLatin1String(UserDefaultsPermissionSetupWizardProgressStore::key)),
            c.document);
    }
}

TEST(ProgressStoresTest, ChecklistWithAMissingKeyReadsAsAllFalse)
{
    QTemporaryDir dir;
    JsonFileUserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    UserDefaultsOnboardingChecklistProgressStore store(defaults);
    // Two of the three keys are present and true, yet both are expected to read as false: one
    // missing key discards the whole document.
    defaults.setData(QLatin1String(UserDefaultsOnboardingChecklistProgressStore::key),
                     R"({"hasRunMicrophoneLevelTest":true,"hasSuccessfulHotkeyTest":true})");
    EXPECT_EQ(store.loadOnboardingChecklistProgress(), OnboardingChecklistProgress{});
    // The mixed values would expose a middle field swapped with a neighbour.
    store.saveOnboardingChecklistProgress({true, false, true});
    EXPECT_EQ(store.loadOnboardingChecklistProgress(),
              (OnboardingChecklistProgress{true, false, true}));
}

} // namespace
} // namespace rezuror
