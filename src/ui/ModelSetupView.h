#pragma once

#include "models/ModelDownloadState.h"
#include "ui/LiveUpdateThrottle.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class ModelSelectionDropdownController;

// The part of the main view where a user gets a local model: every catalogue model with its
// size and state, a button to download it (or cancel the running download), and the model
// picker to choose the active one among the downloaded models. It shows the state it is
// given and hands every choice to its actions; the controller does the work.
class ModelSetupView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& modelID)> downloadModel;
        std::function<void()> cancelActiveModelDownload;
        std::function<void(const QString& modelID)> setActiveModel;
    };

    explicit ModelSetupView(Actions actions, QWidget* parent = nullptr);
    ~ModelSetupView() override;

    void setState(const ModelDownloadState& state);
    const ModelDownloadState& state() const { return state_; }

    // For tests and the keyboard: the row button of a model ("Download", "Cancel",
    // "Download Again"), none while it is downloaded.
    QPushButton* rowButton(const QString& modelID) const;
    QLabel* rowStatus(const QString& modelID) const;
    QPushButton* pickerButton() const { return pickerButton_; }
    ModelSelectionDropdownController* picker() const { return picker_; }

    // The state line of one model: "Downloaded", "Active", "Downloading 13%", …
    static QString statusText(const ModelDownloadState& state, const QString& modelID);

private:
    // What a row's button is; rows whose buttons stay the same are updated in place, so a
    // button is never made anew under the pointer while a download reports progress.
    enum class RowButton { none, cancel, download, downloadAgain };
    struct RowShape {
        QString modelID;
        RowButton button = RowButton::none;
        bool enabled = true;
        friend bool operator==(const RowShape&, const RowShape&) = default;
    };
    std::vector<RowShape> rowShapes() const;
    void apply();
    void refreshHeader();
    void rebuild();
    void openPicker();

    Actions actions_;
    ModelDownloadState state_;
    // The latest state given, shown at once or, for progress alone, at the throttle's pace.
    ModelDownloadState requested_;
    std::vector<RowShape> shownShapes_;
    LiveUpdateThrottle* throttle_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* pickerButton_ = nullptr;
    ModelSelectionDropdownController* picker_ = nullptr;
    std::map<QString, std::pair<QLabel*, QPushButton*>> rowWidgets_;
};

} // namespace rezuror
