#pragma once

#include "app/DictationHotkey.h"
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "cloud/ProviderAPIKeyStatus.h"
#include "transcription/LiveTranslationMode.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;

namespace rezuror {

class DictationMenuController;
class SettingsCalmButton;
class TranslationShortcutCaptureButton;

namespace platform {
class Pasteboard;
class UserDefaults;
} // namespace platform

// The Translation settings pane: translation on or off with its language pair, the global
// shortcut that starts and stops a translation (recorded with its own capture button and
// written to the settings document beside the controller's copy), the user's own Google
// Translation key (save, test, paste, removal after a confirmation) and the text size of the
// live-translation window. Every other change goes through the controller, which persists it.
class TranslationSettingsPane : public QWidget {
    Q_OBJECT
public:
    TranslationSettingsPane(DictationMenuController& controller, platform::UserDefaults& defaults,
                            platform::Pasteboard& pasteboard, QWidget* parent = nullptr);
    ~TranslationSettingsPane() override;

    // "Off — …" or "On — Multilingual → English".
    static QString translationToggleDetail(const LiveTranslationMode& mode);
    static bool canTestTranslationAPIKey(const QString& typedKey, bool hasSavedKey,
                                         const ProviderAPIKeyStatus& status);
    static std::optional<QString> keyStatusText(const ProviderAPIKeyStatus& status);
    // "15 pt": the size rounded half away from zero.
    static QString fontSizeLabel(double size);

    QString translationAPIKeyInput() const;
    TranslationShortcutCaptureButton* captureButton() const { return capture_; }
    QMessageBox* removeKeyConfirmation() const { return removeConfirmation_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeEnableCard();
    QWidget* makeLanguageCard();
    QWidget* makeShortcutCard();
    QWidget* makeKeyCard();
    QWidget* makeWindowCard();
    void refresh();
    void saveShortcut(const DictationHotkey& hotkey);
    void saveKey();
    void confirmKeyRemoval();

    DictationMenuController& controller_;
    UserDefaultsTranslationHotkeySettingsStore shortcutStore_;
    platform::Pasteboard& pasteboard_;
    QPointer<QMessageBox> removeConfirmation_;

    QCheckBox* enabled_ = nullptr;
    QLabel* detail_ = nullptr;
    QComboBox* from_ = nullptr;
    QComboBox* to_ = nullptr;
    QLabel* shortcut_ = nullptr;
    QLabel* shortcutWarning_ = nullptr;
    TranslationShortcutCaptureButton* capture_ = nullptr;
    QWidget* savedKeyRow_ = nullptr;
    SettingsCalmButton* savedTest_ = nullptr;
    SettingsCalmButton* removeKey_ = nullptr;
    QWidget* keyEntry_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    // A save this pane asked for is under way: the field empties when it succeeds.
    bool clearsFieldWhenSaved_ = false;
    SettingsCalmButton* paste_ = nullptr;
    SettingsCalmButton* save_ = nullptr;
    SettingsCalmButton* test_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* fallback_ = nullptr;
    QLabel* keyStatus_ = nullptr;
    QLabel* sizeValue_ = nullptr;
    QSlider* size_ = nullptr;
};

} // namespace rezuror
