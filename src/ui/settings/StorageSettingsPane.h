#pragma once

#include "storage/LocalStorageFootprint.h"

#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

class DictationMenuController;

// The "Storage" settings pane: how much the program keeps on disk, in total and by
// category, shown as counts, sizes and abbreviated paths only; transcription history,
// clipboard entries and retained audio cleared after a confirmation each; the App Support
// folder copied or opened; and the recovery notice when start-up recovery repaired local
// state. It keeps no data of its own: the summary and the last message are the
// controller's, and every change goes through the controller.
class StorageSettingsPane final : public QWidget {
    Q_OBJECT
public:
    explicit StorageSettingsPane(DictationMenuController& menuController,
                                 QWidget* parent = nullptr);

    const std::optional<LocalStorageFootprintAction>& pendingClearAction() const
    {
        return pendingClearAction_;
    }
    // The confirmation's title for the pending action ("Clear Storage" with none).
    QString clearConfirmationTitle() const;
    // The size of a category and its count, "Unknown" without a size: "12 KB · 3 items".
    static QString categoryValue(const LocalStorageFootprintCategorySummary& category);
    // The clear action a category's card offers, if any.
    static std::optional<LocalStorageFootprintAction>
    clearAction(LocalStorageFootprintCategoryID id);
    static QString clearActionTitle(LocalStorageFootprintAction action);
    static QString clearConfirmationMessage(LocalStorageFootprintAction action);

    // The dialog open while an action waits for confirmation, else none.
    QMessageBox* confirmationDialog() const { return confirmation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void askToClear(LocalStorageFootprintAction action);
    void render();
    void layOutGrid();

    DictationMenuController& menuController_;
    std::optional<LocalStorageFootprintAction> pendingClearAction_;
    QMessageBox* confirmation_ = nullptr;

    QLabel* total_ = nullptr;
    QPushButton* copyPath_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QLabel* path_ = nullptr;
    QWidget* gridHolder_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<QWidget*> categoryCards_;
    int gridColumns_ = 0;
    std::optional<LocalStorageFootprintSummary> shownSummary_;
    QWidget* recoveryCard_ = nullptr;
    QLabel* recoveryMessage_ = nullptr;
    QLabel* actionMessage_ = nullptr;
};

} // namespace rezuror
