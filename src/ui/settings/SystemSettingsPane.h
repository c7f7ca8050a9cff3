#pragma once

#include "audio/SystemSettingsOpening.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace rezuror {

class DictationMenuController;
class MicrophoneLevelMeter;

class ZanCalmCard;

// The "Microphone" settings pane: the microphone the user prefers, the devices to choose
// from, which one capture uses now, and a level test with its meter. Its only state of its
// own is the picker's selection, never stored; every change goes through the controller,
// which stores the preference, re-resolves the route and runs the test.
class SystemSettingsPane final : public QWidget {
    Q_OBJECT
public:
    // `opener` opens the desktop's sound input settings; none: the desktop's own opener.
    explicit SystemSettingsPane(DictationMenuController& menuController,
                                std::unique_ptr<SystemSettingsOpening> opener = {},
                                QString selectedMicrophoneInputID = QString(),
                                QWidget* parent = nullptr);
    ~SystemSettingsPane() override;

    static constexpr int meterSegmentCount = 12;
    static constexpr double meterYellowThreshold = 0.2;
    static constexpr double meterGreenThreshold = 0.45;

    // The identifier the picker shows: the selection, else the preference, else the device
    // capture uses, else none.
    QString pickerSelection() const;
    // Segments lit by a level: none while no test runs, else ceil(level × 12).
    static int litSegmentCount(double level, bool isActive);
    // Copies the controller's idea of the current device into the selection.
    void syncMicrophoneSelection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshInputs();
    void toggleLevelTest();
    void pick(int index);
    void render();

    DictationMenuController& menuController_;
    std::unique_ptr<SystemSettingsOpening> opener_;
    QString selectedMicrophoneInputID_;
    // What the last render saw, to follow changes (not the initial values).
    bool hasRendered_ = false;
    std::optional<QString> shownActiveID_;
    std::optional<QString> shownPreferredID_;

    QWidget* noDevice_ = nullptr;
    QWidget* devices_ = nullptr;
    QComboBox* picker_ = nullptr;
    QLabel* preferredName_ = nullptr;
    QLabel* activeName_ = nullptr;
    QPushButton* levelTestButton_ = nullptr;
    ZanCalmCard* levelTestCard_ = nullptr;
    MicrophoneLevelMeter* meter_ = nullptr;
    QLabel* levelTestMessage_ = nullptr;
    QLabel* warning_ = nullptr;
};

} // namespace rezuror
