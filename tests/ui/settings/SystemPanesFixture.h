#pragma once

#include "audio/SystemSettingsOpening.h"
#include "platform/accessibility/InMemoryAccessibility.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "ui/ComposedControllerFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace rezuror::test {

// Notes which of the desktop's settings pages a pane asked for.
class RecordingSettingsOpener final : public SystemSettingsOpening {
public:
    explicit RecordingSettingsOpener(std::shared_ptr<QStringList> opened)
        : opened_(std::move(opened))
    {
    }
    void openMicrophonePrivacySettings() override { *opened_ << QStringLiteral("microphone"); }
    void openScreenRecordingPrivacySettings() override { *opened_ << QStringLiteral("screen"); }
    void openNotificationsSettings() override { *opened_ << QStringLiteral("notifications"); }
    void openSoundInputSettings() override { *opened_ << QStringLiteral("sound input"); }
    void openAccessibilityPrivacySettings() override
    {
        *opened_ << QStringLiteral("accessibility");
    }
    bool canOpen(SystemSettingsPage) const override { return true; }

private:
    std::shared_ptr<QStringList> opened_;
};

// A settings pane over the controller the composition root builds, in a temporary home
// (its settings document, database and App Support folder), with in-memory audio hardware
// whose devices a test adds and removes and, when asked, in-memory Accessibility.
class SystemPanesFixture : public ComposedControllerFixture {
protected:
    SystemPanesFixture() : ComposedControllerFixture(AtSetUp::leaveController) {}
    void releaseViews() override { pane.reset(); }

    // `unitTestRun` false: the controller as the program runs it (no stand-in microphone
    // when the hardware has none, the level test started on the event loop).
    void makeController(bool unitTestRun = true)
    {
        PlatformServices platform = PlatformServices::system();
        platform.audioHardware = audio;
        if (accessibility)
            platform.accessibility = accessibility;
        ComposedControllerFixture::makeController({std::move(platform), std::nullopt, unitTestRun});
    }

    // After makeController(): the arguments usually name the controller.
    template <typename Pane, typename... Arguments> Pane& show(Arguments&&... arguments)
    {
        auto made = std::make_unique<Pane>(std::forward<Arguments>(arguments)...);
        Pane& shown = *made;
        pane = std::move(made);
        pane->resize(720, 900);
        pane->show();
        return shown;
    }

    // The texts the pane shows now, in order.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisibleTo(pane.get()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    bool showsText(const QString& text) const { return shownTexts().contains(text); }
    const QLabel* label(const QString& text) const
    {
        for (const QLabel* shown : pane->findChildren<QLabel*>())
            if (shown->isVisibleTo(pane.get()) && shown->text() == text)
                return shown;
        return nullptr;
    }
    // The visible control with this title.
    QAbstractButton* control(const QString& title) const
    {
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(pane.get()) &&
                (button->text() == title || button->accessibleName() == title))
                return button;
        return nullptr;
    }

    std::shared_ptr<platform::InMemoryAudioHardware> audio =
        std::make_shared<platform::InMemoryAudioHardware>();
    // Set before makeController(): the desktop's Accessibility as the test wants it.
    std::shared_ptr<platform::InMemoryAccessibility> accessibility;
    std::unique_ptr<QWidget> pane;
};

} // namespace rezuror::test
