#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace rezuror {

class DictationMenuController;
class ZanIcon;
enum class SettingsSection;

// The "Privacy" settings pane: app context capture and automatic paste, which need
// Accessibility and ask for it before they switch on, the note saying whether it is
// missing, a way to the Paste Reliability pane, and the analytics consent with a line that
// confirms the choice once the user made one here. The switches show what the user chose,
// not what runs; every change goes through the controller, which stores it.
class PrivacySettingsPane final : public QWidget {
    Q_OBJECT
public:
    PrivacySettingsPane(DictationMenuController& menuController,
                        std::function<void(SettingsSection)> onOpenSettingsSection,
                        QWidget* parent = nullptr);

    bool showAnalyticsConfirmation() const { return showAnalyticsConfirmation_; }

private:
    void changeContext(bool enabled);
    void changeAutoPaste(bool enabled);
    void changeAnalytics(bool enabled);
    void render();

    DictationMenuController& menuController_;
    std::function<void(SettingsSection)> onOpenSettingsSection_;
    bool showAnalyticsConfirmation_ = false;

    QCheckBox* context_ = nullptr;
    QCheckBox* autoPaste_ = nullptr;
    QLabel* accessibilityNote_ = nullptr;
    QCheckBox* analytics_ = nullptr;
    QWidget* confirmation_ = nullptr;
    ZanIcon* confirmationIcon_ = nullptr;
    ZanIcon* confirmationCrossIcon_ = nullptr;
    QLabel* confirmationText_ = nullptr;
};

} // namespace rezuror
