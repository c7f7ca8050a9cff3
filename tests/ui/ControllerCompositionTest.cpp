// The dictation controller built by the composition root over the real services, in a
// temporary home: every collaborator is set, start-up runs against them, and the tray menu
// follows what the controller publishes.
#include "AggregateFields.h"

#include "dictation/AppSettingsWindowOpening.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "ui/CompositionRoot.h"
#include "ui/MenuBarControllerBinding.h"
#include "ui/MenuBarMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>

#include <functional>
#include <type_traits>

namespace rezuror {
namespace {

template <typename T> struct IsStdFunction : std::false_type {};
template <typename R, typename... A> struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

class CountingOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override { ++openCount; }
    int openCount = 0;
};

class ControllerCompositionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    std::unique_ptr<DictationServices>
    makeServices(PlatformServices platform = PlatformServices::system())
    {
        return std::make_unique<DictationServices>(DictationServices::Inputs{
            defaults, hotKeys, std::nullopt, {}, std::move(platform), {}, std::nullopt, true});
    }

    QString documentPath() const
    {
        return QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"));
    }

    test::TemporaryHome home;
    platform::JsonFileUserDefaults defaults{documentPath()};
    platform::InMemoryGlobalHotKeys hotKeys;
    CountingOpener opener;
};

TEST_F(ControllerCompositionTest, EveryCollaboratorOfTheControllerIsSet)
{
    auto services = makeServices();
    auto dependencies = services->controllerDependencies(opener);

    // Walks the struct itself, so a collaborator added to it later and not wired here fails.
    int field = 0;
    int pointers = 0;
    test::forEachAggregateField(dependencies, [&](auto& value) {
        using Field = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_pointer_v<Field>) {
            ++pointers;
            EXPECT_NE(value, nullptr) << "field " << field << " of the controller's dependencies";
        } else if constexpr (IsStdFunction<Field>::value) {
            EXPECT_TRUE(static_cast<bool>(value)) << "field " << field << " has no function";
        }
        ++field;
    });
    EXPECT_EQ(field, static_cast<int>(test::aggregateFieldCount<DictationMenuController::Dependencies>()));
    EXPECT_GT(pointers, 10);
    EXPECT_TRUE(dependencies.isRunningUnitTests);
    EXPECT_EQ(dependencies.userDefaults, &defaults);
    EXPECT_EQ(dependencies.appSettingsOpener, &opener);
}

TEST_F(ControllerCompositionTest, StartUpRunsAgainstTheRealServices)
{
    defaults.setString(QStringLiteral("dictation.processing.mode"), QStringLiteral("notes"));
    auto services = makeServices();
    {
        DictationMenuController controller(services->controllerDependencies(opener));
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::offline);
        // The dictation shortcut is taken from the desktop at start; Escape is not.
        ASSERT_EQ(hotKeys.registrations().size(), 1u);
        EXPECT_FALSE(controller.hotkeyRegistrationIssueMessage().has_value());
        // A first launch without any model asks for one (at once in a unit-test run).
        EXPECT_FALSE(controller.modelDownloadState().availableModels.empty());
        EXPECT_TRUE(controller.currentRecordingIsBlockedByMissingLocalModel());
        EXPECT_EQ(opener.openCount, 1);
    }
    EXPECT_TRUE(hotKeys.registrations().empty());
    // The written-back mode is in the settings document on disk.
    platform::JsonFileUserDefaults reread(documentPath());
    EXPECT_EQ(reread.stringValue(QStringLiteral("dictation.processing.mode")),
              QStringLiteral("offline"));
}

TEST_F(ControllerCompositionTest, TrayMenuFollowsThePublishedState)
{
    // The real recorder, device manager and permission over the in-memory audio backend,
    // with one microphone.
    auto audio = std::make_shared<platform::InMemoryAudioHardware>();
    audio->setDefaultInputDevice(
        audio->addDevice({QStringLiteral("mic-1"), QStringLiteral("Desk Microphone"), {1}}));
    PlatformServices platform = PlatformServices::system();
    platform.audioHardware = audio;
    auto services = makeServices(std::move(platform));
    // A downloaded model lets a dictation start.
    ASSERT_TRUE(services->downloadedModelStore
                    ->markModelDownloaded(QStringLiteral("whisper-tiny-en"), std::nullopt)
                    .has_value());
    DictationMenuController controller(services->controllerDependencies(opener));

    QMenu qmenu;
    std::vector<MenuBarCommand> unhandled;
    std::unique_ptr<MenuBarControllerBinding> binding;
    MenuBarMenu menu(qmenu, [&](MenuBarCommand command) {
        if (!binding->perform(command))
            unhandled.push_back(command);
    });
    binding = std::make_unique<MenuBarControllerBinding>(controller, menu);
    auto action = [&](const QString& title) -> QAction* {
        for (QAction* candidate : qmenu.actions())
            if (candidate->text() == title)
                return candidate;
        return nullptr;
    };

    EXPECT_FALSE(menu.state().currentRecordingIsBlockedByMissingLocalModel);
    EXPECT_EQ(menu.state().modelDownloadState.downloadedModelIDs.count(QStringLiteral("whisper-tiny-en")), 1u);
    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("Start Dictation"))->isEnabled());
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), nullptr);

    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller.menuState().recordingState == DictationRecordingState::recording;
    })) << controller.dictationUXState().message.toStdString();
    EXPECT_EQ(menu.state().recordingState, MenuBarRecordingState::recording);
    EXPECT_EQ(menu.state().activeCaptureKind, MenuBarCaptureKind::dictation);
    ASSERT_NE(action(QStringLiteral("Stop Dictation")), nullptr);
    EXPECT_FALSE(action(QStringLiteral("Start Dictation"))->isEnabled());

    action(QStringLiteral("Stop Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller.menuState().recordingState == DictationRecordingState::idle;
    }));
    EXPECT_EQ(menu.state().recordingState, MenuBarRecordingState::idle);
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("Start Dictation"))->isEnabled());

    // Window, update and quit entries are the program's.
    action(QStringLiteral("Quit"))->trigger();
    EXPECT_EQ(unhandled, std::vector<MenuBarCommand>{MenuBarCommand::quit});
}

TEST_F(ControllerCompositionTest, WithoutAModelTheMenuOffersOneAndOpensTheWindow)
{
    auto services = makeServices();
    DictationMenuController controller(services->controllerDependencies(opener));
    QMenu qmenu;
    std::unique_ptr<MenuBarControllerBinding> binding;
    MenuBarMenu menu(qmenu, [&](MenuBarCommand command) { binding->perform(command); });
    binding = std::make_unique<MenuBarControllerBinding>(controller, menu);

    EXPECT_TRUE(menu.state().currentRecordingIsBlockedByMissingLocalModel);
    const auto entries = menuBarMenuEntries(menu.state());
    EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                           [](const MenuBarMenuEntry& entry) {
                               return entry.title ==
                                      QStringLiteral("Download a model to enable dictation.");
                           }),
              entries.end());
    const int opensAtStart = opener.openCount;
    QAction* start = nullptr;
    QAction* chooseModel = nullptr;
    for (QAction* candidate : qmenu.actions()) {
        if (candidate->text() == QStringLiteral("Start Dictation"))
            start = candidate;
        if (candidate->text() == QStringLiteral("Choose Model"))
            chooseModel = candidate;
    }
    ASSERT_NE(start, nullptr);
    ASSERT_NE(chooseModel, nullptr);
    EXPECT_FALSE(start->isEnabled());
    chooseModel->trigger();
    EXPECT_EQ(opener.openCount, opensAtStart + 1);
}

} // namespace
} // namespace rezuror
