#pragma once

#include "ui/models/ModelSelectionDropdownViewModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace rezuror {

class ModelSelectionListView;
class ModelTooltipView;

// A frameless floating list that hangs 4 pixels below its anchor, left edges aligned, with a
// tooltip panel 6 pixels to its right (top edges aligned) describing the hovered selection.
// A click on a row hands the selection to `onSelect` and closes it; a left or right press
// anywhere else in the application closes it and still reaches its target.
class ModelSelectionDropdownController : public QObject {
    Q_OBJECT
public:
    using Selection = TranscriptionModelSelection;

    explicit ModelSelectionDropdownController(QObject* parent = nullptr);
    ~ModelSelectionDropdownController() override;

    std::function<void(const Selection&)> onSelect;

    // `anchor`: the picker button's frame in global (screen) coordinates. Nothing happens
    // without a visible window.
    void show(const QRect& anchor, QWidget* window, std::vector<Selection> selections,
              std::optional<Selection> current,
              std::function<QString(const Selection&)> displayName,
              std::function<std::optional<QString>(const Selection&)> modelDescription,
              std::function<std::optional<QIcon>(const Selection&)> providerIcon);
    void dismiss();

    bool isOpen() const { return listPanel_ != nullptr; }
    QWidget* listPanel() const { return listPanel_; }
    QWidget* tooltipPanel() const { return tooltipPanel_; }
    ModelSelectionListView* listView() const { return listView_; }
    ModelTooltipView* tooltipView() const { return tooltipView_; }
    bool isMonitoringClicks() const { return monitoring_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupTooltipPanel();
    void updateTooltip();

    ModelSelectionDropdownViewModel viewModel_;
    QPointer<QWidget> listPanel_;
    QPointer<QWidget> tooltipPanel_;
    QPointer<ModelSelectionListView> listView_;
    QPointer<ModelTooltipView> tooltipView_;
    bool monitoring_ = false;
};

} // namespace rezuror
