/*
 * Shows the model catalogue as rows with a status and a button, under a header with the picker
 * button and an error line. A new state goes from setState into requested_, then through the
 * throttle to apply, which copies it to state_ and either refreshes texts in place or rebuilds the
 * rows. The choice rests on the row shapes: as long as they equal the shown ones, the widgets
 * stay. Clicks do not change the state here; they call the actions, and the result comes back
 * through setState.
 */
#include "ui/ModelSetupView.h"

#include "models/ModelSelectionDropdownController.h"
#include "models/ModelSelectionListView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace rezuror {

// The header widgets must exist before the closing rebuild call, because refreshHeader writes to
// them without a check. That call shows the default state until the first setState.
ModelSetupView::ModelSetupView(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)),
      picker_(new ModelSelectionDropdownController(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Local models"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    pickerButton_ = new QPushButton;
    connect(pickerButton_, &QPushButton::clicked, this, &ModelSetupView::openPicker);
    layout->addWidget(pickerButton_, 0, Qt::AlignLeft);

    errorLabel_ = new QLabel;
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QStringLiteral("color: #d7261e;"));
    layout->addWidget(errorLabel_);

    auto* rowsHost = new QWidget;
    rows_ = new QVBoxLayout(rowsHost);
    rows_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rowsHost);
    layout->addStretch(1);

    // The choice is passed on without touching state_, so the header keeps its old model until a
    // new state arrives.
    picker_->onSelect = [this](const TranscriptionModelSelection& selection) {
        if (selection.isOffline() && actions_.setActiveModel)
            actions_.setActiveModel(selection.modelID());
    };
    throttle_ =
        new LiveUpdateThrottle([this] { apply(); }, LiveUpdateThrottle::defaultInterval, this);
    rebuild();
}

ModelSetupView::~ModelSetupView() = default;

void ModelSetupView::setState(const ModelDownloadState& state)
{
    // Both comparisons matter while an update is waiting. With 12% shown and 13% pending, a return
    // to 12% equals state_ but must still replace requested_, or the stale 13% would be shown
    // later; apply then finds nothing to do.
    if (state == requested_ && state == state_)
        return;
    requested_ = state;
    // Compared with the shown state rather than the previous request, so a larger change that is
    // still waiting is not mistaken for mere progress when another progress step follows it.
    throttle_->request(ModelDownloadState::differsOnlyInDownloadProgress(state_, requested_));
}

void ModelSetupView::apply()
{
    if (requested_ == state_)
        return;
    // Must come before rowShapes, which reads state_.
    state_ = requested_;
    if (rowShapes() != shownShapes_) {
        rebuild();
        return;
    }
    refreshHeader();
    for (const DictationModelOption& option : state_.availableModels)
        if (QLabel* status = rowStatus(option.id))
            status->setText(statusText(state_, option.id));
}

// Gives one shape per available model in catalogue order; rebuild relies on that to pair shapes
// and models by index. For example, with A downloading, B usable and C absent, A gets Cancel, B no
// button and C a disabled Download.
std::vector<ModelSetupView::RowShape> ModelSetupView::rowShapes() const
{
    std::vector<RowShape> shapes;
    for (const DictationModelOption& option : state_.availableModels) {
        RowShape shape{option.id};
        if (state_.activeDownload && state_.activeDownload->modelID == option.id)
            shape.button = RowButton::cancel;
        else if (!state_.isModelSelectable(option.id)) {
            // A model that has a health value but cannot be selected has a damaged or missing
            // file, hence the offer to fetch it again.
            shape.button = state_.downloadedModelHealth(option.id) ? RowButton::downloadAgain
                                                                   : RowButton::download;
            // One download at a time.
            shape.enabled = !state_.activeDownload;
        }
        shapes.push_back(shape);
    }
    return shapes;
}

void ModelSetupView::refreshHeader()
{
    // An active model that cannot be selected, such as one whose file is gone, is treated as no
    // active model.
    const auto active = state_.activeModelID && state_.isModelSelectable(*state_.activeModelID)
                            ? state_.activeModelID
                            : std::nullopt;
    pickerButton_->setText(active ? QStringLiteral("Model: ") + state_.modelDisplayName(*active)
                                  : QStringLiteral("Model: none downloaded"));
    pickerButton_->setEnabled(!state_.downloadedModels().empty());
    errorLabel_->setText(state_.lastErrorMessage.value_or(QString()));
    errorLabel_->setVisible(state_.lastErrorMessage.has_value());
}

// Tests the cases in the same order as rowShapes, running download first, so a row's text and
// button agree: a damaged model being fetched again reads as downloading.
QString ModelSetupView::statusText(const ModelDownloadState& state, const QString& modelID)
{
    if (state.activeDownload && state.activeDownload->modelID == modelID) {
        const auto& fraction = state.activeDownload->progress.fractionCompleted;
        if (!fraction)
            return QStringLiteral("Downloading…");
        // Rounds to the nearest whole percent: 0.126 becomes 12.6 and shows as 13%.
        return QStringLiteral("Downloading %1%").arg(std::lround(*fraction * 100.0));
    }
    if (state.isModelSelectable(modelID))
        return state.activeModelID == modelID ? QStringLiteral("Active")
                                              : QStringLiteral("Downloaded");
    if (const auto health = state.downloadedModelHealth(modelID)) {
        return *health == DownloadedModelHealth::corrupt
                   ? QStringLiteral("Damaged — download it again")
                   : QStringLiteral("File missing — download it again");
    }
    return QStringLiteral("Not downloaded");
}

