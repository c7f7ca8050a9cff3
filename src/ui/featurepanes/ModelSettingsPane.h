#pragma once

#include "cloud/CloudSTTProvider.h"
#include "cloud/ProviderAPIKeyStatus.h"
#include "models/TranscriptionModelSelection.h"
#include "ui/featurepanes/ModelDownloadSettingsView.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;
class ModelSelectionDropdownController;

// The Models settings pane: the dictation and the meeting model (a downloaded local model or
// a cloud provider's), the spoken language, the active local model with the running download
// and the "Manage" sheet of local models, and the user's own cloud provider key with its
// save, test and removal. It keeps no setting of its own: it shows what the controller
// publishes and hands every choice to it. Its own state is the typed key, which goes only
// into the controller's save and test calls, and whether the sheet and dialog are open.
class ModelSettingsPane : public QWidget {
    Q_OBJECT
public:
    enum class ActiveModelPicker { dictation, meeting };

    explicit ModelSettingsPane(DictationMenuController& controller, QWidget* parent = nullptr);
    ~ModelSettingsPane() override;

    // Whether the typed key may be saved or tested: not blank after trimming, and no test
    // running.
    static bool canSaveCloudAPIKey(const QString& typedKey, const ProviderAPIKeyStatus& status);
    static bool canTestCloudConnection(const QString& typedKey, const ProviderAPIKeyStatus& status);
    // "Nova 3, Nova 2".
    static QString availableModelsText(CloudSTTProvider provider);
    // The line under the key controls, or none while idle.
    static std::optional<QString> keyStatusText(const ProviderAPIKeyStatus& status);
    // "Preloaded in memory" or "Will load on next dictation", after the file size when known.
    static QStringList activeModelFacts(std::optional<qint64> fileSize, bool preloaded);

    QString providerAPIKeyInput() const;
    bool isModelPickerPresented() const { return modelSheet_ && modelSheet_->isVisible(); }
    ModelSelectionDropdownController* dropdownController() const { return dropdown_; }
    ModelDownloadSettingsView* modelSheetView() const { return sheetView_; }
    QMessageBox* removeKeyConfirmation() const { return removeConfirmation_; }

    // Opens the dropdown of one picker under its button; with no window to show it in,
    // nothing opens.
    void showDropdown(ActiveModelPicker picker);
    void presentModelSheet();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void dismissModelSheet();
    QWidget* makeModelSelectionSection();
    QWidget* makeOfflineModelSection();
    QWidget* makeCloudAPIKeySection();
    void refresh();
    void refreshModelSelection();
    void refreshOfflineModel();
    void refreshCloudKey();
    void saveKey();
    void testConnection();
    void confirmKeyRemoval();

    DictationMenuController& controller_;
    ModelSelectionDropdownController* dropdown_ = nullptr;
    std::optional<ActiveModelPicker> activePicker_;
    std::optional<CloudSTTProvider> shownProvider_;
    QPointer<QDialog> modelSheet_;
    QPointer<ModelDownloadSettingsView> sheetView_;
    QPointer<QMessageBox> removeConfirmation_;

    QPushButton* dictationButton_ = nullptr;
    QLabel* dictationEmpty_ = nullptr;
    QPushButton* meetingButton_ = nullptr;
    QLabel* meetingEmpty_ = nullptr;
    QComboBox* language_ = nullptr;

    QWidget* activeModelRow_ = nullptr;
    QLabel* activeModelName_ = nullptr;
    QLabel* activeModelFacts_ = nullptr;
    QWidget* noModelRow_ = nullptr;
    QWidget* downloadCard_ = nullptr;
    QProgressBar* downloadProgress_ = nullptr;
    QLabel* downloadTitle_ = nullptr;
    QLabel* downloadDetail_ = nullptr;

    QComboBox* provider_ = nullptr;
    QLabel* availableModels_ = nullptr;
    QLabel* translationNote_ = nullptr;
    QWidget* savedKeyRow_ = nullptr;
    QPushButton* removeKey_ = nullptr;
    QWidget* keyEntry_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    // A save this pane asked for is under way: the field empties when it succeeds.
    bool clearsFieldWhenSaved_ = false;
    QPushButton* testButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QProgressBar* testingSpinner_ = nullptr;
    QLabel* keyStatus_ = nullptr;
};

} // namespace rezuror
