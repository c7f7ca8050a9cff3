/*
 * Opens a floating model list under an anchor, with a tooltip panel beside it, and closes both on
 * a choice or an outside press. Opening fills the view model first, since both views read it when
 * built, then makes the panels and installs an application-wide event filter. Hovering a row
 * writes the view model, which rebuilds the views, and then places the tooltip. Closing drops the
 * panels and the filter together.
 */
#include "ui/models/ModelSelectionDropdownController.h"

#include "ui/models/ModelSelectionListView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace rezuror {

namespace {

// A borderless floating panel that stays above the application's windows.
QWidget* makePanel(QWidget* content)
{
    // The panel has no parent, so whoever asks for it must delete it; the layout makes `content`
    // its child, so both go together.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                           Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return panel;
}

} // namespace

ModelSelectionDropdownController::ModelSelectionDropdownController(QObject* parent)
    : QObject(parent)
{
}

ModelSelectionDropdownController::~ModelSelectionDropdownController()
{
    dismiss();
}

void ModelSelectionDropdownController::show(
    const QRect& anchor, QWidget* window, std::vector<Selection> selections,
    std::optional<Selection> current, std::function<QString(const Selection&)> displayName,
    std::function<std::optional<QString>(const Selection&)> modelDescription,
    std::function<std::optional<QIcon>(const Selection&)> providerIcon)
{
    // Closing comes before the check, so a call without a visible window still closes a list that
    // is open.
    dismiss();
    if (!window || !window->isVisible()) {
        return;
    }
    viewModel_.selections = std::move(selections);
    viewModel_.currentSelection = std::move(current);
    viewModel_.hoveredSelection.reset();
    viewModel_.displayName = std::move(displayName);
    viewModel_.modelDescription = std::move(modelDescription);
    viewModel_.providerIcon = std::move(providerIcon);
    // Turns null when the controller is destroyed, so a late callback does nothing.
    QPointer<ModelSelectionDropdownController> self(this);
    viewModel_.onSelect = [self](const Selection& selection) {
        if (!self) {
            return;
        }
        if (self->onSelect) {
            self->onSelect(selection);
        }
        self->dismiss();
    };
    viewModel_.onHover = [self](const std::optional<Selection>& selection) {
        if (!self) {
            return;
        }
        // The order matters: notifyChanged() rebuilds the tooltip's content at once, and
        // updateTooltip() then measures it.
        self->viewModel_.hoveredSelection = selection;
        self->viewModel_.notifyChanged();
        self->updateTooltip();
    };

    listView_ = new ModelSelectionListView(viewModel_);
    listPanel_ = makePanel(listView_);
    listPanel_->setMouseTracking(true);
    listPanel_->adjustSize();
    // Qt's coordinates already start at the top left: the list hangs below the anchor.
    listPanel_->move(anchor.left(), anchor.bottom() + 1 + 4);
    listPanel_->show();
    listPanel_->raise();

    // Nothing is hovered yet, so the tooltip is built empty and stays hidden until updateTooltip()
    // shows it.
    setupTooltipPanel();
    qApp->installEventFilter(this);
    monitoring_ = true;
}

void ModelSelectionDropdownController::setupTooltipPanel()
{
    tooltipView_ = new ModelTooltipView(viewModel_);
    tooltipPanel_ = makePanel(tooltipView_);
    tooltipPanel_->resize(250, 100);
}

void ModelSelectionDropdownController::updateTooltip()
{
    if (!listPanel_ || !tooltipPanel_ || !tooltipView_) {
        return;
    }
    if (!viewModel_.hoveredSelection ||
        !viewModel_.modelDescription(*viewModel_.hoveredSelection)) {
        tooltipPanel_->hide();
        return;
    }
    tooltipPanel_->adjustSize();
    const QRect list = listPanel_->frameGeometry();
    // QRect::right() is the last column inside, hence the + 1: a list at x 200 and 340 wide ends
    // at 539, and the tooltip starts at 546, leaving columns 540 to 545 free.
    tooltipPanel_->move(list.right() + 1 + 6, list.top());
    tooltipPanel_->show();
    tooltipPanel_->raise();
}

void ModelSelectionDropdownController::dismiss()
{
    // Deleted later: a row's own click handler may be what closes the picker.
    if (listPanel_) {
        listPanel_->hide();
        listPanel_->deleteLater();
    }
    if (tooltipPanel_) {
        tooltipPanel_->hide();
        tooltipPanel_->deleteLater();
    }
    // Cleared at once, though the widgets live on until their deferred deletion, so isOpen() is
    // already false and a second dismiss() does nothing.
    listPanel_ = nullptr;
    tooltipPanel_ = nullptr;
    listView_ = nullptr;
    tooltipView_ = nullptr;
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
}

bool ModelSelectionDropdownController::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter sees events for many objects, so one press can arrive here more than
    // once; after the list has closed, `listPanel_` is null and the rest pass.
    if (event->type() == QEvent::MouseButtonPress && listPanel_) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            const QPoint point = mouse->globalPosition().toPoint();
            const bool outsideList = !listPanel_->frameGeometry().contains(point);
            const bool outsideTooltip =
                !tooltipPanel_ || !tooltipPanel_->frameGeometry().contains(point);
            if (outsideList && outsideTooltip) {
                dismiss();
            }
        }
    }
    return QObject::eventFilter(watched, event); // the press still reaches its target
}

} // namespace rezuror