// Returns null both for an unknown model and for a row without a button. The pointer is good until
// the next rebuild, which deletes the rows.
QPushButton* ModelSetupView::rowButton(const QString& modelID) const
{
    const auto it = rowWidgets_.find(modelID);
    return it == rowWidgets_.end() ? nullptr : it->second.second;
}

QLabel* ModelSetupView::rowStatus(const QString& modelID) const
{
    const auto it = rowWidgets_.find(modelID);
    return it == rowWidgets_.end() ? nullptr : it->second.first;
}

// Replaces all rows. takeAt hands over the layout item but not its widget, which stays a child of
// the host, so both are deleted; the row's labels and button go with it. The map is cleared since
// its pointers are now dangling.
void ModelSetupView::rebuild()
{
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rowWidgets_.clear();
    refreshHeader();
    // Recorded here so that the next apply compares against what is really on screen.
    shownShapes_ = rowShapes();

    for (std::size_t index = 0; index < state_.availableModels.size(); ++index) {
        const DictationModelOption& option = state_.availableModels[index];
        const RowShape& shape = shownShapes_[index];
        auto* row = new QWidget;
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 4, 0, 4);
        grid->addWidget(new QLabel(option.displayName), 0, 0);
        grid->addWidget(new QLabel(option.sizeDescription), 0, 1);
        auto* status = new QLabel(statusText(state_, option.id));
        grid->addWidget(status, 0, 2);
        grid->setColumnStretch(0, 3);
        grid->setColumnStretch(2, 2);

        QPushButton* button = nullptr;
        // Copied because the click handler outlives this loop, and option refers into state_,
        // which apply overwrites.
        const QString id = option.id;
        switch (shape.button) {
        case RowButton::cancel:
            button = new QPushButton(QStringLiteral("Cancel"));
            // Needs no model id, as the state holds at most one active download.
            connect(button, &QPushButton::clicked, this, [this] {
                if (actions_.cancelActiveModelDownload)
                    actions_.cancelActiveModelDownload();
            });
            break;
        case RowButton::download:
        case RowButton::downloadAgain:
            button = new QPushButton(shape.button == RowButton::downloadAgain
                                         ? QStringLiteral("Download Again")
                                         : QStringLiteral("Download"));
            button->setEnabled(shape.enabled);
            connect(button, &QPushButton::clicked, this, [this, id] {
                if (actions_.downloadModel)
                    actions_.downloadModel(id);
            });
            break;
        case RowButton::none:
            break;
        }
        if (button) {
            // Every row has the same button text; a screen reader needs the model it acts on.
            button->setAccessibleName(button->text() + QLatin1Char(' ') + option.displayName);
            grid->addWidget(button, 0, 3);
        }
        rows_->addWidget(row);
        rowWidgets_[id] = {status, button};
    }
}

// Offers the downloaded models in a list anchored to the picker button, in screen coordinates. The
// choice comes back through the onSelect handler set in the constructor.
void ModelSetupView::openPicker()
{
    std::vector<TranscriptionModelSelection> selections;
    for (const DictationModelOption& option : state_.downloadedModels())
        selections.push_back(TranscriptionModelSelection::offline(option.id));
    if (selections.empty())
        return;
    std::optional<TranscriptionModelSelection> current;
    if (state_.activeModelID)
        current = TranscriptionModelSelection::offline(*state_.activeModelID);
    const QRect anchor(pickerButton_->mapToGlobal(QPoint(0, 0)), pickerButton_->size());
    // The callbacks hold this copy, so names and details stay consistent with the offered list
    // even if setState replaces state_ while it is open.
    const ModelDownloadState snapshot = state_;
    picker_->show(
        anchor, window(), std::move(selections), current,
        [snapshot](const TranscriptionModelSelection& selection) {
            return selection.isOffline() ? snapshot.modelDisplayName(selection.modelID())
                                         : QString();
        },
        [snapshot](const TranscriptionModelSelection& selection) -> std::optional<QString> {
            // Builds a line of speed, quality and size joined by dots; a model not in the snapshot
            // gets no detail line.
            for (const DictationModelOption& option : snapshot.availableModels)
                if (selection.isOffline() && option.id == selection.modelID())
                    return option.speedDescription + QStringLiteral(" · ") +
                           option.qualityDescription + QStringLiteral(" · ") +
                           option.sizeDescription;
            return std::nullopt;
        },
        [](const TranscriptionModelSelection&) { return std::optional<QIcon>(); });
}

} // namespace rezuror
